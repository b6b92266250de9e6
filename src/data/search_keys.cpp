#include "data/search_keys.h"

#include "data/han_tables.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>

namespace zandrel {
namespace {

// Words whose usual reading differs from the one each character has on its
// own, written in simplified characters: banks, places and numbers as they
// appear on notes. The longest word starting at a character wins.
struct Word {
    std::u32string_view text;
    std::string_view reading; // syllables separated by one space
};

constexpr Word Words[] = {
    {U"银行", "yin hang"},     {U"行长", "hang zhang"},    {U"长城", "chang cheng"},  {U"长江", "chang jiang"},
    {U"长沙", "chang sha"},    {U"长春", "chang chun"},    {U"长安", "chang an"},     {U"长白山", "chang bai shan"},
    {U"重庆", "chong qing"},   {U"音乐", "yin yue"},       {U"厦门", "xia men"},      {U"西藏", "xi zang"},
    {U"成都", "cheng du"},     {U"首都", "shou du"},       {U"尼泊尔", "ni bo er"},   {U"柬埔寨", "jian pu zhai"},
    {U"蚌埠", "beng bu"},      {U"秘鲁", "bi lu"},         {U"陆元", "liu yuan"},     {U"陆圆", "liu yuan"},
    {U"陆角", "liu jiao"},     {U"陆拾", "liu shi"},       {U"陆佰", "liu bai"},      {U"陆仟", "liu qian"},
};

// The characters that start a word, so that most characters are passed
// over with one test.
const std::bitset<0x10000>& wordStarts()
{
    static const std::bitset<0x10000> starts = [] {
        std::bitset<0x10000> bits;
        for (const Word& word : Words)
            bits.set(word.text.front());
        return bits;
    }();
    return starts;
}

const Word* wordAt(const std::u32string& text, std::size_t at)
{
    const char32_t c = text[at];
    if (c >= 0x10000 || !wordStarts().test(c))
        return nullptr;
    const Word* best = nullptr;
    const std::u32string_view rest = std::u32string_view(text).substr(at);
    for (const Word& word : Words) {
        if (rest.starts_with(word.text) && (!best || word.text.size() > best->text.size()))
            best = &word;
    }
    return best;
}

bool isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Characters NFKC_Casefold leaves as they are, apart from ASCII capitals:
// text made only of these (most catalogue text) needs no trip through ICU.
bool isPlain(char32_t c)
{
    return c < 0x80 || (c >= 0x3400 && c <= 0x9FFF);
}

std::int32_t clampedLength(std::string_view text)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

void foldWithIcu(std::string_view text, std::u32string& out)
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* const normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), clampedLength(text)));
    icu::UnicodeString folded;
    if (normalizer)
        normalizer->normalize(source, folded, status);
    if (!normalizer || U_FAILURE(status))
        folded = source; // ICU without its data: the text as it is beats no key at all
    out.clear();
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (!isWhiteSpace(static_cast<char32_t>(c)))
            out += static_cast<char32_t>(c);
    }
}

void fold(std::string_view text, std::u32string& out)
{
    // A character takes at least one byte: the folded text fits in as many
    // code points as text has bytes.
    out.resize(text.size());
    std::size_t n = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = clampedLength(text);
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        if (!isPlain(static_cast<char32_t>(c))) {
            foldWithIcu(text, out);
            return;
        }
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (!isWhiteSpace(static_cast<char32_t>(c)))
            out[n++] = static_cast<char32_t>(c);
    }
    out.resize(n);
}

// Writes c as UTF-8 at out, which has room for four bytes; returns the end.
char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out = static_cast<char>(c);
        return out + 1;
    }
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(out, length, static_cast<UChar32>(c));
    return out + length;
}

void assignUtf8(std::string& out, const std::u32string& text)
{
    out.resize(4 * text.size());
    char* const begin = out.data();
    char* end = begin;
    for (const char32_t c : text)
        end = putUtf8(end, c);
    out.resize(static_cast<std::size_t>(end - begin));
}

// Whether any character of text may be Han: nothing below the CJK radicals
// has a simplified form or a reading.
bool mayHoldHan(const std::u32string& text)
{
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x2E80; });
}

void simplify(const std::u32string& folded, std::u32string& out)
{
    out.resize(folded.size());
    std::transform(folded.begin(), folded.end(), out.begin(), han::simplified);
}

// The longest reading of one character: a syllable ("zhuang") or four
// bytes of UTF-8. A word's reading is never longer than its characters'.
constexpr std::size_t MaxReading = std::max<std::size_t>(han::MaxSyllable, 4);

// The pinyin and initials keys. Words are found in the simplified text; a
// character on its own is read in the form it is written in, since a
// simplified character may stand for several traditional ones with
// different readings (乾 qian and 幹 gan are both 干).
void readAloud(const std::u32string& folded, const std::u32string& simplified, TextKeys& keys)
{
    keys.pinyin.resize(MaxReading * simplified.size());
    keys.initials.resize(4 * simplified.size());
    char* pinyin = keys.pinyin.data();
    char* initials = keys.initials.data();
    auto syllable = [&](std::string_view s) {
        pinyin = std::copy(s.begin(), s.end(), pinyin);
        *initials++ = s.front();
    };
    for (std::size_t i = 0; i < simplified.size();) {
        if (const Word* word = wordAt(simplified, i)) {
            std::string_view reading = word->reading;
            for (std::size_t space; (space = reading.find(' ')) != std::string_view::npos;) {
                syllable(reading.substr(0, space));
                reading.remove_prefix(space + 1);
            }
            syllable(reading);
            i += word->text.size();
            continue;
        }
        std::string_view s = han::pinyin(folded[i]);
        if (s.empty())
            s = han::pinyin(simplified[i]);
        if (s.empty()) {
            pinyin = putUtf8(pinyin, simplified[i]);
            initials = putUtf8(initials, simplified[i]);
        } else {
            syllable(s);
        }
        ++i;
    }
    keys.pinyin.resize(static_cast<std::size_t>(pinyin - keys.pinyin.data()));
    keys.initials.resize(static_cast<std::size_t>(initials - keys.initials.data()));
}

} // namespace

const TextKeys& SearchKeyMaker::make(std::string_view text)
{
    fold(text, folded_);
    assignUtf8(keys_.folded, folded_);
    if (!mayHoldHan(folded_)) {
        // Most text of many catalogues: every key is the folded text.
        keys_.simplified = keys_.folded;
        keys_.pinyin = keys_.folded;
        keys_.initials = keys_.folded;
        return keys_;
    }
    simplify(folded_, simplified_);
    if (simplified_ == folded_)
        keys_.simplified = keys_.folded;
    else
        assignUtf8(keys_.simplified, simplified_);
    readAloud(folded_, simplified_, keys_);
    return keys_;
}

TextKeys SearchKeysOf(std::string_view text)
{
    SearchKeyMaker maker;
    return maker.make(text);
}

std::string SearchKeyword(std::string_view keyword)
{
    std::u32string folded;
    std::u32string simplified;
    fold(keyword, folded);
    simplify(folded, simplified);
    std::string out;
    assignUtf8(out, simplified);
    return out;
}

} // namespace zandrel
