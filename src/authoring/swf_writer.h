#pragma once
// A small writer for Flash movies (SWF 5 to 10, ActionScript 1/2): enough to
// draw shapes, embed font outlines, show text fields bound to variables, run
// frame scripts and play event sounds. Coordinates are in twips (1/20 px).
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace authoring {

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

// A glyph outline in the units of its font's em square, y pointing down and
// the baseline at 0. The path's style is set when the font is written.
struct Glyph {
    char32_t code = 0;
    Path outline;
    int16_t advance = 0;
    Rect bounds;
};

enum class FontTag { DefineFont2, DefineFont3 };

// Em square of the glyph coordinates each font tag expects.
constexpr int emSquare(FontTag tag) { return tag == FontTag::DefineFont3 ? 20480 : 1024; }

struct Font {
    std::string name;
    uint8_t languageCode = 0; // 4 = Simplified Chinese
    bool bold = false;
    bool italic = false;
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<Glyph> glyphs; // any order; written sorted by code
};

struct EditText {
    Rect bounds;
    uint16_t fontId = 0;      // 0: no font
    uint16_t height = 240;    // twips
    Rgba colour;
    std::string variable;     // bound variable, empty = none
    std::string initialText;  // empty = none
    bool useOutlines = false; // embedded glyphs instead of a device font
    bool readOnly = true;
    bool noSelect = true;
    bool wordWrap = false;
    bool multiline = false;
    bool border = false;
    bool hasLayout = false;
    uint8_t align = 0;        // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
};

// Event sound data as stored in DefineSound.
struct Sound {
    enum class Format : uint8_t { UncompressedNative = 0, Adpcm = 1, Mp3 = 2, UncompressedLittleEndian = 3 };
    Format format = Format::UncompressedLittleEndian;
    int sampleRate = 11025; // 5512, 11025, 22050 or 44100
    bool sixteenBit = true;
    bool stereo = false;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data;

    // 16-bit mono samples stored uncompressed, little-endian.
    static Sound fromPcm16(std::span<const int16_t> samples, int sampleRate);
};

// ActionScript 1/2 byte code for one DoAction tag. Branch targets are labels
// bound later; offsets are resolved when the bytes are taken.
class ActionBuilder {
public:
    struct Label {
        int index = -1;
    };

    ActionBuilder& push(std::string_view text);
    ActionBuilder& push(int32_t value);
    ActionBuilder& pushBool(bool value);
    ActionBuilder& pushUndefined();
    ActionBuilder& pushNull();

    ActionBuilder& getVariable() { return op(0x1C); }
    ActionBuilder& setVariable() { return op(0x1D); }
    ActionBuilder& getMember() { return op(0x4E); }
    ActionBuilder& setMember() { return op(0x4F); }
    ActionBuilder& trace() { return op(0x26); }
    ActionBuilder& stringAdd() { return op(0x21); }
    ActionBuilder& stringEquals() { return op(0x13); }
    ActionBuilder& logicalNot() { return op(0x12); }
    ActionBuilder& pop() { return op(0x17); }
    ActionBuilder& callFunction() { return op(0x3D); }
    ActionBuilder& callMethod() { return op(0x52); }
    ActionBuilder& newObject() { return op(0x40); }
    ActionBuilder& play() { return op(0x06); }
    ActionBuilder& stop() { return op(0x07); }
    ActionBuilder& stopSounds() { return op(0x09); }
    ActionBuilder& gotoFrame(uint16_t frameIndex); // 0-based
    // function name(params) { body }; an empty name leaves the function on
    // the stack. `body` must not branch outside itself.
    ActionBuilder& function(std::string_view name, const std::vector<std::string>& params,
                            const ActionBuilder& body);

    // Convenience: name = <value already pushed> needs the name below it, so
    // this pushes the name, runs `pushValue`, then sets.
    template <typename F>
        requires std::invocable<F, ActionBuilder&>
    ActionBuilder& assign(std::string_view name, F pushValue)
    {
        push(name);
        pushValue(*this);
        return setVariable();
    }
    ActionBuilder& assign(std::string_view name, std::string_view text)
    {
        push(name).push(text);
        return setVariable();
    }
    ActionBuilder& pushVariable(std::string_view name) { return push(name).getVariable(); }
    // object.method(args...) with the arguments already pushed, last first;
    // the result is left on the stack.
    ActionBuilder& callMethodOn(std::string_view objectVariable, std::string_view method, int argCount);

    Label newLabel();
    ActionBuilder& bind(Label label);
    ActionBuilder& jump(Label label);
    ActionBuilder& ifTrue(Label label); // pops a condition

    ActionBuilder& op(uint8_t code);
    ActionBuilder& op(uint8_t code, std::span<const uint8_t> payload);

    // The action records and the terminating 0 byte.
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> m_code;
    std::vector<int> m_labels; // byte position per label, -1 = unbound
    std::vector<std::pair<size_t, int>> m_branches; // offset field position, label
};

// Builds a whole movie tag by tag. Ids are handed out from 1.
class SwfWriter {
public:
    // Stage size in pixels.
    SwfWriter(int version, int widthPx, int heightPx, double frameRate);

    int version() const { return m_version; }

    void tag(uint16_t code, std::span<const uint8_t> body);
    void fileAttributes(uint32_t flags);
    void setBackgroundColor(uint32_t rgb);
    uint16_t defineShape(const Shape& shape); // DefineShape3 (RGBA)
    void placeObject(uint16_t depth, uint16_t characterId, const Matrix& matrix = {},
                     const std::string& name = {});
    uint16_t defineFont(const Font& font, FontTag tag = FontTag::DefineFont3);
    // A font without glyphs that names a device font (_sans, _serif, ...).
    uint16_t defineDeviceFont(const std::string& name);
    uint16_t defineEditText(const EditText& text);
    void doAction(const ActionBuilder& actions);
    uint16_t defineSound(const Sound& sound);
    void exportAssets(const std::vector<std::pair<uint16_t, std::string>>& names);
    void startSound(uint16_t soundId);
    void showFrame();

    // Appends the End tag and returns the file; `compress` gives CWS (zlib).
    std::vector<uint8_t> finish(bool compress);

private:
    uint16_t newId() { return m_nextId++; }

    int m_version;
    Rect m_stage;
    uint16_t m_frameRate; // 8.8 fixed point
    uint16_t m_frameCount = 0;
    uint16_t m_nextId = 1;
    std::vector<uint8_t> m_tags;
    bool m_finished = false;
};

// SWF tag codes used by the writer.
namespace tags {
enum : uint16_t {
    End = 0,
    ShowFrame = 1,
    SetBackgroundColor = 9,
    DoAction = 12,
    DefineSound = 14,
    StartSound = 15,
    PlaceObject2 = 26,
    DefineShape3 = 32,
    DefineEditText = 37,
    DefineFont2 = 48,
    ExportAssets = 56,
    FileAttributes = 69,
    DefineFont3 = 75,
};
}

} // namespace authoring
