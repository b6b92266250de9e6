/*
 * Packs values into a growing byte vector. writeBits fills the last byte from its high bit down.
 * Byte-sized writes first go to a fresh byte through align. The record writers size each group of
 * signed fields by its widest value and write that width in 5 bits before the fields. take hands
 * the bytes over and leaves the writer empty and aligned.
 */
#include "swf/bit_writer.h"

#include "platform/error.h"

#include <algorithm>
#include <cmath>

namespace swf {


void BitWriter::writeBits(uint32_t value, int count)
{
    // As many of the highest bits left as the last byte has room for, at once:
    // glyph outlines are thousands of small fields.
    while (count > 0) {
        if (m_bitPos == 0)
            m_bytes.push_back(0);
        const int room = 8 - m_bitPos;
        const int taken = count < room ? count : room;
        // Example: m_bitPos 5, value 0b1011 over 4 bits. room is 3, so 0b101 fills the last byte's
        // low 3 bits. The next pass starts a new byte and puts the remaining 1 at its top bit
        // (0x80).
        const uint32_t chunk = (value >> (count - taken)) & ((1u << taken) - 1);
        m_bytes.back() |= uint8_t(chunk << (room - taken));
        count -= taken;
        m_bitPos = (m_bitPos + taken) % 8;
    }
}

void BitWriter::writeSigned(int32_t value, int count)
{
    // The mask keeps the low count bits of the two's complement. The 32 case is separate because
    // shifting 1u by 32 is undefined.
    writeBits(uint32_t(value) & (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1)), count);
}

void BitWriter::align()
{
    // Resetting is enough: the unused low bits of the last byte are already zero, and the next
    // write pushes a new byte.
    m_bitPos = 0;
}

void BitWriter::writeU8(uint8_t v)
{
    align();
    m_bytes.push_back(v);
}

void BitWriter::writeU16(uint16_t v)
{
    writeU8(uint8_t(v));
    writeU8(uint8_t(v >> 8));
}

void BitWriter::writeU32(uint32_t v)
{
    writeU16(uint16_t(v));
    writeU16(uint16_t(v >> 16));
}

void BitWriter::writeBytes(std::span<const uint8_t> bytes)
{
    align();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void BitWriter::writeString(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        throw zandrel::Error("movie text must not contain a NUL character");
    writeBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    writeU8(0);
}

void BitWriter::writeRgb(Rgba c)
{
    writeU8(c.r);
    writeU8(c.g);
    writeU8(c.b);
}

void BitWriter::writeRgba(Rgba c)
{
    writeRgb(c);
    writeU8(c.a);
}

void BitWriter::writeRect(const Rect& r)
{
    align();
    // One width serves all four fields. xMin 0 needs 1 bit and xMax 11000 needs 15 (14 magnitude
    // bits plus sign), so each field is written in 15 bits.
    const int n = std::max({signedBits(r.xMin), signedBits(r.xMax), signedBits(r.yMin), signedBits(r.yMax)});
    writeBits(uint32_t(n), 5);
    writeSigned(r.xMin, n);
    writeSigned(r.xMax, n);
    writeSigned(r.yMin, n);
    writeSigned(r.yMax, n);
    align();
}

namespace {
int32_t toFixed16(double v)
{
    // Fixed 16.16 with rounding: 1.5 becomes 98304.
    return int32_t(std::lround(v * 65536.0));
}
} // namespace

void BitWriter::writeMatrix(const Matrix& m)
{
    align();
    // Scale and rotate/skew: a flag, then two 16.16 values sharing a width.
    auto fixedPair = [this](bool present, double a, double b) {
        writeBits(present ? 1 : 0, 1);
        if (!present)
            return;
        const int32_t fa = toFixed16(a), fb = toFixed16(b);
        const int n = std::max(signedBits(fa), signedBits(fb));
        writeBits(uint32_t(n), 5);
        writeSigned(fa, n);
        writeSigned(fb, n);
    };
    fixedPair(m.hasScale, m.scaleX, m.scaleY);
    fixedPair(m.hasRotate, m.rotateSkew0, m.rotateSkew1);
    // The translation always has its 5-bit width; a width of 0 with no values means no
    // translation.
    if (m.translateX == 0 && m.translateY == 0) {
        writeBits(0, 5);
    } else {
        const int n = std::max(signedBits(m.translateX), signedBits(m.translateY));
        writeBits(uint32_t(n), 5);
        writeSigned(m.translateX, n);
        writeSigned(m.translateY, n);
    }
    align();
}

std::vector<uint8_t> BitWriter::take()
{
    m_bitPos = 0;
    return std::exchange(m_bytes, {});
}

int BitWriter::unsignedBits(uint32_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

int BitWriter::signedBits(int32_t v)
{
    // A negative value counts the bits of its complement: −1 needs 1 bit, −4 needs 3, and 3 needs
    // 3.
    return unsignedBits(uint32_t(v < 0 ? ~v : v)) + 1;
}

} // namespace swf
