#pragma once
// The fixed bit permutation that hides the head of every stored movie.
#include <cstdint>

namespace zandrel::media {

// Only this many leading bytes of an item are stored scrambled.
inline constexpr std::int32_t ScrambledHeadSize = 10240;

// Plain byte of stored byte b. The catalogue always uses k = 4: bit 7 stays,
// the low seven bits rotate left by k. For k outside 0..7 the byte comes
// back unchanged.
std::uint8_t DescrambleByte(std::uint8_t b, int k);

// DescrambleByte(·, 4) in place over buffer[0] .. buffer[lastIndex]; nothing
// when lastIndex is negative.
void DescrambleBuffer(std::uint8_t* buffer, std::int32_t lastIndex);

// The stored form of plain byte p, the inverse of DescrambleByte(·, 4).
std::uint8_t ScrambleByte(std::uint8_t p);

// ScrambleByte over count bytes, in place.
void ScrambleBuffer(std::uint8_t* buffer, std::int64_t count);

} // namespace zandrel::media
