/*
 * Decodes and measures text bytes that may be UTF-8 or GBK, and compares names ignoring case.
 * decodeLocalText keeps bytes that pass isValidUtf8 and sends the rest to gbkToUtf8. gbkToUtf8
 * uses one process-wide iconv converter behind a mutex, or a byte-wise fallback when no GBK table
 * opens. characterBoundary cuts a byte string without splitting a character of either encoding.
 */
#include "platform/text_encoding.h"

#include <QString>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace platform {

bool isValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // Some lead bytes narrow the second byte's range: after E0 it must be A0..BF, so
        // "\xE0\x80\x80" fails; after ED it is at most 9F; after F0 at least 90 and after F4 at
        // most 8F, so nothing past U+10FFFF passes.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

namespace {

// One converter for the process; iconv state is reset before each use.
class GbkDecoder {
public:
    GbkDecoder()
    {
        cd_ = iconv_open("UTF-8", "CP936");
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            cd_ = iconv_open("UTF-8", "GBK");
    }
    ~GbkDecoder()
    {
        if (ok())
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string decode(std::string_view in)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        // The converter is shared, so its conversion state is reset before each input; the mutex
        // taken above keeps callers from interleaving on it.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            // Output converted before iconv stopped is kept; on E2BIG the 1024-byte buffer was
            // only full, and the loop drains it again.
            out.append(buf, dst - buf);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a lead byte at the end): one replacement
            // character for the offending byte, then go on.
            out += "\xEF\xBF\xBD";
            // One bad byte costs one character; the bytes after it are converted again as usual.
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
    std::mutex mutex_;
};

} // namespace

std::string gbkToUtf8(std::string_view bytes)
{
    static GbkDecoder decoder;
    if (!decoder.ok()) {
        // No GBK table in this C library: keep ASCII, mark the rest.
        std::string out;
        for (unsigned char c : bytes)
            out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
        return out;
    }
    return decoder.decode(bytes);
}

std::string decodeLocalText(std::string_view bytes)
{
    // GBK bytes that happen to form valid UTF-8 are returned unchanged, that is, read as UTF-8.
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return gbkToUtf8(bytes);
}

size_t characterBoundary(std::string_view bytes, size_t limit, bool utf8)
{
    if (limit >= bytes.size())
        return bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (utf8) {
        // Back up over continuation bytes to the start of the cut character.
        size_t i = limit;
        // p[limit] is the first byte dropped: for "a" followed by E4 B8 AD and limit 2, p[2] is a
        // continuation byte, i backs up to 1 and only "a" is kept; an ASCII or lead byte at limit
        // keeps limit itself.
        while (i > 0 && (p[i] & 0xC0) == 0x80)
            --i;
        return i;
    }
    // GBK: a byte 0x81..0xFE starts a two-byte character; walk from the start.
    size_t i = 0;
    // GBK trail bytes share ranges with ASCII and lead bytes, so a byte's role is known only by
    // walking from the start: 81 40 41 with limit 1 gives 0, as the pair would end at 2.
    while (i < limit) {
        const size_t len = (p[i] >= 0x81 && p[i] <= 0xFE) ? 2 : 1;
        if (i + len > limit)
            break;
        i += len;
    }
    return i;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    auto isAscii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    // ASCII-only names compare byte by byte with A..Z mapped to a..z, so "Movie.AVI" equals
    // "movie.avi"; any byte of 0x80 or more in either sends both through QString's
    // case-insensitive comparison.
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive)
        == 0;
}

} // namespace platform
