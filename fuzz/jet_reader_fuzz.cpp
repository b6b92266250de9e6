// The Jet reader over arbitrary file images: a damaged file must give a
// jet::Error, never a crash, a hang or a sanitizer report. Seeds: the real
// Access files in ../shared/testdata/jet/.
#include "jet/reader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        auto reader = jet::Reader::fromImage(std::vector<std::uint8_t>(data, data + size), "fuzz.mdb", "");
        jet::Database::load(*reader);
    } catch (const jet::Error&) {
    }
    return 0;
}
