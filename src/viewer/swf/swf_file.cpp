/*
 * Reads a Flash movie into its header, frame record and tags, and writes one back. readSwfFile
 * checks the FWS/CWS/ZWS signature, inflates zlib bodies and hands the rest to readTags;
 * writeSwfFile rebuilds the file through writeTags. SwfReader walks the fields inside a tag,
 * keeping a byte position plus a bit offset. Any overrun marks it failed and parks it at the end,
 * so callers can check ok() once after many reads.
 */
#include "viewer/swf/swf_file.h"

#include "platform/error.h"

#include <QtEndian>

#include <zlib.h>

#include <limits>

namespace viewer {

// Low byte first: 0x1234 appends 34 then 12.
void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Two little-endian halves, low half first, so 0x01020304 appends 04 03 02 01.
void putU32(QByteArray& out, quint32 v)
{
    putU16(out, quint16(v & 0xFFFF));
    putU16(out, quint16(v >> 16));
}

// ---------------------------------------------------------------- SwfReader

quint8 SwfReader::u8()
{
    const QByteArrayView b = bytes(1);
    return b.isEmpty() ? 0 : quint8(b[0]);
}

quint16 SwfReader::u16()
{
    const QByteArrayView b = bytes(2);
    return b.size() < 2 ? 0 : qFromLittleEndian<quint16>(b.data());
}

quint32 SwfReader::u32()
{
    const QByteArrayView b = bytes(4);
    return b.size() < 4 ? 0 : qFromLittleEndian<quint32>(b.data());
}

QByteArrayView SwfReader::bytes(qsizetype count)
{
    // A byte read after bit fields first drops the unused bits of the current byte, so bytes(0)
    // only realigns.
    if (m_bit) {
        ++m_pos;
        m_bit = 0;
    }
    // The count is checked against the bytes left, so pos + count cannot overflow; once the reader
    // has failed, every later read fails too and returns an empty view.
    if (!m_ok || count < 0 || count > m_data.size() - m_pos) {
        fail();
        return {};
    }
    const QByteArrayView out = m_data.sliced(m_pos, count);
    m_pos += count;
    return out;
}

QByteArrayView SwfReader::rest()
{
    return bytes(m_data.size() - m_pos);
}

QByteArrayView SwfReader::string()
{
    if (m_bit) {
        ++m_pos;
        m_bit = 0;
    }
    if (!m_ok)
        return {};
    const qsizetype end = m_data.indexOf('\0', m_pos);
    if (end < 0) {
        fail();
        return {};
    }
    const QByteArrayView out = m_data.sliced(m_pos, end - m_pos);
    m_pos = end + 1;
    return out;
}

quint32 SwfReader::bits(int count)
{
    quint32 v = 0;
    for (int k = 0; k < count; ++k) {
        if (!m_ok || m_pos >= m_data.size()) {
            fail();
            return 0;
        }
        // Bits are taken most significant first within each byte: from 0xA0, bits(3) gives 0b101 =
        // 5 and leaves m_bit at 3.
        v = (v << 1) | ((quint8(m_data[m_pos]) >> (7 - m_bit)) & 1);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return v;
}

void SwfReader::skipRect()
{
    // A RECT stores its field width in 5 bits, then four fields of that width; with n = 15 that is
    // 65 bits, so the final bytes(0) leaves the reader 9 bytes in.
    const int n = int(bits(5));
    bits(n);
    bits(n);
    bits(n);
    bits(n);
    bytes(0); // to the byte boundary
}

void SwfReader::skipMatrix()
{
    // The scale and rotate pairs are each present only when their 1-bit flag is set; the translate
    // pair with its own 5-bit width is always there.
    if (bits(1)) {
        const int n = int(bits(5));
        bits(n);
        bits(n);
    }
    if (bits(1)) {
        const int n = int(bits(5));
        bits(n);
        bits(n);
    }
    const int n = int(bits(5));
    bits(n);
    bits(n);
    bytes(0);
}

void SwfReader::skipColorTransform(bool withAlpha)
{
    const bool add = bits(1);
    const bool mult = bits(1);
    const int n = int(bits(4));
    // There are 3 or 4 fields per present part: with alpha and both add and multiply parts
    // present, 8 fields of n bits are read.
    const int fields = withAlpha ? 4 : 3;
    for (int i = 0; i < fields * ((add ? 1 : 0) + (mult ? 1 : 0)); ++i)
        bits(n);
    bytes(0);
}

// ---------------------------------------------------------------- tags

QList<SwfTag> readTags(QByteArrayView data, bool* complete)
{
    QList<SwfTag> tags;
    qsizetype pos = 0;
    const qsizetype end = data.size();
    bool ended = false;
    while (pos + 2 <= end) {
        // The 16-bit header holds the code in its top 10 bits and the length in the low 6; 0x0043
        // is code 1 with 3 bytes.
        const quint16 head = qFromLittleEndian<quint16>(data.data() + pos);
        pos += 2;
        SwfTag tag;
        tag.code = head >> 6;
        qsizetype length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > end)
                break;
            length = qFromLittleEndian<quint32>(data.data() + pos);
            pos += 4;
            // A long header whose length would fit in 6 bits is flagged so appendTag writes it
            // back the same way and the bytes round-trip.
            tag.longHeader = length < 0x3F;
        }
        // A tag running past the data ends the list without the End tag, so `complete` stays
        // false.
        if (length > end - pos)
            break;
        if (tag.code == 0) {
            ended = true;
            break;
        }
        tag.body = data.sliced(pos, length).toByteArray();
        pos += length;
        tags.append(std::move(tag));
    }
    if (complete)
        *complete = ended;
    return tags;
}

void appendTag(QByteArray& out, const SwfTag& tag)
{
    // 0x3F in the short length means a 32-bit length follows, so a 63-byte body already needs the
    // long form.
    if (tag.body.size() < 0x3F && !tag.longHeader) {
        putU16(out, quint16((tag.code << 6) | tag.body.size()));
    } else {
        putU16(out, quint16((tag.code << 6) | 0x3F));
        putU32(out, quint32(tag.body.size()));
    }
    out += tag.body;
}

QByteArray writeTags(const QList<SwfTag>& tags)
{
    QByteArray out;
    for (const SwfTag& tag : tags)
        appendTag(out, tag);
    putU16(out, 0);
    return out;
}

// ---------------------------------------------------------------- files

namespace {

// The zlib stream of a CWS file, unpacked up to `length` bytes (the player
// reads no further) or as far as it goes: a damaged stream still gives the
// tags before the damage. The stated length is not trusted for allocation.
QByteArray inflateBody(QByteArrayView packed, quint32 length)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(qMin<qsizetype>(packed.size(), std::numeric_limits<uInt>::max()));
    int result = Z_OK;
    while (result == Z_OK && quint32(out.size()) < length) {
        // Output grows by at most 1 MiB per step up to `length`, so a huge FileLength costs memory
        // only as data actually inflates.
        const qsizetype chunk = qMin<qsizetype>(qsizetype(length) - out.size(), 1 << 20);
        const qsizetype at = out.size();
        out.resize(at + chunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = uInt(chunk);
        result = inflate(&z, Z_NO_FLUSH);
        // The buffer is trimmed to what inflate wrote; the loop ends on stream end, any error, or
        // reaching `length`.
        out.resize(at + chunk - qsizetype(z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break; // the input ends early
    }
    inflateEnd(&z);
    return out;
}

} // namespace

SwfFile readSwfFile(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        throw zandrel::Error("not a Flash movie: the file is shorter than its header");
    const char sig = bytes[0];
    if ((sig != 'F' && sig != 'C' && sig != 'Z') || bytes[1] != 'W' || bytes[2] != 'S')
        throw zandrel::Error("not a Flash movie: the file does not start with FWS, CWS or ZWS");

    SwfFile file;
    file.signature = sig;
    file.version = quint8(bytes[3]);
    file.declaredLength = qFromLittleEndian<quint32>(bytes.constData() + 4);

    QByteArray body;
    if (sig == 'F') {
        body = bytes.mid(8);
    } else if (sig == 'C') {
        // FileLength counts the 8 header bytes, so 1000 asks for 992 body bytes; a value of 8 or
        // less asks for none and ends in the error below.
        body = inflateBody(QByteArrayView(bytes).sliced(8), file.declaredLength > 8 ? file.declaredLength - 8 : 0);
        if (body.isEmpty())
            throw zandrel::Error("damaged Flash movie: its compressed body cannot be unpacked");
    } else {
        return file; // LZMA: played as it is, never looked into
    }

    if (body.isEmpty())
        throw zandrel::Error("damaged Flash movie: the header ends early");
    // The frame record is the RECT (5-bit width plus four fields, rounded up to whole bytes), then
    // the 16-bit rate and count: nbits 15 gives 9 + 4 = 13 bytes.
    const int nbits = quint8(body[0]) >> 3;
    const qsizetype frameBytes = (5 + 4 * nbits + 7) / 8 + 4;
    if (body.size() < frameBytes)
        throw zandrel::Error("damaged Flash movie: the header ends early");
    file.frame = body.first(frameBytes);
    file.tags = readTags(QByteArrayView(body).sliced(frameBytes), &file.bodyRead);
    return file;
}

QByteArray writeSwfFile(const SwfFile& file, bool compress)
{
    if (compress && file.version < 6)
        throw zandrel::Error("compressed movies need Flash 6 or later");
    const QByteArray body = file.frame + writeTags(file.tags);
    QByteArray out(compress ? "CWS" : "FWS");
    out.append(char(file.version));
    putU32(out, quint32(8 + body.size()));
    if (compress)
        out += qCompress(body, 6).sliced(4); // without qCompress's length prefix
    else
        out += body;
    return out;
}

SwfFrame readFrame(const QByteArray& frame)
{
    SwfFrame out;
    if (frame.isEmpty())
        return out;
    const auto* b = reinterpret_cast<const unsigned char*>(frame.constData());
    const int nbits = b[0] >> 3;
    const int rectBytes = (5 + 4 * nbits + 7) / 8;
    if (frame.size() < rectBytes + 4)
        return out;
    auto field = [&](int index) {
        qint64 v = 0;
        const int start = 5 + index * nbits;
        for (int k = 0; k < nbits; ++k) {
            const int bit = start + k;
            v = (v << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
        }
        // Fields are signed: with nbits 4, the raw value 15 has its top bit set and becomes 15 −
        // 16 = −1.
        if (nbits > 0 && (v >> (nbits - 1)) & 1)
            v -= qint64(1) << nbits;
        return v;
    };
    const qint64 xmin = field(0), xmax = field(1), ymin = field(2), ymax = field(3);
    if (xmax > xmin && ymax > ymin) {
        // Coordinates are twips (1/20 pixel) and the size rounds up: 11000 wide gives 550, 11001
        // gives 551; an empty or inverted box keeps the defaults.
        out.width = int((xmax - xmin + 19) / 20);
        out.height = int((ymax - ymin + 19) / 20);
    }
    // The rate is 8.8 fixed point: 0x0C00 is 12.0 and 0x1880 is 24.5; a rate of 0 keeps the
    // default.
    const quint16 rate = qFromLittleEndian<quint16>(frame.constData() + rectBytes);
    if (rate != 0)
        out.frameRate = rate / 256.0;
    out.frameCount = qFromLittleEndian<quint16>(frame.constData() + rectBytes + 2);
    return out;
}

} // namespace viewer
