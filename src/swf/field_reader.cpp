/*
 * Reads a tag's fields in order from a view, tracking a byte position and a bit index for packed
 * fields. Byte-level reads first move past a partly read byte. A read past the end marks the
 * reader failed and moves it to the end. After that every read returns zero or an empty view, so
 * callers check ok() once at the end.
 */
#include "swf/field_reader.h"

#include "platform/little_endian.h"

namespace swf {

quint8 FieldReader::u8()
{
    const QByteArrayView b = bytes(1);
    return b.isEmpty() ? 0 : quint8(b[0]);
}

quint16 FieldReader::u16()
{
    const QByteArrayView b = bytes(2);
    return b.size() < 2 ? 0 : platform::readLe16(b.data());
}

quint32 FieldReader::u32()
{
    const QByteArrayView b = bytes(4);
    return b.size() < 4 ? 0 : platform::readLe32(b.data());
}

QByteArrayView FieldReader::bytes(qsizetype count)
{
    // A byte with some bits already read counts as used.
    if (m_bit) {
        ++m_pos;
        m_bit = 0;
    }
    // Comparing count with the bytes left avoids overflowing m_pos + count. Once failed, even
    // bytes(0) returns empty.
    if (!m_ok || count < 0 || count > m_data.size() - m_pos) {
        fail();
        return {};
    }
    const QByteArrayView out = m_data.sliced(m_pos, count);
    m_pos += count;
    return out;
}

QByteArrayView FieldReader::rest()
{
    return bytes(m_data.size() - m_pos);
}

QByteArrayView FieldReader::string()
{
    if (m_bit) {
        ++m_pos;
        m_bit = 0;
    }
    if (!m_ok)
        return {};
    // No NUL before the end counts as a read past the end.
    const qsizetype end = m_data.indexOf('\0', m_pos);
    if (end < 0) {
        fail();
        return {};
    }
    const QByteArrayView out = m_data.sliced(m_pos, end - m_pos);
    m_pos = end + 1;
    return out;
}

quint32 FieldReader::bits(int count)
{
    quint32 v = 0;
    for (int k = 0; k < count; ++k) {
        if (!m_ok || m_pos >= m_data.size()) {
            fail();
            return 0;
        }
        // Bits are read high first: m_bit 0 takes bit 7.
        v = (v << 1) | ((quint8(m_data[m_pos]) >> (7 - m_bit)) & 1);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return v;
}

void FieldReader::skipRect()
{
    const int n = int(bits(5));
    bits(n);
    bits(n);
    bits(n);
    bits(n);
    // bytes(0) returns an empty view but moves past a partly read byte.
    bytes(0); // to the byte boundary
}

void FieldReader::skipMatrix()
{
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

void FieldReader::skipColorTransform(bool withAlpha)
{
    const bool add = bits(1);
    const bool mult = bits(1);
    const int n = int(bits(4));
    const int fields = withAlpha ? 4 : 3;
    // Each present group has one field per channel, e.g. both flags with alpha make 8 fields of n
    // bits.
    for (int i = 0; i < fields * ((add ? 1 : 0) + (mult ? 1 : 0)); ++i)
        bits(n);
    bytes(0);
}

} // namespace swf
