#include "media_test_support.h"

#include "platform/paths.h"

#include <algorithm>

namespace mediatest {

void MediaTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    std::filesystem::create_directories(dataDir());
    std::filesystem::create_directories(tempDir());
    savedDataDir_ = zandrel::DataDir;
    savedTempDir_ = zandrel::TempDir;
    zandrel::DataDir = dataDir().string() + "/";
    zandrel::TempDir = tempDir().string() + "/";
}

void MediaTest::TearDown()
{
    zandrel::DataDir = savedDataDir_;
    zandrel::TempDir = savedTempDir_;
}

std::filesystem::path MediaTest::root() const
{
    return std::filesystem::path(dir_.path().toStdString());
}

std::string MediaTest::pattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::vector<std::string> MediaTest::tempFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace mediatest
