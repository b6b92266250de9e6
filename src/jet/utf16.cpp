/*
 * Converts between UTF-8 and UTF-16, substituting U+FFFD instead of failing. utf8ToUtf16 decodes
 * one UTF-8 sequence at a time and writes code points above U+FFFF as surrogate pairs.
 * appendUtf16AsUtf8 joins surrogate pairs and hands each code point to appendUtf8, and utf16ToUtf8
 * wraps it with a fresh string.
 */
#include "jet/utf16.h"

#include <cstdint>

namespace jet {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes by its range. The callers here pass values up to
// U+10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        char32_t c = Replacement;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else {
            std::size_t need = 0;
            char32_t min = 0;
            // Lead bytes C0, C1 and F5..FF cannot start a valid sequence, and a lone continuation
            // byte (80..BF) also falls through to need 0.
            if (b >= 0xC2 && b <= 0xDF) {
                need = 1, c = b & 0x1F, min = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                need = 2, c = b & 0x0F, min = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                need = 3, c = b & 0x07, min = 0x10000;
            }
            if (need == 0) {
                c = Replacement;
            } else {
                std::size_t k = 1;
                // Stops at the first byte that is not a continuation byte, or at the end of the
                // input.
                for (; k <= need && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
                    c = (c << 6) | (p[i + k] & 0x3F);
                // Rejects truncated, overlong (below min), out-of-range and surrogate values. For
                // example, E0 80 80 decodes to 0, below 0x800, and becomes one U+FFFD for all
                // three bytes.
                if (k <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                    c = Replacement;
                    len = k; // skip the lead byte and the continuation bytes seen
                } else {
                    len = need + 1;
                }
            }
        }
        i += len;
        // Above U+FFFF a surrogate pair is written: U+1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

void appendUtf16AsUtf8(std::string& out, std::u16string_view utf16)
{
    const std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = utf16[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, Replacement);
        } else {
            appendUtf8(out, u);
        }
    }
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    appendUtf16AsUtf8(out, utf16);
    return out;
}

} // namespace jet
