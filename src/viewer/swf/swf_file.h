#pragma once
// A Flash movie as its header and a list of tags, read from a file and
// written back; and a reader for the fields inside tags. Qt Core only.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>

namespace viewer {

struct SwfTag {
    quint16 code = 0;
    QByteArray body;
    bool longHeader = false; // stored with the 6-byte header although short

    bool operator==(const SwfTag&) const = default;
};

struct SwfFile {
    char signature = 'F';  // F plain, C zlib, Z LZMA
    int version = 0;
    quint32 declaredLength = 0; // FileLength of the header: the unpacked size
    QByteArray frame;      // stage RECT, frame rate and frame count, as stored
    QList<SwfTag> tags;    // in order, without the End tag
    bool bodyRead = false; // the tags were read to the End tag (not LZMA, not cut short)
};

// Reads the header, unpacks the body and splits it into tags. Throws
// zandrel::Error when `bytes` is not a movie or its header is damaged; a
// body cut short gives the tags read so far and bodyRead false.
SwfFile readSwfFile(const QByteArray& bytes);

// The file with the given tags, zlib-packed when `compress` (Flash 6 and
// later only). FileLength is computed.
QByteArray writeSwfFile(const SwfFile& file, bool compress);

// Tags of a tag list (a movie body, a sprite's timeline) up to its End tag.
// `complete` tells whether the End tag was found with every tag whole.
QList<SwfTag> readTags(QByteArrayView data, bool* complete = nullptr);
// The tags followed by an End tag.
QByteArray writeTags(const QList<SwfTag>& tags);
void appendTag(QByteArray& out, const SwfTag& tag);

// Stage size and timing from SwfFile::frame.
struct SwfFrame {
    int width = 550; // pixels
    int height = 400;
    double frameRate = 12.0;
    int frameCount = 1;
};
SwfFrame readFrame(const QByteArray& frame);

// Little-endian fields one after another. A read past the end sets
// ok() to false and returns zeros; callers check once at the end.
class SwfReader {
public:
    explicit SwfReader(QByteArrayView data, qsizetype pos = 0) : m_data(data), m_pos(pos) {}

    bool ok() const { return m_ok; }
    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype left() const { return m_ok ? m_data.size() - m_pos : 0; }

    quint8 u8();
    quint16 u16();
    quint32 u32();
    QByteArrayView bytes(qsizetype count);
    QByteArrayView rest();
    QByteArrayView string(); // up to its NUL, which is read but not returned
    void skip(qsizetype count) { bytes(count); }
    // Bit-packed records, each ending at a byte boundary.
    void skipRect();
    void skipMatrix();
    void skipColorTransform(bool withAlpha);

private:
    quint32 bits(int count);
    void fail() { m_ok = false; m_pos = m_data.size(); }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    int m_bit = 0; // bits used of the byte at m_pos
    bool m_ok = true;
};

void putU16(QByteArray& out, quint16 v);
void putU32(QByteArray& out, quint32 v);

} // namespace viewer
