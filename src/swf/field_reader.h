#pragma once
// A reader for the fields inside tags: little-endian integers, strings and
// bit-packed records one after another.
#include <QByteArrayView>

namespace swf {

// A read past the end sets ok() to false and returns zeros; callers check
// once at the end.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView data, qsizetype pos = 0) : m_data(data), m_pos(pos) {}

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

} // namespace swf
