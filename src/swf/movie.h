#pragma once
// A Flash movie as its header and a list of tags, read from a file and
// written back. Qt Core only.
#include "swf/header.h"
#include "swf/tags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace swf {

struct Movie {
    char signature = 'F';  // F plain, C zlib, Z LZMA
    int version = 0;
    quint32 declaredLength = 0; // FileLength of the header: the unpacked size
    QByteArray frame;      // stage RECT, frame rate and frame count, as stored
    QList<Tag> tags;       // in order, without the End tag
    bool bodyRead = false; // the tags were read to the End tag (not LZMA, not cut short)
};

// Reads the header, unpacks the body and splits it into tags. Throws
// zandrel::Error when `bytes` is not a movie or its header is damaged; a
// body cut short gives the tags read so far and bodyRead false. The lengths
// are not checked against the file (see checkMovie): a player plays what
// it can.
Movie readMovie(const QByteArray& bytes);

// The file with the given tags, zlib-packed when `compress` (Flash 6 and
// later only). FileLength is computed.
QByteArray writeMovie(const Movie& movie, bool compress);

// A whole movie file: the header for `body` (stage, frame rate and count,
// tags and End tag), then the body, zlib-packed when `compress`. Throws
// zandrel::Error for a packed movie before Flash 6 and a body over 4 GiB.
QByteArray movieFile(int version, QByteArrayView body, bool compress);

// Stage size and timing from Movie::frame.
struct Frame {
    int width = 550; // pixels
    int height = 400;
    double frameRate = 12.0;
    int frameCount = 1;
};
Frame readFrame(const QByteArray& frame);

} // namespace swf
