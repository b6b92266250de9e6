#pragma once
// A strict reader for the movies the writer makes, used to check them field
// by field: header, tag walk, fonts, text fields and shape outlines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace swftest {

struct Tag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

struct Movie {
    char signature = 0;       // 'F' or 'C'
    int version = 0;
    uint32_t declaredLength = 0;
    size_t actualLength = 0;  // uncompressed, header included
    int32_t stageWidth = 0, stageHeight = 0; // twips
    uint16_t frameRate = 0, frameCount = 0;
    std::vector<Tag> tags;
    bool endsWithEndTag = false; // End is the last tag and the last bytes
};

// Throws std::runtime_error on anything malformed.
Movie readMovie(const std::vector<uint8_t>& file);

class BitReader {
public:
    BitReader(const std::vector<uint8_t>& bytes, size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}
    uint32_t bits(int n);
    int32_t sbits(int n);
    void align();
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    std::string string(); // NUL-terminated
    void skipRect();
    size_t pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos;
    int m_bit = 0;
};

struct Contour {
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    int edges = 0;
};

struct FontInfo {
    uint16_t id = 0;
    std::string name;
    std::vector<char32_t> codes;
    std::vector<std::vector<Contour>> glyphContours;
    std::vector<int16_t> advances;
};
FontInfo readFont(const Tag& tag); // DefineFont2/3

struct EditTextInfo {
    uint16_t id = 0, fontId = 0;
    bool useOutlines = false;
    std::string variable, initialText;
};
EditTextInfo readEditText(const Tag& tag);

// Contours of a DefineShape3 body, walked record by record.
std::vector<Contour> readShapeContours(const Tag& tag);

} // namespace swftest
