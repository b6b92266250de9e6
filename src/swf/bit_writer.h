#pragma once
// Bit-packed output and the small records built from it: colours,
// rectangles and matrices. Coordinates are in twips (1/20 px).
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace swf {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    static Rgba fromRgb(uint32_t rgb, uint8_t alpha = 255)
    {
        return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
    }
};

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct Matrix {
    bool hasScale = false;
    double scaleX = 1, scaleY = 1;
    bool hasRotate = false;
    double rotateSkew0 = 0, rotateSkew1 = 0;
    int32_t translateX = 0, translateY = 0;

    static Matrix translate(int32_t x, int32_t y)
    {
        Matrix m;
        m.translateX = x;
        m.translateY = y;
        return m;
    }
};

// Bit-packed little-endian output. Bit fields go MSB first; byte-sized
// writes start at the next byte boundary.
class BitWriter {
public:
    void writeBits(uint32_t value, int count);
    void writeSigned(int32_t value, int count);
    void align();

    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeBytes(std::span<const uint8_t> bytes);
    void writeString(std::string_view text); // with a NUL terminator
    void writeRgb(Rgba c);
    void writeRgba(Rgba c);
    void writeRect(const Rect& r);
    void writeMatrix(const Matrix& m);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> take();

    // Bits a signed field needs for `v`, sign bit included.
    static int signedBits(int32_t v);
    static int unsignedBits(uint32_t v);

private:
    std::vector<uint8_t> m_bytes;
    int m_bitPos = 0; // bits used in the last byte, 0 = aligned
};

} // namespace swf
