/*
 * Parses movies from the writer strictly, throwing std::runtime_error at the first field that does
 * not fit. readMovie checks the 8-byte header, inflates a 'C' body through qUncompress, reads the
 * stage rectangle, rate and frame count, then cuts the rest into tags up to the End tag. readFont,
 * readEditText and readShapeContours each walk one tag body with their own BitReader, and fonts
 * and shapes share readRecords to reduce shape records to contours. BitReader reads bits most
 * significant first, and every byte-sized read first drops any partly read byte.
 */
#include "swf_reader.h"

#include <QByteArray>

#include <stdexcept>

namespace swftest {

// Bits are shifted in most significant first, so bits(3) over a byte 101xxxxx gives 5; running out
// of bytes throws instead of returning a short value.
uint32_t BitReader::bits(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (m_pos >= m_bytes.size())
            throw std::runtime_error("bit field runs past the end");
        const int bit = (m_bytes[m_pos] >> (7 - m_bit)) & 1;
        v = (v << 1) | uint32_t(bit);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return v;
}

// Sign-extends an n-bit two's-complement field: for n = 3 and bits 101 the top bit is set, the
// upper bits become ones and the result is -3; n = 0 gives 0 and n = 32 is returned unchanged.
int32_t BitReader::sbits(int n)
{
    const uint32_t v = bits(n);
    if (n > 0 && n < 32 && (v >> (n - 1)) & 1)
        return int32_t(v | ~((1u << n) - 1));
    return int32_t(v);
}

// On a byte boundary this does nothing, so extra calls are harmless.
void BitReader::align()
{
    if (m_bit) {
        m_bit = 0;
        ++m_pos;
    }
}

uint8_t BitReader::u8()
{
    align();
    if (m_pos >= m_bytes.size())
        throw std::runtime_error("byte past the end");
    return m_bytes[m_pos++];
}

uint16_t BitReader::u16()
{
    // Little-endian: the low byte is read into its own variable first so the two reads happen in
    // file order.
    const uint16_t lo = u8();
    return uint16_t(lo | (u8() << 8));
}

uint32_t BitReader::u32()
{
    const uint32_t lo = u16();
    return lo | (uint32_t(u16()) << 16);
}

// The terminating zero is consumed but not stored; reaching the end before it throws.
std::string BitReader::string()
{
    std::string s;
    for (uint8_t c = u8(); c != 0; c = u8())
        s.push_back(char(c));
    return s;
}

void BitReader::skipRect()
{
    align();
    // A rectangle is a 5-bit field width then four fields of that width, so only the total 5 + 4n
    // bits are skipped.
    const int n = int(bits(5));
    bits(4 * n);
    align();
}

Movie readMovie(const std::vector<uint8_t>& file)
{
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S' || (file[0] != 'F' && file[0] != 'C'))
        throw std::runtime_error("not an FWS/CWS movie");
    Movie m;
    m.signature = char(file[0]);
    m.version = file[3];
    m.declaredLength = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
    std::vector<uint8_t> body;
    if (m.signature == 'C') {
        QByteArray z;
        // qUncompress expects the uncompressed size as four big-endian bytes before the zlib
        // stream, so the declared length minus the 8 uncompressed header bytes is prepended.
        const uint32_t expect = m.declaredLength - 8;
        z.append(char(expect >> 24)).append(char(expect >> 16)).append(char(expect >> 8)).append(char(expect));
        z.append(reinterpret_cast<const char*>(file.data() + 8), qsizetype(file.size() - 8));
        const QByteArray raw = qUncompress(z);
        body.assign(raw.begin(), raw.end());
    } else {
        body.assign(file.begin() + 8, file.end());
    }
    // Measured from what was really inflated or copied, separately from declaredLength.
    m.actualLength = body.size() + 8;

    BitReader r(body);
    r.align();
    const int n = int(r.bits(5));
    // Signed fields in the order xMin, xMax, yMin, yMax, all n bits wide; the u16 that follows
    // aligns past the rectangle's padding.
    const int32_t xMin = r.sbits(n), xMax = r.sbits(n), yMin = r.sbits(n), yMax = r.sbits(n);
    m.stageWidth = xMax - xMin;
    m.stageHeight = yMax - yMin;
    m.frameRate = r.u16();
    m.frameCount = r.u16();
    while (!r.atEnd()) {
        const uint16_t header = r.u16();
        Tag t;
        // The upper 10 bits are the code and the lower 6 the length; 0x3F means the length follows
        // as a u32, so header 0x007F is code 1 with a long length.
        t.code = header >> 6;
        uint32_t len = header & 0x3F;
        if (len == 0x3F)
            len = r.u32();
        if (r.pos() + len > body.size())
            throw std::runtime_error("tag runs past the end of the file");
        t.body.assign(body.begin() + long(r.pos()), body.begin() + long(r.pos() + len));
        // The body was already copied, so these reads only move the reader past it.
        for (uint32_t i = 0; i < len; ++i)
            r.u8();
        m.tags.push_back(std::move(t));
        // A body without code 0 leaves the loop with endsWithEndTag false.
        if (m.tags.back().code == 0) {
            m.endsWithEndTag = r.atEnd();
            break;
        }
    }
    return m;
}

namespace {
// Walks shape records from the reader's position; glyphs and shapes alike.
std::vector<Contour> readRecords(BitReader& r, int fillBits, int lineBits)
{
    std::vector<Contour> contours;
    int32_t x = 0, y = 0;
    for (;;) {
        // A leading 0 is a style-change record and a leading 1 an edge; five zero flag bits end
        // the records.
        if (r.bits(1) == 0) {
            const uint32_t flags = r.bits(5);
            if (flags == 0)
                break;
            if (flags & 0x10)
                throw std::runtime_error("new styles are not expected");
            if (flags & 0x01) {
                const int n = int(r.bits(5));
                x = r.sbits(n);
                y = r.sbits(n);
                // A move starts a new contour at an absolute pen position.
                contours.push_back({x, y, x, y, 0});
            }
            if (flags & 0x02)
                r.bits(fillBits);
            if (flags & 0x04)
                r.bits(fillBits);
            if (flags & 0x08)
                r.bits(lineBits);
            continue;
        }
        // Edges before any move open a contour at the current pen, (0, 0) at the start.
        if (contours.empty())
            contours.push_back({x, y, x, y, 0});
        const bool straight = r.bits(1);
        // Deltas are 2 bits wider than the stored count, so a count of 3 gives 5-bit fields.
        const int n = int(r.bits(4)) + 2;
        if (straight) {
            if (r.bits(1)) {
                x += r.sbits(n);
                y += r.sbits(n);
            } else if (r.bits(1)) {
                y += r.sbits(n);
            } else {
                x += r.sbits(n);
            }
        } else {
            // Control and anchor deltas are both added, so the pen ends at the anchor and the
            // control point is dropped.
            x += r.sbits(n);
            y += r.sbits(n);
            x += r.sbits(n);
            y += r.sbits(n);
        }
        contours.back().endX = x;
        contours.back().endY = y;
        ++contours.back().edges;
    }
    return contours;
}
} // namespace

FontInfo readFont(const Tag& tag)
{
    BitReader r(tag.body);
    FontInfo f;
    f.id = r.u16();
    const uint8_t flags = r.u8();
    const bool wideOffsets = flags & 0x08;
    r.u8(); // language
    const uint8_t nameLength = r.u8();
    for (int i = 0; i < nameLength; ++i)
        f.name.push_back(char(r.u8()));
    const uint16_t count = r.u16();
    const size_t tableStart = r.pos();
    std::vector<uint32_t> offsets;
    // count + 1 offsets, all relative to tableStart: offsets[i + 1] ends glyph i and the last one
    // is where the code table begins.
    for (int i = 0; i <= count; ++i)
        offsets.push_back(wideOffsets ? r.u32() : r.u16());
    for (int i = 0; i < count; ++i) {
        // Each glyph has its own reader and index widths, and after its end record and alignment
        // must land exactly on the next offset.
        BitReader g(tag.body, tableStart + offsets[i]);
        const int fillBits = int(g.bits(4)), lineBits = int(g.bits(4));
        f.glyphContours.push_back(readRecords(g, fillBits, lineBits));
        g.align();
        if (g.pos() != tableStart + offsets[i + 1])
            throw std::runtime_error("glyph shape does not end where the next begins");
    }
    BitReader c(tag.body, tableStart + (count ? offsets[count] : 0));
    if (count) {
        for (int i = 0; i < count; ++i)
            f.codes.push_back(c.u16());
        // Three 16-bit values are skipped, then a signed advance and a bounds rectangle per glyph.
        if (flags & 0x80) {
            c.u16();
            c.u16();
            c.u16();
            for (int i = 0; i < count; ++i)
                f.advances.push_back(int16_t(c.u16()));
            for (int i = 0; i < count; ++i)
                c.skipRect();
            c.u16(); // kerning count
            // The tag must end right after the kerning count, so any kerning record makes this
            // throw.
            if (!c.atEnd())
                throw std::runtime_error("bytes after the font layout");
        }
    }
    return f;
}

EditTextInfo readEditText(const Tag& tag)
{
    BitReader r(tag.body);
    EditTextInfo e;
    e.id = r.u16();
    r.skipRect();
    // Optional fields follow in this order: font id and height (0x01), colour (0x04), maximum
    // length (0x02), then the second byte's layout block (0x20).
    const uint8_t f1 = r.u8(), f2 = r.u8();
    e.useOutlines = f2 & 0x01;
    if (f1 & 0x01) {
        e.fontId = r.u16();
        r.u16();
    }
    if (f1 & 0x04)
        r.u32();
    if (f1 & 0x02)
        r.u16();
    if (f2 & 0x20) {
        r.u8();
        r.u16();
        r.u16();
        r.u16();
        r.u16();
    }
    e.variable = r.string();
    if (f1 & 0x80)
        e.initialText = r.string();
    if (!r.atEnd())
        throw std::runtime_error("bytes after the edit text");
    return e;
}

std::vector<Contour> readShapeContours(const Tag& tag)
{
    BitReader r(tag.body);
    r.u16();
    r.skipRect();
    auto count = [&r]() -> int {
        const int c = r.u8();
        // 0xFF escapes to a 16-bit count, so bytes 0xFF 0x2C 0x01 give 300.
        return c == 0xFF ? r.u16() : c;
    };
    const int fills = count();
    for (int i = 0; i < fills; ++i) {
        const uint8_t type = r.u8();
        // Type 0 is a solid 32-bit colour; any other type is read as a gradient.
        if (type == 0x00) {
            r.u32();
        } else {
            // gradient: matrix then stops
            r.align();
            // Scale and rotate parts are optional, each a flag, a 5-bit width and two fields; the
            // translate part always follows.
            if (r.bits(1)) {
                const int n = int(r.bits(5));
                r.bits(2 * n);
            }
            if (r.bits(1)) {
                const int n = int(r.bits(5));
                r.bits(2 * n);
            }
            const int n = int(r.bits(5));
            r.bits(2 * n);
            // Only the low 4 bits count the stops; this u8 also aligns past the matrix.
            const int stops = r.u8() & 0x0F;
            for (int s = 0; s < stops; ++s) {
                r.u8();
                r.u32();
            }
        }
    }
    const int lines = count();
    for (int i = 0; i < lines; ++i) {
        r.u16();
        r.u32();
    }
    // The records start on a whole byte, and the tag must end on the byte after their end record.
    r.align();
    const int fillBits = int(r.bits(4)), lineBits = int(r.bits(4));
    auto contours = readRecords(r, fillBits, lineBits);
    r.align();
    if (!r.atEnd())
        throw std::runtime_error("bytes after the shape records");
    return contours;
}

} // namespace swftest
