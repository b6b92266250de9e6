/*
 * Moves bytes between stored and plain form by permuting the low seven bits while bit 7 stays;
 * ScrambleByte undoes DescrambleByte(·, 4).
 */
#include "media/descramble.h"

namespace zandrel::media {

std::uint8_t DescrambleByte(std::uint8_t b, int k)
{
    if (k < 0 || k > 7)
        return b;
    // With k = 4, b = 0x85 gives 0 + 0x50 + 0x80 = 0xD0, and ScrambleByte(0xD0) is 0x85 again.
    const unsigned value = ((b & 0x7Fu) >> (7 - k)) + ((b & 0x07u) << k) + (b & 0x80u);
    return static_cast<std::uint8_t>(value & 0xFFu);
}

void DescrambleBuffer(std::uint8_t* buffer, std::int32_t lastIndex)
{
    for (std::int32_t i = 0; i <= lastIndex; ++i)
        buffer[i] = DescrambleByte(buffer[i], 4);
}

std::uint8_t ScrambleByte(std::uint8_t p)
{
    return static_cast<std::uint8_t>(((p & 0x0Fu) << 3) | ((p >> 4) & 0x07u) | (p & 0x80u));
}

void ScrambleBuffer(std::uint8_t* buffer, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        buffer[i] = ScrambleByte(buffer[i]);
}

} // namespace zandrel::media
