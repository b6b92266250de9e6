#pragma once
// Han characters for the search keys: the simplified form of a traditional
// character and the toneless pinyin of a character's usual reading, from
// tables generated from ICU when the library is built.
#include <cstddef>
#include <string_view>

namespace zandrel::han {

// The longest syllable, in letters ("zhuang").
constexpr std::size_t MaxSyllable = 6;

// Characters from DenseFirst to DenseLast (the main CJK blocks) are looked
// up in dense tables, all others in sorted lists.
constexpr char32_t DenseFirst = 0x3400;
constexpr char32_t DenseLast = 0x9FFF;

// The simplified form of c; c itself when it has none (also for every
// character that is not Han).
char32_t simplified(char32_t c) noexcept;

// The pinyin of c's usual reading in lower-case ASCII letters without
// tones ("yin" for 银, "lu" for 绿), at most MaxSyllable letters (the
// generator checks); empty when c has none.
std::string_view pinyin(char32_t c) noexcept;

} // namespace zandrel::han
