/*
 * Recognises a Flash movie header and checks that its declared length agrees with the data.
 * checkMovie reads the first bytes through a ReadAt callback and reports an unknown signature with
 * up to three bytes in hex. It then branches on the signature. Uncompressed movies compare the
 * stated length with the size. zlib movies are inflated in full while their output is counted.
 * LZMA movies compare the stored compressed length with the bytes after the longer header. The
 * QByteArrayView overload wraps a buffer as a ReadAt that returns 0 past its end.
 */
#include "swf/header.h"

#include "platform/little_endian.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace swf {

namespace {

bool hasSignature(QByteArrayView bytes)
{
    if (bytes.size() < 3)
        return false;
    const char sig = bytes[0];
    return (sig == 'F' || sig == 'C' || sig == 'Z') && bytes[1] == 'W' && bytes[2] == 'S';
}

} // namespace

std::optional<Header> readHeader(QByteArrayView bytes)
{
    if (bytes.size() < HeaderSize || !hasSignature(bytes))
        return std::nullopt;
    Header header;
    header.signature = bytes[0];
    header.version = quint8(bytes[3]);
    // The declared length is the 4 little-endian bytes after the signature and version.
    header.declaredLength = platform::readLe32(bytes.data() + 4);
    return header;
}

namespace {

MovieCheck fault(MovieCheck::Fault fault, std::string message)
{
    return {fault, std::move(message)};
}

MovieCheck lengthMismatch(std::uint64_t stated, std::int64_t actual, const char* what)
{
    return fault(MovieCheck::Fault::WrongLength, "the movie's header gives " + std::to_string(stated) + " bytes but " +
                                                     what + " " + std::to_string(actual));
}

// Inflates the zlib stream after the header and counts its bytes.
MovieCheck checkCompressed(const ReadAt& read, std::uint32_t stated)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return fault(MovieCheck::Fault::Damaged, "cannot check the compressed movie: zlib failed to start");
    std::vector<std::uint8_t> in(1 << 16), out(1 << 16);
    std::int64_t offset = HeaderSize;
    std::uint64_t inflated = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Input is refilled only once zlib has used all of it, so unread bytes are never
        // overwritten.
        if (z.avail_in == 0) {
            const std::int64_t got = read(offset, in.data(), std::int64_t(in.size()));
            if (got < 0) {
                inflateEnd(&z);
                return fault(MovieCheck::Fault::Unreadable, "the movie could not be read");
            }
            // A read of 0 means the data ended; rc is not Z_STREAM_END then, and the checks below
            // decide.
            if (got == 0)
                break;
            offset += got;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        // The output buffer is reused each pass because only the count of inflated bytes matters.
        inflated += out.size() - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        // A stream far longer than stated will not agree: stop reading it.
        if (inflated + HeaderSize > std::uint64_t(stated) + out.size())
            break;
    }
    const std::string message = z.msg ? z.msg : "";
    inflateEnd(&z);
    // A stream that broke off but already produced more than stated is reported as a length
    // mismatch, not as damage.
    if (rc != Z_STREAM_END && inflated + HeaderSize <= stated)
        return fault(MovieCheck::Fault::Damaged, "the compressed movie is damaged or cut short" +
                                                     (message.empty() ? std::string() : " (" + message + ")"));
    if (inflated + HeaderSize != stated)
        return lengthMismatch(stated, std::int64_t(inflated + HeaderSize), "it inflates to");
    return {};
}

} // namespace

MovieCheck checkMovie(std::int64_t size, const ReadAt& read)
{
    std::uint8_t head[LzmaHeaderSize] = {};
    const std::int64_t got = read(0, head, sizeof head);
    // A short read passes only when the file itself is shorter than the head buffer. A 2-byte file
    // read in full passes here and then fails the signature check.
    if (got < std::min<std::int64_t>(size, sizeof head))
        return fault(MovieCheck::Fault::Unreadable, "the movie could not be read");
    if (!hasSignature(QByteArrayView(head, std::max<std::int64_t>(got, 0)))) {
        if (got <= 0)
            return fault(MovieCheck::Fault::NotAMovie, "not a Flash movie: it is empty");
        std::string bytes;
        // Shows up to three bytes, with a space before each byte after the first.
        for (std::int64_t i = 0; i < std::min<std::int64_t>(got, 3); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", head[i]);
            bytes += hex;
        }
        return fault(MovieCheck::Fault::NotAMovie, "not a Flash movie: it starts with " + bytes);
    }
    if (size < HeaderSize)
        return fault(MovieCheck::Fault::TooShort, "too short for a Flash movie (" + std::to_string(size) + " bytes)");
    // The signature check and the size check above guarantee that readHeader returns a value.
    const Header header = *readHeader(QByteArrayView(head, HeaderSize));
    const std::uint32_t stated = header.declaredLength;
    switch (header.signature) {
    case 'F':
        // An uncompressed movie's stated length is simply its file size.
        return stated == size ? MovieCheck{} : lengthMismatch(stated, size, "it holds");
    case 'C':
        return checkCompressed(read, stated);
    default:
        break;
    }
    // Only the 'Z' signature gets here, and it has the longer header with the compressed length.
    if (size < LzmaHeaderSize)
        return fault(MovieCheck::Fault::TooShort,
                     "too short for an LZMA-compressed Flash movie (" + std::to_string(size) + " bytes)");
    const std::uint32_t compressed = platform::readLe32(head + HeaderSize);
    // Widening to 64 bits keeps compressed plus header from wrapping.
    if (std::uint64_t(compressed) + LzmaHeaderSize != std::uint64_t(size))
        return fault(MovieCheck::Fault::WrongLength, "the movie's header gives " + std::to_string(compressed) +
                                                         " compressed bytes but it holds " +
                                                         std::to_string(size - LzmaHeaderSize) + " after its header");
    return {};
}

MovieCheck checkMovie(QByteArrayView bytes)
{
    return checkMovie(bytes.size(), [bytes](std::int64_t offset, void* to, std::int64_t count) -> std::int64_t {
        // Offsets at or past the end read as 0 bytes, which callers treat as the end of data.
        if (offset >= bytes.size())
            return 0;
        const std::int64_t n = std::min<std::int64_t>(count, bytes.size() - offset);
        std::memcpy(to, bytes.data() + offset, size_t(n));
        return n;
    });
}

} // namespace swf
