#pragma once
// Shapes for the movie writer: fill and line styles and outlines made of
// straight and quadratic edges.
#include "swf/bit_writer.h"

#include <cstdint>
#include <vector>

namespace swf {

struct GradientStop {
    uint8_t ratio = 0;
    Rgba colour;
};

struct FillStyle {
    enum class Kind { Solid, LinearGradient, RadialGradient };
    Kind kind = Kind::Solid;
    Rgba colour;
    Matrix matrix;                     // gradients: maps the ±16384 square
    std::vector<GradientStop> stops;   // gradients: 1 to 15 stops

    static FillStyle solid(Rgba colour);
    // Horizontal gradient from x0 to x1; `rect` gives the vertical centre.
    static FillStyle linearGradient(const Rect& rect, std::vector<GradientStop> stops);
};

struct LineStyle {
    uint16_t width = 20; // twips
    Rgba colour;
};

// Outline made of straight and quadratic edges between absolute points.
// Style indices are 1-based into the shape's arrays; 0 means none.
class Path {
public:
    void setStyle(int fill0, int fill1, int line);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    void closeContour(); // straight edge back to the contour's start if needed

    void rect(const Rect& r);
    void roundedRect(const Rect& r, int32_t radius);
    void circle(int32_t cx, int32_t cy, int32_t radius);

    bool empty() const { return m_records.empty(); }
    Rect bounds() const; // of every point, control points included
    // Shape records up to and including the end record, byte-aligned.
    void encode(BitWriter& out, int fillBits, int lineBits) const;

private:
    struct Record {
        enum class Type { Style, Line, Curve } type;
        bool hasMove = false;
        bool hasStyle = false;
        int fill0 = 0, fill1 = 0, line = 0;
        int32_t x = 0, y = 0;   // move target, or end point of an edge
        int32_t cx = 0, cy = 0; // curve control point
    };
    // The style set since the last record goes on r; or, before an edge,
    // into a style record of its own.
    void takePendingStyle(Record& r);
    void flushPendingStyle();

    std::vector<Record> m_records;
    int32_t m_x = 0, m_y = 0;
    int32_t m_startX = 0, m_startY = 0;
    bool m_pendingStyle = false;
    int m_fill0 = 0, m_fill1 = 0, m_line = 0;
};

struct Shape {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    Path path;
};

} // namespace swf
