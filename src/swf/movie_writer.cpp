/*
 * Builds a movie file in memory one tag at a time. Each public method encodes one tag body with a
 * BitWriter and hands it to tag(), which appends header and body to m_tags. Define methods draw
 * their character id from newId, which starts at 1 so that 0 stays free to mean no font in
 * EditText. showFrame counts frames. finish appends End, puts the stage RECT, frame rate and frame
 * count in front, and passes the whole body to movieFile for the file header and optional zlib
 * packing; any tag added after finish throws.
 */
#include "swf/movie_writer.h"

#include "platform/error.h"
#include "platform/little_endian.h"
#include "swf/movie.h"
#include "swf/tags.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace swf {

// ---------------------------------------------------------------- Sound

Sound Sound::fromPcm16(std::span<const int16_t> samples, int sampleRate)
{
    Sound s;
    s.sampleRate = sampleRate;
    // Each mono 16-bit sample takes two bytes, stored low byte first.
    s.sampleCount = uint32_t(samples.size());
    s.data.reserve(samples.size() * 2);
    for (int16_t v : samples)
        platform::appendLe16(s.data, uint16_t(v));
    return s;
}

// ---------------------------------------------------------------- MovieWriter

MovieWriter::MovieWriter(int version, int widthPx, int heightPx, double frameRate)
    : m_version(version)
    , m_stage{0, widthPx * 20, 0, heightPx * 20}
    , m_frameRate(uint16_t(std::lround(frameRate * 256.0)))
{
    // The initializers turn pixels into twips (550 px is 11000) and the rate into rounded 8.8
    // fixed point: 12.0 gives 3072 and 29.97 gives 7672.
    if (version < 5 || version > 10)
        throw zandrel::Error("the movie writer makes Flash 5 to 10 files only");
}

void MovieWriter::tag(uint16_t code, std::span<const uint8_t> body)
{
    // Once finish has appended End, no tag may follow it.
    if (m_finished)
        throw zandrel::Error("movie already finished");
    appendTagHeader(m_tags, code, body.size());
    m_tags.insert(m_tags.end(), body.begin(), body.end());
}

void MovieWriter::fileAttributes(uint32_t flags)
{
    BitWriter b;
    b.writeU32(flags);
    tag(tags::FileAttributes, b.bytes());
}

void MovieWriter::setBackgroundColor(uint32_t rgb)
{
    BitWriter b;
    b.writeRgb(Rgba::fromRgb(rgb));
    tag(tags::SetBackgroundColor, b.bytes());
}

namespace {
void writeStyleCount(BitWriter& b, size_t count)
{
    // Style counts below 255 take one byte; 255 or more take the byte 0xFF followed by a 16-bit
    // count, so 300 styles write 0xFF and then 300.
    if (count < 0xFF) {
        b.writeU8(uint8_t(count));
    } else {
        b.writeU8(0xFF);
        b.writeU16(uint16_t(count));
    }
}
} // namespace

uint16_t MovieWriter::defineShape(const Shape& shape)
{
    // Style counts are stored in at most 16 bits, so larger lists are refused before an id is
    // spent.
    if (shape.fills.size() > 0xFFFF || shape.lines.size() > 0xFFFF)
        throw zandrel::Error("too many styles in one shape");
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    Rect bounds = shape.path.bounds();
    uint16_t widest = 0;
    for (const LineStyle& l : shape.lines)
        widest = std::max(widest, l.width);
    // A stroke reaches half its width beyond the path, so the bounds grow by half the widest line
    // on each side: a 40-twip line adds 20.
    bounds.xMin -= widest / 2;
    bounds.yMin -= widest / 2;
    bounds.xMax += widest / 2;
    bounds.yMax += widest / 2;
    b.writeRect(bounds);

    writeStyleCount(b, shape.fills.size());
    for (const FillStyle& f : shape.fills) {
        switch (f.kind) {
        case FillStyle::Kind::Solid:
            b.writeU8(0x00);
            b.writeRgba(f.colour);
            break;
        case FillStyle::Kind::LinearGradient:
        case FillStyle::Kind::RadialGradient:
            // The stop count sits in the low four bits of the following byte, which allows at most
            // 15 stops.
            if (f.stops.empty() || f.stops.size() > 15)
                throw zandrel::Error("a gradient needs 1 to 15 colour stops");
            // Fill type 0x10 is a linear gradient and 0x12 a radial one.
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
    // Style indices run from 1 to the count, so each field needs room for the count itself: 3
    // fills take 2 bits and 4 fills take 3.
    const int fillBits = BitWriter::unsignedBits(uint32_t(shape.fills.size()));
    const int lineBits = BitWriter::unsignedBits(uint32_t(shape.lines.size()));
    b.writeBits(uint32_t(fillBits), 4);
    b.writeBits(uint32_t(lineBits), 4);
    shape.path.encode(b, fillBits, lineBits);
    tag(tags::DefineShape3, b.bytes());
    return id;
}

void MovieWriter::placeObject(uint16_t depth, uint16_t characterId, const Matrix& matrix, const std::string& name)
{
    BitWriter b;
    // These are PlaceObject2 flags: 0x02 means a character follows, 0x04 a matrix and 0x20 a name.
    // The name flag is raised only when a name is given.
    b.writeU8(uint8_t(0x02 | 0x04 | (name.empty() ? 0 : 0x20)));
    b.writeU16(depth);
    b.writeU16(characterId);
    b.writeMatrix(matrix);
    if (!name.empty())
        b.writeString(name);
    tag(tags::PlaceObject2, b.bytes());
}

uint16_t MovieWriter::defineFont(const Font& font, FontTag fontTag)
{
    std::vector<const Glyph*> glyphs;
    for (const Glyph& g : font.glyphs) {
        // Codes are written as 16-bit values under the wide-codes flag, so nothing past U+FFFF can
        // be stored.
        if (g.code > 0xFFFF)
            throw zandrel::Error("a movie font cannot hold characters beyond U+FFFF");
        glyphs.push_back(&g);
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph* a, const Glyph* b) { return a->code < b->code; });
    // After sorting, equal codes sit next to each other, so comparing neighbours finds every
    // duplicate.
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
    for (const Glyph* g : glyphs) {
        BitWriter s;
        // Each glyph shape carries its own one-bit fill index field and no line bits, and its
        // outline is encoded with those same widths.
        s.writeBits(1, 4); // NumFillBits
        s.writeBits(0, 4); // NumLineBits
        g->outline.encode(s, 1, 0);
        shapeBytes += s.bytes().size();
        shapes.push_back(s.take());
    }
    // The offset table and all glyph shapes are addressed from the table's start. Once they pass
    // 65535 bytes, every offset, the code table's included, becomes 32 bits; 100 glyphs with 70000
    // shape bytes switch to wide offsets.
    const bool wide = (glyphs.size() + 1) * 2 + shapeBytes > 0xFFFF;
    const size_t offsetSize = wide ? 4 : 2;

    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    // The flags are 0x80 layout follows, 0x08 wide offsets, 0x04 wide codes, 0x02 italic and 0x01
    // bold.
    b.writeU8(uint8_t(0x80 | (wide ? 0x08 : 0) | 0x04 | (font.italic ? 0x02 : 0) | (font.bold ? 0x01 : 0)));
    b.writeU8(font.languageCode);
    b.writeU8(uint8_t(font.name.size()));
    b.writeBytes({reinterpret_cast<const uint8_t*>(font.name.data()), font.name.size()});
    b.writeU16(uint16_t(glyphs.size()));
    // Offsets count from the start of the offset table, which holds one entry per glyph plus one
    // for the code table. With 3 glyphs and narrow offsets, the first shape starts at 8.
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
    writeOffset(offset); // code table
    for (const auto& s : shapes)
        b.writeBytes(s);
    // Codes, advances and bounds follow the same sorted order as the shapes, so the nth entry of
    // each belongs to the same glyph.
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

uint16_t MovieWriter::defineDeviceFont(const std::string& name)
{
    if (name.size() > 0xFF)
        throw zandrel::Error("movie font name too long");
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    b.writeU8(0x04); // wide codes, no layout, no glyphs
    b.writeU8(0);
    b.writeU8(uint8_t(name.size()));
    b.writeBytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    b.writeU16(0); // glyph count
    b.writeU16(0); // code table offset
    tag(tags::DefineFont2, b.bytes());
    return id;
}

uint16_t MovieWriter::defineEditText(const EditText& t)
{
    const uint16_t id = newId();
    BitWriter b;
    b.writeU16(id);
    b.writeRect(t.bounds);
    const bool hasText = !t.initialText.empty();
    // Ids are handed out from 1, so 0 can mean no font.
    const bool hasFont = t.fontId != 0;
    // The flags are 0x80 text, 0x40 word wrap, 0x20 multiline, 0x08 read-only, 0x04 a colour
    // follows and 0x01 a font follows. The colour flag is always set, so the colour is always
    // written.
    b.writeU8(uint8_t((hasText ? 0x80 : 0) | (t.wordWrap ? 0x40 : 0) | (t.multiline ? 0x20 : 0) |
                      (t.readOnly ? 0x08 : 0) | 0x04 | (hasFont ? 0x01 : 0)));
    // The second flags byte holds 0x20 layout, 0x10 not selectable, 0x08 border and 0x01 embedded
    // outlines.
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
    // The variable name is written even when it is empty.
    b.writeString(t.variable);
    if (hasText)
        b.writeString(t.initialText);
    tag(tags::DefineEditText, b.bytes());
    return id;
}

void MovieWriter::doAction(const ActionBuilder& actions)
{
    tag(tags::DoAction, actions.bytes());
}

uint16_t MovieWriter::defineSound(const Sound& sound)
{
    int rateCode = 0;
    // The two-bit rate field can name only these four rates.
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
    // The format, rate, size and channel bits together fill exactly one byte.
    b.writeBits(uint32_t(sound.format), 4);
    b.writeBits(uint32_t(rateCode), 2);
    b.writeBits(sound.sixteenBit ? 1 : 0, 1);
    b.writeBits(sound.stereo ? 1 : 0, 1);
    b.writeU32(sound.sampleCount);
    b.writeBytes(sound.data);
    tag(tags::DefineSound, b.bytes());
    return id;
}

void MovieWriter::exportAssets(const std::vector<std::pair<uint16_t, std::string>>& names)
{
    BitWriter b;
    b.writeU16(uint16_t(names.size()));
    for (const auto& [id, name] : names) {
        b.writeU16(id);
        b.writeString(name);
    }
    tag(tags::ExportAssets, b.bytes());
}

void MovieWriter::startSound(uint16_t soundId)
{
    BitWriter b;
    b.writeU16(soundId);
    b.writeU8(0); // SOUNDINFO: no envelope, no loops, no in/out points
    tag(tags::StartSound, b.bytes());
}

void MovieWriter::showFrame()
{
    tag(tags::ShowFrame, {});
    ++m_frameCount;
}

std::vector<uint8_t> MovieWriter::finish(bool compress)
{
    // This is checked before End is appended, so a refused compressed finish leaves the writer
    // open for another finish call.
    if (compress && m_version < 6)
        throw zandrel::Error("compressed movies need Flash 6 or later");
    tag(tags::End, {});
    m_finished = true;

    BitWriter body;
    body.writeRect(m_stage);
    body.writeU16(m_frameRate);
    // A movie without any showFrame call still declares one frame.
    body.writeU16(std::max<uint16_t>(m_frameCount, 1));
    body.writeBytes(m_tags);
    const QByteArray file = movieFile(
        m_version, QByteArrayView(body.bytes().data(), qsizetype(body.bytes().size())), compress);
    return std::vector<uint8_t>(file.begin(), file.end());
}

} // namespace swf
