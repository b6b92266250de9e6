#pragma once
// The header every Flash movie starts with, and the rule by which a movie
// file is whole. Every program that takes a movie in (the viewer, pack,
// verify) reads the header here; pack and verify judge files by the one rule.
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace swf {

// "FWS", "CWS" or "ZWS", the Flash version and FileLength.
constexpr qsizetype HeaderSize = 8;
// ZWS movies add the compressed length and five bytes of LZMA properties.
constexpr qsizetype LzmaHeaderSize = 17;

struct Header {
    char signature = 'F';       // F plain, C zlib, Z LZMA
    int version = 0;
    quint32 declaredLength = 0; // FileLength: the whole movie's size unpacked, header included
};

// The header at the start of `bytes`; nothing when they are shorter than a
// header or do not start with FWS, CWS or ZWS.
std::optional<Header> readHeader(QByteArrayView bytes);

// A movie file is whole when it starts with FWS, CWS or ZWS and its header
// agrees with its size: for FWS FileLength is the file's size, for CWS it is
// what the zlib stream after the header inflates to plus the 8 header bytes,
// for ZWS the compressed length (bytes 8 to 11) plus the 17 header bytes is
// the file's size.
struct MovieCheck {
    enum class Fault {
        None,
        Unreadable,  // the bytes could not be read
        NotAMovie,   // no FWS, CWS or ZWS signature
        TooShort,    // shorter than its header
        WrongLength, // the header gives another length
        Damaged,     // the zlib stream is damaged or cut short
    };
    Fault fault = Fault::None;
    std::string message; // one line saying what is wrong, empty when whole

    bool whole() const { return fault == Fault::None; }
};

// Reads up to `count` bytes at `offset` into `to`; returns how many were
// read (fewer only at the end), or -1 when reading failed.
using ReadAt = std::function<std::int64_t(std::int64_t offset, void* to, std::int64_t count)>;

// The rule above for a movie of `size` bytes read through `read`. A packed
// body is inflated in small pieces and never held whole.
MovieCheck checkMovie(std::int64_t size, const ReadAt& read);
MovieCheck checkMovie(QByteArrayView bytes);

} // namespace swf
