/*
 * Serializes a Flash movie into bytes. BitWriter packs bit fields and little-endian integers. Path
 * records drawing commands and encodes them as shape records. ActionBuilder collects action byte
 * code and patches its labelled branches only when bytes() is called. SwfWriter appends each tag
 * to one buffer, hands out character ids from a counter, and prepends the header in finish(),
 * which must come last because any tag added after it throws.
 */
#include "authoring/swf_writer.h"

#include "platform/error.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace authoring {

// ---------------------------------------------------------------- BitWriter

void BitWriter::writeBits(uint32_t value, int count)
{
    // Bits go most significant first, and a zeroed byte is pushed whenever the position is 0. For
    // example, writeBits(5, 3) on an aligned writer pushes a byte, sets bits 1,0,1 to give 0xA0,
    // and leaves m_bitPos at 3.
    for (int i = count - 1; i >= 0; --i) {
        if (m_bitPos == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1u)
            m_bytes.back() |= uint8_t(0x80u >> m_bitPos);
        // Wraps to 0 after the eighth bit, so the next bit starts a fresh byte.
        m_bitPos = (m_bitPos + 1) % 8;
    }
}

void BitWriter::writeSigned(int32_t value, int count)
{
    // Keeps only the low `count` bits of the two's complement; for example, -3 in 3 bits becomes
    // 0b101. The 32 case is separate because shifting 1u by 32 is undefined.
    writeBits(uint32_t(value) & (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1)), count);
}

void BitWriter::align()
{
    // Only the position is reset; the unused low bits of the partial byte stay zero because every
    // byte is pushed as 0.
    m_bitPos = 0;
}

void BitWriter::writeU8(uint8_t v)
{
    // Aligning first means a byte value never merges into a half-filled byte.
    align();
    m_bytes.push_back(v);
}

void BitWriter::writeU16(uint16_t v)
{
    // Low byte first: 0x1234 is written as 34 12.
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
    // The terminator written afterwards must be the only NUL, or the stored text would end early.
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
    // All four fields share one width, the widest needed. For a 550×400 px stage (0..11000 by
    // 0..8000 twips), 11000 needs 14 magnitude bits plus a sign bit, so n = 15.
    const int n = std::max({signedBits(r.xMin), signedBits(r.xMax), signedBits(r.yMin), signedBits(r.yMax)});
    writeBits(uint32_t(n), 5);
    writeSigned(r.xMin, n);
    writeSigned(r.xMax, n);
    writeSigned(r.yMin, n);
    writeSigned(r.yMax, n);
    // Leaves the writer aligned so the next field starts on a byte boundary.
    align();
}

namespace {
int32_t toFixed16(double v)
{
    // 16.16 fixed point: 1.5 becomes 98304.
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
        // Both values of a pair share the width written in the 5-bit field.
        const int n = std::max(signedBits(fa), signedBits(fb));
        writeBits(uint32_t(n), 5);
        writeSigned(fa, n);
        writeSigned(fb, n);
    };
    fixedPair(m.hasScale, m.scaleX, m.scaleY);
    fixedPair(m.hasRotate, m.rotateSkew0, m.rotateSkew1);
    // Unlike scale and rotate, translation has no flag; a zero width with no fields stands for (0,
    // 0).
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
    // Hands the buffer to the caller and leaves the writer empty and aligned for reuse.
    m_bitPos = 0;
    return std::exchange(m_bytes, {});
}

int BitWriter::unsignedBits(uint32_t v)
{
    // Returns the position of the highest set bit: 0 gives 0, 5 gives 3.
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

int BitWriter::signedBits(int32_t v)
{
    // For negative v, ~v equals -v-1 and has the same magnitude bits; -4 gives ~v = 3, so 2 bits
    // plus a sign bit makes 3 (0b100). Zero needs 1 bit.
    return unsignedBits(uint32_t(v < 0 ? ~v : v)) + 1;
}

// ---------------------------------------------------------------- styles

FillStyle FillStyle::solid(Rgba colour)
{
    // Kind defaults to Solid, so only the colour is set.
    FillStyle f;
    f.colour = colour;
    return f;
}

FillStyle FillStyle::linearGradient(const Rect& rect, std::vector<GradientStop> stops)
{
    FillStyle f;
    f.kind = Kind::LinearGradient;
    // The gradient square spans -16384..16384; stretch it over the rectangle.
    f.matrix.hasScale = true;
    // The gradient square is 32768 units wide, so a rectangle 2000 twips wide gives a scale of
    // 2000/32768 ≈ 0.061, and the translation moves the square's centre to the rectangle's centre
    // (1000 for 0..2000).
    f.matrix.scaleX = double(rect.xMax - rect.xMin) / 32768.0;
    f.matrix.scaleY = double(rect.yMax - rect.yMin) / 32768.0;
    f.matrix.translateX = (rect.xMin + rect.xMax) / 2;
    f.matrix.translateY = (rect.yMin + rect.yMax) / 2;
    f.stops = std::move(stops);
    return f;
}

// ---------------------------------------------------------------- Path

void Path::setStyle(int fill0, int fill1, int line)
{
    // Only records the styles; the next moveTo, lineTo or curveTo emits them.
    m_fill0 = fill0;
    m_fill1 = fill1;
    m_line = line;
    m_pendingStyle = true;
}

void Path::moveTo(int32_t x, int32_t y)
{
    // Every move becomes a style record, and a pending style is folded into the same record.
    Record r{Record::Type::Style};
    r.hasMove = true;
    r.x = x;
    r.y = y;
    if (m_pendingStyle) {
        r.hasStyle = true;
        r.fill0 = m_fill0;
        r.fill1 = m_fill1;
        r.line = m_line;
        m_pendingStyle = false;
    }
    m_records.push_back(r);
    // The contour start is kept for closeContour.
    m_x = m_startX = x;
    m_y = m_startY = y;
}

void Path::lineTo(int32_t x, int32_t y)
{
    // A style change without a move gets a style-only record before the edge.
    if (m_pendingStyle) {
        Record s{Record::Type::Style};
        s.hasStyle = true;
        s.fill0 = m_fill0;
        s.fill1 = m_fill1;
        s.line = m_line;
        m_records.push_back(s);
        m_pendingStyle = false;
    }
    // Zero-length edges are dropped after any style is flushed, so closeContour on a contour that
    // is already closed adds nothing.
    if (x == m_x && y == m_y)
        return;
    Record r{Record::Type::Line};
    r.x = x;
    r.y = y;
    m_records.push_back(r);
    m_x = x;
    m_y = y;
}

void Path::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    // lineTo to the current point writes only the style record, because the zero-length edge is
    // then dropped.
    if (m_pendingStyle)
        lineTo(m_x, m_y); // emits the pending style record only
    // A control point on either end makes the curve straight, so it is written as a line edge.
    if ((cx == m_x && cy == m_y) || (cx == x && cy == y)) {
        lineTo(x, y); // degenerate curve
        return;
    }
    Record r{Record::Type::Curve};
    r.cx = cx;
    r.cy = cy;
    r.x = x;
    r.y = y;
    m_records.push_back(r);
    m_x = x;
    m_y = y;
}

void Path::closeContour()
{
    lineTo(m_startX, m_startY);
}

void Path::rect(const Rect& r)
{
    moveTo(r.xMin, r.yMin);
    lineTo(r.xMax, r.yMin);
    lineTo(r.xMax, r.yMax);
    lineTo(r.xMin, r.yMax);
    closeContour();
}

void Path::roundedRect(const Rect& r, int32_t radius)
{
    // The radius is clamped to half the shorter side: a 100×40 rectangle with radius 30 uses 20.
    radius = std::min({radius, (r.xMax - r.xMin) / 2, (r.yMax - r.yMin) / 2});
    moveTo(r.xMin + radius, r.yMin);
    lineTo(r.xMax - radius, r.yMin);
    // Each corner is one quadratic curve whose control point is the rectangle's corner.
    curveTo(r.xMax, r.yMin, r.xMax, r.yMin + radius);
    lineTo(r.xMax, r.yMax - radius);
    curveTo(r.xMax, r.yMax, r.xMax - radius, r.yMax);
    lineTo(r.xMin + radius, r.yMax);
    curveTo(r.xMin, r.yMax, r.xMin, r.yMax - radius);
    lineTo(r.xMin, r.yMin + radius);
    // The last curve ends at the first point, so the contour is closed without closeContour.
    curveTo(r.xMin, r.yMin, r.xMin + radius, r.yMin);
}

void Path::circle(int32_t cx, int32_t cy, int32_t radius)
{
    // Eight quadratic segments; the control points lie on r / cos(pi/8).
    const double step = std::numbers::pi / 4;
    // Each control point is where the tangents at the segment's ends cross. For r = 1000, cos(π/8)
    // ≈ 0.924, which gives a control radius of about 1082.
    const double controlRadius = radius / std::cos(step / 2);
    moveTo(cx + radius, cy);
    for (int k = 1; k <= 8; ++k) {
        const double mid = (k - 0.5) * step, end = k * step;
        // The eighth end point reuses the exact start point, so rounding cannot leave the circle
        // open.
        curveTo(cx + int32_t(std::lround(controlRadius * std::cos(mid))),
                cy + int32_t(std::lround(controlRadius * std::sin(mid))),
                k == 8 ? cx + radius : cx + int32_t(std::lround(radius * std::cos(end))),
                k == 8 ? cy : cy + int32_t(std::lround(radius * std::sin(end))));
    }
}

Rect Path::bounds() const
{
    // Minima start at the largest value and maxima at the smallest, so the first point sets all
    // four.
    Rect b{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
           std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    auto add = [&b](int32_t x, int32_t y) {
        b.xMin = std::min(b.xMin, x);
        b.xMax = std::max(b.xMax, x);
        b.yMin = std::min(b.yMin, y);
        b.yMax = std::max(b.yMax, y);
    };
    for (const Record& r : m_records) {
        // Style-only records carry no point; their x and y are just zero.
        if (r.type == Record::Type::Style && !r.hasMove)
            continue;
        add(r.x, r.y);
        if (r.type == Record::Type::Curve)
            add(r.cx, r.cy);
    }
    // With no points the minimum stays above the maximum, and an all-zero Rect is returned.
    if (b.xMin > b.xMax)
        return {};
    return b;
}

namespace {
// Edge fields hold NumBits - 2 in four bits, so a delta may need at most 17.
int edgeBits(std::initializer_list<int32_t> deltas)
{
    // The minimum is 2 because the field stores n - 2. Deltas from -65536 to 65535 pass; 65536
    // needs 18 bits and throws.
    int n = 2;
    for (int32_t d : deltas)
        n = std::max(n, BitWriter::signedBits(d));
    if (n > 17)
        throw zandrel::Error("shape edge too long for a movie (more than 65535 twips)");
    return n;
}
} // namespace

void Path::encode(BitWriter& out, int fillBits, int lineBits) const
{
    // Moves are absolute, but edges are deltas from the previous end point, so x and y follow the
    // pen.
    int32_t x = 0, y = 0;
    for (const Record& r : m_records) {
        switch (r.type) {
        case Record::Type::Style: {
            out.writeBits(0, 1); // non-edge record
            out.writeBits(0, 1); // StateNewStyles
            // Flags are written in the order line, fill1, fill0, move, while the data follow in
            // the order move, fill0, fill1, line. Style flags are cleared when the matching index
            // width is 0, so a font glyph written with no line bits carries no line index.
            out.writeBits(r.hasStyle && lineBits ? 1 : 0, 1);
            out.writeBits(r.hasStyle && fillBits ? 1 : 0, 1); // FillStyle1
            out.writeBits(r.hasStyle && fillBits ? 1 : 0, 1); // FillStyle0
            out.writeBits(r.hasMove ? 1 : 0, 1);
            if (r.hasMove) {
                // Move coordinates have their own 5-bit width field, separate from the edge
                // widths.
                const int n = std::max(BitWriter::signedBits(r.x), BitWriter::signedBits(r.y));
                out.writeBits(uint32_t(n), 5);
                out.writeSigned(r.x, n);
                out.writeSigned(r.y, n);
                x = r.x;
                y = r.y;
            }
            if (r.hasStyle && fillBits) {
                out.writeBits(uint32_t(r.fill0), fillBits);
                out.writeBits(uint32_t(r.fill1), fillBits);
            }
            if (r.hasStyle && lineBits)
                out.writeBits(uint32_t(r.line), lineBits);
            break;
        }
        case Record::Type::Line: {
            const int32_t dx = r.x - x, dy = r.y - y;
            const int n = edgeBits({dx, dy});
            // The two bits mark an edge record of the straight kind.
            out.writeBits(0b11, 2);
            out.writeBits(uint32_t(n - 2), 4);
            // A line along one axis stores only one delta plus a direction bit. Both deltas are
            // never zero, because lineTo drops such edges.
            if (dx != 0 && dy != 0) {
                out.writeBits(1, 1);
                out.writeSigned(dx, n);
                out.writeSigned(dy, n);
            } else {
                out.writeBits(0, 1);
                out.writeBits(dx == 0 ? 1 : 0, 1); // VertLine
                out.writeSigned(dx == 0 ? dy : dx, n);
            }
            x = r.x;
            y = r.y;
            break;
        }
        case Record::Type::Curve: {
            // The control delta is taken from the current point, and the anchor delta from the
            // control point.
            const int32_t cdx = r.cx - x, cdy = r.cy - y, adx = r.x - r.cx, ady = r.y - r.cy;
            const int n = edgeBits({cdx, cdy, adx, ady});
            out.writeBits(0b10, 2);
            out.writeBits(uint32_t(n - 2), 4);
            out.writeSigned(cdx, n);
            out.writeSigned(cdy, n);
            out.writeSigned(adx, n);
            out.writeSigned(ady, n);
            x = r.x;
            y = r.y;
            break;
        }
        }
    }
    // Six zero bits form a non-edge record with no flags set, which ends the shape.
    out.writeBits(0, 6); // end record
    out.align();
}

// ---------------------------------------------------------------- Sound

Sound Sound::fromPcm16(std::span<const int16_t> samples, int sampleRate)
{
    // sampleCount counts samples, not bytes. Each sample is stored low byte first, so -2 is
    // written as FE FF; format, 16-bit size and mono come from the struct defaults.
    Sound s;
    s.sampleRate = sampleRate;
    s.sampleCount = uint32_t(samples.size());
    s.data.reserve(samples.size() * 2);
    for (int16_t v : samples) {
        s.data.push_back(uint8_t(uint16_t(v)));
        s.data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return s;
}

// ---------------------------------------------------------------- ActionBuilder

ActionBuilder& ActionBuilder::op(uint8_t code)
{
    // A payload-free action is a single byte.
    m_code.push_back(code);
    return *this;
}

ActionBuilder& ActionBuilder::op(uint8_t code, std::span<const uint8_t> payload)
{
    if (payload.size() > 0xFFFF)
        throw zandrel::Error("script action too long for a movie");
    // After the code come a 16-bit little-endian payload length and then the payload.
    m_code.push_back(code);
    m_code.push_back(uint8_t(payload.size()));
    m_code.push_back(uint8_t(payload.size() >> 8));
    m_code.insert(m_code.end(), payload.begin(), payload.end());
    return *this;
}

ActionBuilder& ActionBuilder::push(std::string_view text)
{
    // The first byte of a push payload tags the value's type, and the value follows: 0 for a
    // NUL-terminated string, 7 for a 32-bit integer, 5 for a bool, 3 for undefined and 2 for null.
    BitWriter p;
    p.writeU8(0);
    p.writeString(text);
    return op(0x96, p.bytes());
}

ActionBuilder& ActionBuilder::push(int32_t value)
{
    BitWriter p;
    p.writeU8(7);
    p.writeU32(uint32_t(value));
    return op(0x96, p.bytes());
}

ActionBuilder& ActionBuilder::pushBool(bool value)
{
    const uint8_t p[] = {5, uint8_t(value ? 1 : 0)};
    return op(0x96, p);
}

ActionBuilder& ActionBuilder::pushUndefined()
{
    const uint8_t p[] = {3};
    return op(0x96, p);
}

ActionBuilder& ActionBuilder::pushNull()
{
    const uint8_t p[] = {2};
    return op(0x96, p);
}

ActionBuilder& ActionBuilder::function(std::string_view name, const std::vector<std::string>& params,
                                       const ActionBuilder& body)
{
    // bytes() resolves the body's own branches relative to its start. Those offsets stay valid
    // because the body is copied unchanged directly after the function record.
    std::vector<uint8_t> code = body.bytes();
    code.pop_back(); // the end byte belongs to the whole script, not the body
    if (code.size() > 0xFFFF || params.size() > 0xFFFF)
        throw zandrel::Error("script function too long for a movie");
    BitWriter p;
    p.writeString(name);
    p.writeU16(uint16_t(params.size()));
    for (const std::string& param : params)
        p.writeString(param);
    // The code size is the last header field. The record's length covers only the header, and the
    // body follows it.
    p.writeU16(uint16_t(code.size()));
    op(0x9B, p.bytes());
    m_code.insert(m_code.end(), code.begin(), code.end());
    return *this;
}

ActionBuilder& ActionBuilder::gotoFrame(uint16_t frameIndex)
{
    // The frame index is written little-endian.
    const uint8_t p[] = {uint8_t(frameIndex), uint8_t(frameIndex >> 8)};
    return op(0x81, p);
}

ActionBuilder& ActionBuilder::callMethodOn(std::string_view objectVariable, std::string_view method, int argCount)
{
    // Stack order, bottom to top: arguments pushed earlier, argument count, object, method name;
    // callMethod consumes all of them.
    push(argCount);
    pushVariable(objectVariable);
    push(method);
    return callMethod();
}

ActionBuilder::Label ActionBuilder::newLabel()
{
    // A label stays -1 until bind gives it a position.
    m_labels.push_back(-1);
    return Label{int(m_labels.size()) - 1};
}

ActionBuilder& ActionBuilder::bind(Label label)
{
    // A label records the position of the next action appended. Binding again overwrites it, and
    // an index this builder never issued throws out_of_range.
    m_labels.at(size_t(label.index)) = int(m_code.size());
    return *this;
}

ActionBuilder& ActionBuilder::jump(Label label)
{
    const uint8_t p[] = {0, 0};
    // A zero offset is a placeholder; bytes() patches the two bytes at m_code.size() - 2.
    op(0x99, p);
    m_branches.emplace_back(m_code.size() - 2, label.index);
    return *this;
}

ActionBuilder& ActionBuilder::ifTrue(Label label)
{
    const uint8_t p[] = {0, 0};
    op(0x9D, p);
    m_branches.emplace_back(m_code.size() - 2, label.index);
    return *this;
}

std::vector<uint8_t> ActionBuilder::bytes() const
{
    // Patches a copy, so bytes() stays const and can be called repeatedly.
    std::vector<uint8_t> code = m_code;
    for (const auto& [pos, label] : m_branches) {
        const int target = m_labels.at(size_t(label));
        if (target < 0)
            throw zandrel::Error("script branch to a label that was never placed");
        // Offsets count from the end of the branch record.
        const int offset = target - int(pos + 2);
        if (offset < std::numeric_limits<int16_t>::min() || offset > std::numeric_limits<int16_t>::max())
            throw zandrel::Error("script branch too far for a movie");
        // Stored as 16-bit little-endian two's complement.
        code[pos] = uint8_t(uint16_t(offset));
        code[pos + 1] = uint8_t(uint16_t(offset) >> 8);
    }
    // The zero byte ends the action list.
    code.push_back(0);
    return code;
}

// ---------------------------------------------------------------- SwfWriter

SwfWriter::SwfWriter(int version, int widthPx, int heightPx, double frameRate)
    : m_version(version)
    , m_stage{0, widthPx * 20, 0, heightPx * 20}
    , m_frameRate(uint16_t(std::lround(frameRate * 256.0)))
{
    // The stage is in twips (px × 20), and the frame rate is 8.8 fixed point: 24 fps is stored as
    // 6144 and 29.97 as 7672.
    if (version < 5 || version > 10)
        throw zandrel::Error("the movie writer makes Flash 5 to 10 files only");
}

void SwfWriter::tag(uint16_t code, std::span<const uint8_t> body)
{
    // finish() appends End before setting m_finished, so only tags added after that point are
    // rejected.
    if (m_finished)
        throw zandrel::Error("movie already finished");
    BitWriter h;
    // Bodies shorter than 63 bytes put their length in the low 6 bits, so ShowFrame is 40 00.
    // Otherwise 0x3F marks a 32-bit length that follows.
    if (body.size() < 0x3F) {
        h.writeU16(uint16_t((code << 6) | body.size()));
    } else {
        h.writeU16(uint16_t((code << 6) | 0x3F));
        h.writeU32(uint32_t(body.size()));
    }
    m_tags.insert(m_tags.end(), h.bytes().begin(), h.bytes().end());
    m_tags.insert(m_tags.end(), body.begin(), body.end());
}

void SwfWriter::fileAttributes(uint32_t flags)
{
    BitWriter b;
    b.writeU32(flags);
    tag(tags::FileAttributes, b.bytes());
}

void SwfWriter::setBackgroundColor(uint32_t rgb)
{
    BitWriter b;
    b.writeRgb(Rgba::fromRgb(rgb));
    tag(tags::SetBackgroundColor, b.bytes());
}

namespace {
void writeStyleCount(BitWriter& b, size_t count)
{
    // Counts below 255 take one byte; anything larger is written as 0xFF followed by a 16-bit
    // count.
    if (count < 0xFF) {
        b.writeU8(uint8_t(count));
    } else {
        b.writeU8(0xFF);
        b.writeU16(uint16_t(count));
    }
}
} // namespace

uint16_t SwfWriter::defineShape(const Shape& shape)
{
    if (shape.fills.size() > 0xFFFF || shape.lines.size() > 0xFFFF)
        throw zandrel::Error("too many styles in one shape");
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    Rect bounds = shape.path.bounds();
    // Bounds grow by half the widest line width (a 20-twip line adds 10) so strokes are not
    // clipped.
    uint16_t widest = 0;
    for (const LineStyle& l : shape.lines)
        widest = std::max(widest, l.width);
    bounds.xMin -= widest / 2;
    bounds.yMin -= widest / 2;
    bounds.xMax += widest / 2;
    bounds.yMax += widest / 2;
    b.writeRect(bounds);

    writeStyleCount(b, shape.fills.size());
    for (const FillStyle& f : shape.fills) {
        switch (f.kind) {
        case FillStyle::Kind::Solid:
            // The fill type byte is 0x00 for solid, 0x10 for linear and 0x12 for radial.
            b.writeU8(0x00);
            b.writeRgba(f.colour);
            break;
        case FillStyle::Kind::LinearGradient:
        case FillStyle::Kind::RadialGradient:
            if (f.stops.empty() || f.stops.size() > 15)
                throw zandrel::Error("a gradient needs 1 to 15 colour stops");
            b.writeU8(f.kind == FillStyle::Kind::LinearGradient ? 0x10 : 0x12);
            b.writeMatrix(f.matrix);
            b.writeU8(uint8_t(f.stops.size())); // pad spread, RGB interpolation
            for (const GradientStop& s : f.stops) {
                b.writeU8(s.ratio);
                b.writeRgba(s.colour);
            }
            break;
        }
    }
    writeStyleCount(b, shape.lines.size());
    for (const LineStyle& l : shape.lines) {
        b.writeU16(l.width);
        b.writeRgba(l.colour);
    }
    // The widths fit the largest 1-based index: 3 fills need 2 bits. With 0 fills the width is 0
    // and no fill indices are written.
    const int fillBits = BitWriter::unsignedBits(uint32_t(shape.fills.size()));
    const int lineBits = BitWriter::unsignedBits(uint32_t(shape.lines.size()));
    b.writeBits(uint32_t(fillBits), 4);
    b.writeBits(uint32_t(lineBits), 4);
    shape.path.encode(b, fillBits, lineBits);
    tag(tags::DefineShape3, b.bytes());
    return id;
}

void SwfWriter::placeObject(uint16_t depth, uint16_t characterId, const Matrix& matrix, const std::string& name)
{
    BitWriter b;
    // Sets the character and matrix flags always, and the name flag only when a name is given.
    b.writeU8(uint8_t(0x02 | 0x04 | (name.empty() ? 0 : 0x20)));
    b.writeU16(depth);
    b.writeU16(characterId);
    b.writeMatrix(matrix);
    if (!name.empty())
        b.writeString(name);
    tag(tags::PlaceObject2, b.bytes());
}

uint16_t SwfWriter::defineFont(const Font& font, FontTag fontTag)
{
    std::vector<const Glyph*> glyphs;
    // The code table stores each character as a U16, so larger codes are rejected.
    for (const Glyph& g : font.glyphs) {
        if (g.code > 0xFFFF)
            throw zandrel::Error("a movie font cannot hold characters beyond U+FFFF");
        glyphs.push_back(&g);
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph* a, const Glyph* b) { return a->code < b->code; });
    // After sorting, duplicates are adjacent, so comparing neighbours finds all of them.
    for (size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i]->code == glyphs[i - 1]->code)
            throw zandrel::Error("a movie font holds the same character twice");
    }
    if (glyphs.size() > 0xFFFF)
        throw zandrel::Error("too many glyphs in one movie font");
    if (font.name.size() > 0xFF)
        throw zandrel::Error("movie font name too long");

    std::vector<std::vector<uint8_t>> shapes;
    size_t shapeBytes = 0;
    // Each glyph is encoded alone with 1 fill bit and 0 line bits, so its fill indices must be 0
    // or 1.
    for (const Glyph* g : glyphs) {
        BitWriter s;
        s.writeBits(1, 4); // NumFillBits
        s.writeBits(0, 4); // NumLineBits
        g->outline.encode(s, 1, 0);
        shapeBytes += s.bytes().size();
        shapes.push_back(s.take());
    }
    // Offsets become 32-bit when the offset table (count + 1 entries of 2 bytes) plus all shapes
    // would pass 0xFFFF; for example, 100 glyphs with 70000 shape bytes.
    const bool wide = (glyphs.size() + 1) * 2 + shapeBytes > 0xFFFF;
    const size_t offsetSize = wide ? 4 : 2;

    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    // 0x80 marks the layout block written below, 0x08 wide offsets, 0x04 16-bit codes, 0x02 italic
    // and 0x01 bold.
    b.writeU8(uint8_t(0x80 | (wide ? 0x08 : 0) | 0x04 | (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0)));
    b.writeU8(font.languageCode);
    b.writeU8(uint8_t(font.name.size()));
    b.writeBytes({reinterpret_cast<const uint8_t*>(font.name.data()), font.name.size()});
    b.writeU16(uint16_t(glyphs.size()));
    // Offsets count from the start of the offset table, so with 3 narrow glyphs the first shape is
    // at 8.
    size_t offset = (glyphs.size() + 1) * offsetSize;
    auto writeOffset = [&](size_t v) {
        if (wide)
            b.writeU32(uint32_t(v));
        else
            b.writeU16(uint16_t(v));
    };
    for (const auto& s : shapes) {
        writeOffset(offset);
        offset += s.size();
    }
    // The last entry points just past the final shape, where the code table begins.
    writeOffset(offset); // code table
    for (const auto& s : shapes)
        b.writeBytes(s);
    for (const Glyph* g : glyphs)
        b.writeU16(uint16_t(g->code));
    b.writeU16(uint16_t(font.ascent));
    b.writeU16(uint16_t(font.descent));
    b.writeU16(uint16_t(font.leading));
    for (const Glyph* g : glyphs)
        b.writeU16(uint16_t(g->advance));
    for (const Glyph* g : glyphs)
        b.writeRect(g->bounds);
    b.writeU16(0); // no kerning pairs
    tag(fontTag == FontTag::DefineFont3 ? tags::DefineFont3 : tags::DefineFont2, b.bytes());
    return id;
}

uint16_t SwfWriter::defineDeviceFont(const std::string& name)
{
    if (name.size() > 0xFF)
        throw zandrel::Error("movie font name too long");
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    // Both bytes are written zero, and the glyph count is zero, so nothing more than the name
    // follows the fixed fields.
    b.writeU8(0x04); // wide codes, no layout, no glyphs
    b.writeU8(0);
    b.writeU8(uint8_t(name.size()));
    b.writeBytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    b.writeU16(0); // glyph count
    b.writeU16(0); // code table offset
    tag(tags::DefineFont2, b.bytes());
    return id;
}

uint16_t SwfWriter::defineEditText(const EditText& t)
{
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    b.writeRect(t.bounds);
    const bool hasText = !t.initialText.empty();
    const bool hasFont = t.fontId != 0;
    // 0x04 is always set, so a colour is always written. Text, word wrap, multiline, read-only and
    // font flags follow the struct, and HasText depends on initialText being non-empty.
    b.writeU8(uint8_t((hasText ? 0x80 : 0) | (t.wordWrap ? 0x40 : 0) | (t.multiline ? 0x20 : 0) |
                      (t.readOnly ? 0x08 : 0) | 0x04 | (hasFont ? 0x01 : 0)));
    b.writeU8(uint8_t((t.hasLayout ? 0x20 : 0) | (t.noSelect ? 0x10 : 0) | (t.border ? 0x08 : 0) |
                      (t.useOutlines ? 0x01 : 0)));
    if (hasFont) {
        b.writeU16(t.fontId);
        b.writeU16(t.height);
    }
    b.writeRgba(t.colour);
    if (t.hasLayout) {
        b.writeU8(t.align);
        b.writeU16(t.leftMargin);
        b.writeU16(t.rightMargin);
        b.writeU16(t.indent);
        b.writeU16(uint16_t(t.leading));
    }
    // Always present; an empty variable is a single NUL.
    b.writeString(t.variable);
    if (hasText)
        b.writeString(t.initialText);
    tag(tags::DefineEditText, b.bytes());
    return id;
}

void SwfWriter::doAction(const ActionBuilder& actions)
{
    tag(tags::DoAction, actions.bytes());
}

uint16_t SwfWriter::defineSound(const Sound& sound)
{
    // Only four rates exist, and they map to codes 0 to 3; any other rate throws.
    int rateCode = 0;
    switch (sound.sampleRate) {
    case 5512: rateCode = 0; break;
    case 11025: rateCode = 1; break;
    case 22050: rateCode = 2; break;
    case 44100: rateCode = 3; break;
    default:
        throw zandrel::Error("movie sounds must be sampled at 5512, 11025, 22050 or 44100 Hz, not " +
                             std::to_string(sound.sampleRate));
    }
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    // Format (4 bits), rate (2), size and channels (1 each) fill exactly one byte.
    b.writeBits(uint32_t(sound.format), 4);
    b.writeBits(uint32_t(rateCode), 2);
    b.writeBits(sound.sixteenBit ? 1 : 0, 1);
    b.writeBits(sound.stereo ? 1 : 0, 1);
    b.writeU32(sound.sampleCount);
    b.writeBytes(sound.data);
    tag(tags::DefineSound, b.bytes());
    return id;
}

void SwfWriter::exportAssets(const std::vector<std::pair<uint16_t, std::string>>& names)
{
    BitWriter b;
    b.writeU16(uint16_t(names.size()));
    for (const auto& [id, name] : names) {
        b.writeU16(id);
        b.writeString(name);
    }
    tag(tags::ExportAssets, b.bytes());
}

void SwfWriter::startSound(uint16_t soundId)
{
    BitWriter b;
    b.writeU16(soundId);
    b.writeU8(0); // SOUNDINFO: no envelope, no loops, no in/out points
    tag(tags::StartSound, b.bytes());
}

void SwfWriter::showFrame()
{
    // Counted for the header's frame count.
    tag(tags::ShowFrame, {});
    ++m_frameCount;
}

std::vector<uint8_t> SwfWriter::finish(bool compress)
{
    // CWS needs version 6 or later, checked before End is appended so the writer is left unchanged
    // on failure.
    if (compress && m_version < 6)
        throw zandrel::Error("compressed movies need Flash 6 or later");
    tag(tags::End, {});
    m_finished = true;

    BitWriter body;
    body.writeRect(m_stage);
    body.writeU16(m_frameRate);
    // The header never claims fewer than one frame.
    body.writeU16(std::max<uint16_t>(m_frameCount, 1));
    body.writeBytes(m_tags);

    // The length field covers the 8-byte header plus the uncompressed body, even when the body is
    // compressed.
    const uint64_t total = 8 + body.bytes().size();
    if (total > 0xFFFFFFFFull)
        throw zandrel::Error("movie larger than 4 GiB");
    // 'F' or 'C', then "WS", then the version byte.
    std::vector<uint8_t> out = {uint8_t(compress ? 'C' : 'F'), 'W', 'S', uint8_t(m_version)};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(total >> (8 * i)));
    if (compress) {
        // qCompress puts a 4-byte length in front of the zlib stream.
        const QByteArray z = qCompress(reinterpret_cast<const uchar*>(body.bytes().data()),
                                       qsizetype(body.bytes().size()), 9);
        out.insert(out.end(), z.begin() + 4, z.end());
    } else {
        out.insert(out.end(), body.bytes().begin(), body.bytes().end());
    }
    return out;
}

} // namespace authoring
