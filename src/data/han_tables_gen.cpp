// Writes the Han character tables the search keys use, taken from ICU at
// build time: for every Han character, the toneless pinyin of the reading
// ICU's Han-Latin gives it on its own, and the character ICU's
// Traditional-Simplified turns it into. Running the transliterators for
// every entry of a catalogue costs tens of microseconds an entry; a table
// lookup per character costs nanoseconds.
//
// Usage: zandrel_han_tables_gen OUTPUT. The file is written beside OUTPUT
// and renamed over it at the end, so a failed run leaves no half table.
#include "data/han_tables.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/uscript.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using zandrel::han::DenseFirst;
using zandrel::han::DenseLast;
using zandrel::han::MaxSyllable;

std::unique_ptr<icu::Transliterator> transliterator(const char* id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) {
        std::fprintf(stderr, "zandrel_han_tables_gen: ICU has no transliterator %s (%s)\n", id, u_errorName(status));
        std::exit(1);
    }
    return t;
}

// The reading as lower-case ASCII letters; empty when the transliterator
// left the character as it was or gave no letters.
std::string reading(icu::Transliterator& latin, char32_t c)
{
    icu::UnicodeString text(static_cast<UChar32>(c));
    latin.transliterate(text);
    if (text == icu::UnicodeString(static_cast<UChar32>(c)))
        return {};
    std::string utf8;
    text.toUTF8String(utf8);
    std::string letters;
    for (const char ch : utf8) {
        if (ch >= 'a' && ch <= 'z')
            letters += ch;
        else if (ch >= 'A' && ch <= 'Z')
            letters += static_cast<char>(ch - 'A' + 'a');
    }
    return letters;
}

// The simplified form, or c when there is none (or it is not one
// character). Followed to its end, so that simplifying twice changes
// nothing.
char32_t simplified(icu::Transliterator& simplify, char32_t c)
{
    for (int step = 0; step < 4; ++step) {
        icu::UnicodeString text(static_cast<UChar32>(c));
        simplify.transliterate(text);
        if (text.countChar32() != 1)
            return c;
        const char32_t next = static_cast<char32_t>(text.char32At(0));
        if (next == c)
            return c;
        c = next;
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zandrel_han_tables_gen OUTPUT\n");
        return 2;
    }
    const std::string output = argv[1];
    {
        auto latin = transliterator("Han-Latin; Latin-ASCII");
        auto simplify = transliterator("Traditional-Simplified");
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "zandrel_han_tables_gen: no NFKC data (%s)\n", u_errorName(status));
            return 1;
        }

        std::map<std::string, std::uint16_t> syllableIndex; // reading -> index + 1
        std::vector<std::string> syllables;
        std::vector<std::uint16_t> denseSyllable(DenseLast - DenseFirst + 1, 0);
        std::vector<std::uint16_t> denseSimplified(DenseLast - DenseFirst + 1, 0);
        std::vector<std::pair<std::uint32_t, std::uint16_t>> otherSyllables;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> otherSimplified;

        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            UErrorCode scriptStatus = U_ZERO_ERROR;
            if (uscript_getScript(static_cast<UChar32>(c), &scriptStatus) != USCRIPT_HAN)
                continue;
            // Search text is normalized (NFKC) first: characters it changes
            // never reach the tables.
            UErrorCode normStatus = U_ZERO_ERROR;
            if (!nfkc->isNormalized(icu::UnicodeString(static_cast<UChar32>(c)), normStatus))
                continue;
            const bool dense = c >= DenseFirst && c <= DenseLast;

            const std::string r = reading(*latin, c);
            if (r.size() > MaxSyllable) {
                std::fprintf(stderr, "zandrel_han_tables_gen: reading %s of U+%04X is longer than %zu letters\n",
                             r.c_str(), static_cast<unsigned>(c), MaxSyllable);
                return 1;
            }
            if (!r.empty()) {
                std::uint16_t& index = syllableIndex[r];
                if (index == 0) {
                    syllables.push_back(r);
                    index = static_cast<std::uint16_t>(syllables.size());
                }
                if (dense)
                    denseSyllable[c - DenseFirst] = index;
                else
                    otherSyllables.emplace_back(c, index);
            }
            const char32_t s = simplified(*simplify, c);
            if (s != c) {
                if (dense && s <= 0xFFFF)
                    denseSimplified[c - DenseFirst] = static_cast<std::uint16_t>(s);
                else
                    otherSimplified.emplace_back(c, s);
            }
        }

        const std::string temporary = output + ".tmp";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "// Generated by zandrel_han_tables_gen from ICU " << U_ICU_VERSION << "; do not edit.\n";
        out << "constexpr std::string_view Syllables[] = {\n";
        for (const std::string& s : syllables)
            out << "    \"" << s << "\",\n";
        out << "};\n";
        auto writeDense = [&](const char* name, const std::vector<std::uint16_t>& values) {
            out << "constexpr std::uint16_t " << name << "[" << values.size() << "] = {";
            for (std::size_t i = 0; i < values.size(); ++i)
                out << (i % 16 == 0 ? "\n    " : " ") << values[i] << ',';
            out << "\n};\n";
        };
        writeDense("DenseSyllable", denseSyllable);
        writeDense("DenseSimplified", denseSimplified);
        // A sentinel row keeps each list non-empty; it lies past every code point.
        out << "constexpr CodePointValue OtherSyllables[] = {";
        for (std::size_t i = 0; i < otherSyllables.size(); ++i)
            out << (i % 8 == 0 ? "\n    " : " ") << '{' << otherSyllables[i].first << ", " << otherSyllables[i].second
                << "},";
        out << "\n    {0x110000, 0},\n};\n";
        out << "constexpr CodePointValue OtherSimplified[] = {";
        for (std::size_t i = 0; i < otherSimplified.size(); ++i)
            out << (i % 8 == 0 ? "\n    " : " ") << '{' << otherSimplified[i].first << ", "
                << otherSimplified[i].second << "},";
        out << "\n    {0x110000, 0},\n};\n";
        out.close();
        if (!out || std::rename(temporary.c_str(), output.c_str()) != 0) {
            std::fprintf(stderr, "zandrel_han_tables_gen: cannot write %s\n", output.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    u_cleanup();
    return 0;
}
