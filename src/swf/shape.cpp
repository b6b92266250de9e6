/*
 * Builds fill styles and vector paths and encodes paths as SWF shape records. Path keeps a list of
 * records in absolute twips: style changes (a move, a style switch or both), straight edges and
 * quadratic curves. setStyle only marks a style as pending. The next moveTo folds that style into
 * its own record, while a lineTo or curveTo first emits it as a separate record. encode turns the
 * list into bits, converting each edge into deltas from a pen position it tracks itself, and ends
 * with the end record.
 */
#include "swf/shape.h"

#include "platform/error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace swf {

// ---------------------------------------------------------------- styles

FillStyle FillStyle::solid(Rgba colour)
{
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
    // The scale maps the 32768-twip gradient square onto the rectangle, and the translation
    // centres it there: a rectangle from 0 to 3200 gets scale 3200/32768 and centre 1600.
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
    m_fill0 = fill0;
    m_fill1 = fill1;
    m_line = line;
    m_pendingStyle = true;
}

void Path::takePendingStyle(Record& r)
{
    if (!m_pendingStyle)
        return;
    r.hasStyle = true;
    r.fill0 = m_fill0;
    r.fill1 = m_fill1;
    r.line = m_line;
    m_pendingStyle = false;
}

void Path::flushPendingStyle()
{
    if (!m_pendingStyle)
        return;
    Record s{Record::Type::Style};
    takePendingStyle(s);
    m_records.push_back(s);
}

void Path::moveTo(int32_t x, int32_t y)
{
    // A move starts a new contour; m_startX and m_startY remember where it began, for
    // closeContour.
    Record r{Record::Type::Style};
    r.hasMove = true;
    r.x = x;
    r.y = y;
    takePendingStyle(r);
    m_records.push_back(r);
    m_x = m_startX = x;
    m_y = m_startY = y;
}

void Path::lineTo(int32_t x, int32_t y)
{
    flushPendingStyle();
    // Zero-length edges are dropped, so closeContour adds nothing when the pen is already back at
    // the start.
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
    flushPendingStyle();
    // With the control point on either end the curve is a straight segment, so it is written as a
    // line.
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
    // The radius is held to half the shorter side: a 100 by 40 rectangle asked for 30 uses 20.
    // Each corner is a quadratic curve with its control point on the corner itself.
    radius = std::min({radius, (r.xMax - r.xMin) / 2, (r.yMax - r.yMin) / 2});
    moveTo(r.xMin + radius, r.yMin);
    lineTo(r.xMax - radius, r.yMin);
    curveTo(r.xMax, r.yMin, r.xMax, r.yMin + radius);
    lineTo(r.xMax, r.yMax - radius);
    curveTo(r.xMax, r.yMax, r.xMax - radius, r.yMax);
    lineTo(r.xMin + radius, r.yMax);
    curveTo(r.xMin, r.yMax, r.xMin, r.yMax - radius);
    lineTo(r.xMin, r.yMin + radius);
    curveTo(r.xMin, r.yMin, r.xMin + radius, r.yMin);
}

void Path::circle(int32_t cx, int32_t cy, int32_t radius)
{
    // Eight quadratic segments; the control points lie on r / cos(pi/8).
    const double step = std::numbers::pi / 4;
    // With eight segments the step is 45 degrees. A control point on the half-angle at r /
    // cos(22.5°) makes each curve's tangents at both ends meet there; r = 1000 gives about 1082.
    const double controlRadius = radius / std::cos(step / 2);
    moveTo(cx + radius, cy);
    // The last end point is set to the exact start rather than a rounded one, so the contour
    // closes without a gap.
    for (int k = 1; k <= 8; ++k) {
        const double mid = (k - 0.5) * step, end = k * step;
        curveTo(cx + int32_t(std::lround(controlRadius * std::cos(mid))),
                cy + int32_t(std::lround(controlRadius * std::sin(mid))),
                k == 8 ? cx + radius : cx + int32_t(std::lround(radius * std::cos(end))),
                k == 8 ? cy : cy + int32_t(std::lround(radius * std::sin(end))));
    }
}

Rect Path::bounds() const
{
    Rect b{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
           std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    auto add = [&b](int32_t x, int32_t y) {
        b.xMin = std::min(b.xMin, x);
        b.xMax = std::max(b.xMax, x);
        b.yMin = std::min(b.yMin, y);
        b.yMax = std::max(b.yMax, y);
    };
    for (const Record& r : m_records) {
        // Style records without a move carry no point. Curve control points are counted, so the
        // box covers the control polygon and may be larger than the drawn curve.
        if (r.type == Record::Type::Style && !r.hasMove)
            continue;
        add(r.x, r.y);
        if (r.type == Record::Type::Curve)
            add(r.cx, r.cy);
    }
    // A path with no points leaves min above max, so a default Rect is returned instead.
    if (b.xMin > b.xMax)
        return {};
    return b;
}

namespace {
// Edge fields hold NumBits - 2 in four bits, so a delta may need at most 17.
int edgeBits(std::initializer_list<int32_t> deltas)
{
    // Starts at 2 because the field stores n - 2, and 17 is the most that four bits allow. A delta
    // of 100 needs 8 signed bits, which are stored as 6.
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
    int32_t x = 0, y = 0;
    for (const Record& r : m_records) {
        switch (r.type) {
        case Record::Type::Style: {
            out.writeBits(0, 1); // non-edge record
            out.writeBits(0, 1); // StateNewStyles
            // Each style flag is raised only when its index width is nonzero, since an index of
            // zero bits cannot be written.
            out.writeBits(r.hasStyle && lineBits ? 1 : 0, 1);
            out.writeBits(r.hasStyle && fillBits ? 1 : 0, 1); // FillStyle1
            out.writeBits(r.hasStyle && fillBits ? 1 : 0, 1); // FillStyle0
            out.writeBits(r.hasMove ? 1 : 0, 1);
            if (r.hasMove) {
                // MoveTo coordinates are absolute, and both share one five-bit size field.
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
            out.writeBits(0b11, 2);
            out.writeBits(uint32_t(n - 2), 4);
            // A general line carries both deltas; an axis-aligned line sets VertLine and writes
            // only its nonzero delta.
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
            // The control delta is measured from the pen, and the anchor delta from the control
            // point.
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
    out.writeBits(0, 6); // end record
    // Pads to a byte boundary, so whatever the caller writes next starts on a whole byte.
    out.align();
}

} // namespace swf
