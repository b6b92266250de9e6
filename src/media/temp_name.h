#pragma once
// Names of the temporary movie files. The generator is deliberately never
// seeded: every run draws the same sequence of names (the run's one
// TDecodeFlashFile keeps it).
#include <cstdint>
#include <string>

namespace zandrel::media {

// A linear congruential generator: S := S * 134775813 + 1 (mod 2^32), and a
// draw of range r is (S * r) >> 32 on the new S.
struct RandomState {
    std::uint32_t S = 0;
    std::uint32_t draw(std::uint32_t range);
};

// 32 characters and ".TMP": three drawn digits, the reference number twice,
// drawn digits to fill up. Always takes 34 draws.
std::string MakeTempFileName(std::int32_t RefNo, RandomState& random);

} // namespace zandrel::media
