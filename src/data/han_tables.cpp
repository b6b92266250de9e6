/*
 * Looks up a Han character's simplified form and pinyin in generated tables: a direct index inside
 * the dense block, a binary search in sorted lists elsewhere, with zero meaning no entry.
 */
#include "data/han_tables.h"

#include <algorithm>
#include <cstdint>

namespace zandrel::han {
namespace {

struct CodePointValue {
    std::uint32_t codePoint;
    std::uint32_t value;
};

#include "han_tables_data.inc"

std::uint32_t lookup(const CodePointValue* begin, const CodePointValue* end, char32_t c)
{
    const CodePointValue* it =
        std::lower_bound(begin, end, c, [](const CodePointValue& row, char32_t key) { return row.codePoint < key; });
    return it != end && it->codePoint == c ? it->value : 0;
}

} // namespace

char32_t simplified(char32_t c) noexcept
{
    if (c < DenseFirst)
        return c;
    if (c <= DenseLast) {
        const std::uint16_t s = DenseSimplified[c - DenseFirst];
        return s != 0 ? s : c;
    }
    // The end pointer stops before the sentinel row the generator appends, so the search covers
    // only real rows.
    const std::uint32_t s = lookup(std::begin(OtherSimplified), std::end(OtherSimplified) - 1, c);
    return s != 0 ? s : c;
}

std::string_view pinyin(char32_t c) noexcept
{
    std::uint32_t index = 0;
    if (c >= DenseFirst && c <= DenseLast)
        index = DenseSyllable[c - DenseFirst];
    else if (c >= 0x2E80)
        index = lookup(std::begin(OtherSyllables), std::end(OtherSyllables) - 1, c);
    // Stored indexes count from one so that 0 can mean no syllable; index 1 reads Syllables[0].
    return index != 0 ? Syllables[index - 1] : std::string_view();
}

} // namespace zandrel::han
