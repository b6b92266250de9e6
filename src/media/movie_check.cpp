#include "media/movie_check.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace zandrel::media {

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::string lengthMismatch(std::uint64_t stated, std::int64_t actual, const char* what)
{
    return "the movie's header gives " + std::to_string(stated) + " bytes but " + what + " "
        + std::to_string(actual);
}

// Inflates the zlib stream after the 8-byte header and counts its bytes.
std::optional<std::string> checkCompressed(const MediaSource& source, std::uint32_t stated)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return "cannot check the compressed movie: zlib failed to start";
    std::vector<std::uint8_t> in(1 << 16), out(1 << 16);
    std::int64_t offset = 8;
    std::uint64_t inflated = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const std::int64_t got = source.readPlain(offset, in.data(), std::int64_t(in.size()));
            if (got <= 0)
                break;
            offset += got;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        inflated += out.size() - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        // A stream far longer than stated will not agree: stop reading it.
        if (inflated + 8 > std::uint64_t(stated) + out.size())
            break;
    }
    const std::string message = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (rc != Z_STREAM_END && inflated + 8 <= stated)
        return "the compressed movie is damaged or cut short"
            + (message.empty() ? std::string() : " (" + message + ")");
    if (inflated + 8 != stated)
        return lengthMismatch(stated, std::int64_t(inflated + 8), "it inflates to");
    return std::nullopt;
}

} // namespace

std::optional<std::string> movieProblem(const MediaSource& source)
{
    std::uint8_t head[17] = {};
    const std::int64_t L = source.length();
    const std::int64_t got = source.readPlain(0, head, sizeof head);
    if (got < std::min<std::int64_t>(L, sizeof head))
        return "the container could not be read";
    const bool fws = got >= 3 && head[0] == 'F' && head[1] == 'W' && head[2] == 'S';
    const bool cws = got >= 3 && head[0] == 'C' && head[1] == 'W' && head[2] == 'S';
    const bool zws = got >= 3 && head[0] == 'Z' && head[1] == 'W' && head[2] == 'S';
    if (!fws && !cws && !zws) {
        std::string bytes;
        for (std::int64_t i = 0; i < std::min<std::int64_t>(got, 3); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", head[i]);
            bytes += hex;
        }
        return "the item is not a Flash movie: it starts with " + bytes;
    }
    if (L < 8)
        return "the item is too short for a Flash movie (" + std::to_string(L) + " bytes)";
    const std::uint32_t stated = le32(head + 4);
    if (fws)
        return stated == L ? std::nullopt : std::optional<std::string>(lengthMismatch(stated, L, "the item holds"));
    if (cws)
        return checkCompressed(source, stated);
    if (L < 17)
        return "the item is too short for an LZMA-compressed Flash movie (" + std::to_string(L) + " bytes)";
    const std::uint32_t compressed = le32(head + 8);
    if (std::uint64_t(compressed) + 17 != std::uint64_t(L))
        return "the movie's header gives " + std::to_string(compressed) + " compressed bytes but the item holds "
            + std::to_string(L - 17);
    return std::nullopt;
}

} // namespace zandrel::media
