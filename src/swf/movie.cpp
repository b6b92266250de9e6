/*
 * Turns movie file bytes into a Movie and back. readMovie checks the header with readHeader, then
 * takes the body as stored (FWS) or unpacks it with inflateBody (CWS). It splits off the stage
 * RECT, frame rate and frame count as Movie::frame and hands the rest to readTags; LZMA movies
 * stop after the header. writeMovie joins the frame bytes to the writeTags output and passes them
 * to movieFile, which writes the eight-byte header and packs the body. readFrame decodes the frame
 * bytes that readMovie keeps.
 */
#include "swf/movie.h"

#include "platform/error.h"
#include "platform/little_endian.h"

#include <zlib.h>

#include <limits>

namespace swf {

namespace {

// The zlib stream of a CWS file, unpacked up to `length` bytes (the player
// reads no further) or as far as it goes: a damaged stream still gives the
// tags before the damage. The stated length is not trusted for allocation.
QByteArray inflateBody(QByteArrayView packed, quint32 length)
{
    // The output grows by at most 1 MiB per round and only as far as inflate fills it, so a
    // FileLength of 4 GiB on a tiny file does not reserve 4 GiB. Any result other than Z_OK ends
    // the loop, Z_STREAM_END included, and whatever was unpacked before that is kept.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(qMin<qsizetype>(packed.size(), std::numeric_limits<uInt>::max()));
    int result = Z_OK;
    while (result == Z_OK && quint32(out.size()) < length) {
        const qsizetype chunk = qMin<qsizetype>(qsizetype(length) - out.size(), 1 << 20);
        const qsizetype at = out.size();
        out.resize(at + chunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = uInt(chunk);
        result = inflate(&z, Z_NO_FLUSH);
        // Trims back to what inflate actually wrote, so an early end leaves no unused tail.
        out.resize(at + chunk - qsizetype(z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break; // the input ends early
    }
    inflateEnd(&z);
    return out;
}

} // namespace

Movie readMovie(const QByteArray& bytes)
{
    if (bytes.size() < HeaderSize)
        throw zandrel::Error("not a Flash movie: the file is shorter than its header");
    const std::optional<Header> header = readHeader(bytes);
    if (!header)
        throw zandrel::Error("not a Flash movie: the file does not start with FWS, CWS or ZWS");

    Movie movie;
    movie.signature = header->signature;
    movie.version = header->version;
    movie.declaredLength = header->declaredLength;

    QByteArray body;
    if (movie.signature == 'F') {
        body = bytes.mid(HeaderSize);
    } else if (movie.signature == 'C') {
        // The unpack length is FileLength minus the 8 header bytes. A FileLength of 8 or less asks
        // for nothing, gives an empty body and so raises the damaged-body error below.
        body = inflateBody(QByteArrayView(bytes).sliced(HeaderSize),
                           movie.declaredLength > HeaderSize ? movie.declaredLength - HeaderSize : 0);
        if (body.isEmpty())
            throw zandrel::Error("damaged Flash movie: its compressed body cannot be unpacked");
    } else {
        return movie; // LZMA: played as it is, never looked into
    }

    if (body.isEmpty())
        throw zandrel::Error("damaged Flash movie: the header ends early");
    // The RECT's first five bits give its per-field bit count n; four fields follow, then two
    // 16-bit values. For n = 15, 5 + 60 bits round up to 9 bytes, plus 4 gives 13.
    const int nbits = quint8(body[0]) >> 3;
    const qsizetype frameBytes = (5 + 4 * nbits + 7) / 8 + 4;
    if (body.size() < frameBytes)
        throw zandrel::Error("damaged Flash movie: the header ends early");
    movie.frame = body.first(frameBytes);
    movie.tags = readTags(QByteArrayView(body).sliced(frameBytes), &movie.bodyRead);
    return movie;
}

QByteArray movieFile(int version, QByteArrayView body, bool compress)
{
    if (compress && version < 6)
        throw zandrel::Error("compressed movies need Flash 6 or later");
    const quint64 total = quint64(HeaderSize) + quint64(body.size());
    if (total > 0xFFFFFFFFull)
        throw zandrel::Error("movie larger than 4 GiB");
    QByteArray out(compress ? "CWS" : "FWS");
    out.append(char(version));
    // FileLength counts the header and the unpacked body, so a 100-byte body gives 108 whether or
    // not it is packed.
    platform::appendLe32(out, quint32(total));
    if (compress)
        out += qCompress(reinterpret_cast<const uchar*>(body.data()), body.size(), 9).sliced(4); // without qCompress's length prefix
    else
        out += body;
    return out;
}

QByteArray writeMovie(const Movie& movie, bool compress)
{
    return movieFile(movie.version, movie.frame + writeTags(movie.tags), compress);
}

Frame readFrame(const QByteArray& frame)
{
    Frame out;
    if (frame.isEmpty())
        return out;
    const auto* b = reinterpret_cast<const unsigned char*>(frame.constData());
    const int nbits = b[0] >> 3;
    const int rectBytes = (5 + 4 * nbits + 7) / 8;
    if (frame.size() < rectBytes + 4)
        return out;
    // Reads field `index` bit by bit, most significant first, then sign-extends it: with nbits 4,
    // the pattern 1111 is 15, and subtracting 16 gives -1.
    auto field = [&](int index) {
        qint64 v = 0;
        const int start = 5 + index * nbits;
        for (int k = 0; k < nbits; ++k) {
            const int bit = start + k;
            v = (v << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
        }
        if (nbits > 0 && (v >> (nbits - 1)) & 1)
            v -= qint64(1) << nbits;
        return v;
    };
    const qint64 xmin = field(0), xmax = field(1), ymin = field(2), ymax = field(3);
    if (xmax > xmin && ymax > ymin) {
        // Twips become pixels, rounded up: 11000 twips gives 550 and 11001 gives 551. An empty or
        // inverted rectangle keeps the 550 by 400 defaults.
        out.width = int((xmax - xmin + 19) / 20);
        out.height = int((ymax - ymin + 19) / 20);
    }
    const quint16 rate = platform::readLe16(frame.constData() + rectBytes);
    // The rate is 8.8 fixed point, so 0x0C00 is 3072 / 256 = 12.0; zero keeps the default.
    if (rate != 0)
        out.frameRate = rate / 256.0;
    out.frameCount = platform::readLe16(frame.constData() + rectBytes + 2);
    return out;
}

} // namespace swf
