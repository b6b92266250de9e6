#pragma once
// A small writer for Flash movies (SWF 5 to 10, ActionScript 1/2): enough to
// draw shapes, embed font outlines, show text fields bound to variables, run
// frame scripts and play event sounds. Coordinates are in twips (1/20 px).
#include "swf/action_builder.h"
#include "swf/bit_writer.h"
#include "swf/shape.h"
#include "swf/tags.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace swf {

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

// Builds a whole movie tag by tag. Ids are handed out from 1.
class MovieWriter {
public:
    // Stage size in pixels.
    MovieWriter(int version, int widthPx, int heightPx, double frameRate);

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

} // namespace swf
