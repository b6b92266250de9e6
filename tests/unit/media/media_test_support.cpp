#include "media_test_support.h"

#include <cstdint>

namespace mediatest {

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

} // namespace mediatest
