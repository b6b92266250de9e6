#include "test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::filesystem::path testData(const std::string& relative)
{
#ifdef ZANDREL_TESTDATA_DIR
    return std::filesystem::path(ZANDREL_TESTDATA_DIR) / relative;
#else
    return std::filesystem::path("../shared/testdata") / relative;
#endif
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace testsupport
