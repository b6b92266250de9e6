/*
 * Finds an installed outline font that has every character of some text and turns that font's
 * glyphs into movie font data. findFontCovering asks fontconfig first and falls back to probing
 * fixed font files with FreeType. loadFontGlyphs then walks each distinct character's outline
 * through four FreeType callbacks that share one OutlineSink. The sink scales, flips and closes
 * contours, and splits cubic curves into quadratic ones. Both public paths use the same character
 * set: decoded UTF-8 with CR and LF removed.
 */
#include "authoring/outline_font.h"

#include "platform/error.h"
#include "platform/text_encoding.h"

#include <QList>
#include <QString>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

namespace authoring {

std::u32string decodeUtf8(const std::string& text)
{
    // The text is checked before it is converted, so malformed bytes raise an error instead of
    // being turned into other characters.
    if (!platform::isValidUtf8(text))
        throw zandrel::Error("text is not valid UTF-8");
    const QList<uint> ucs4 = QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

namespace {

// Line breaks are dropped so that they never need a glyph. The set removes duplicates and keeps
// code points in ascending order, which is also the order in which glyphs are emitted.
std::set<char32_t> distinctCharacters(const std::string& text)
{
    std::set<char32_t> chars;
    for (char32_t c : decodeUtf8(text)) {
        if (c != '\n' && c != '\r')
            chars.insert(c);
    }
    return chars;
}

// If FT_Init_FreeType fails, the constructor throws, so the destructor never runs on a library
// that was never started.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary()
    {
        if (FT_Init_FreeType(&lib))
            throw zandrel::Error("cannot start the FreeType font library");
    }
    ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct FtFace {
    FT_Face face = nullptr;
    ~FtFace()
    {
        if (face)
            FT_Done_Face(face);
    }
};

std::string describe(const FontFile& f)
{
    return f.path + (f.faceIndex ? " (face " + std::to_string(f.faceIndex) + ")" : "");
}

// Returns false rather than throwing when the file won't open or has no scalable outlines, so the
// caller can try the next candidate. The space character is exempt because some fonts map it to
// glyph 0.
bool faceCovers(FT_Library lib, const FontFile& file, const std::set<char32_t>& chars)
{
    FtFace f;
    if (FT_New_Face(lib, file.path.c_str(), file.faceIndex, &f.face) || !FT_IS_SCALABLE(f.face))
        return false;
    for (char32_t c : chars) {
        if (c != ' ' && FT_Get_Char_Index(f.face, c) == 0)
            return false;
    }
    return true;
}

// Returns nothing if fontconfig can't start, which lets findFontCovering fall back to its list of
// fixed files.
std::optional<FontFile> askFontconfig(const std::set<char32_t>& chars)
{
    if (!FcInit())
        return std::nullopt;
    FcCharSet* wanted = FcCharSetCreate();
    for (char32_t c : chars)
        FcCharSetAddChar(wanted, FcChar32(c));
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The fonts come back ordered by how closely they match the pattern. Within that order, the
    // first one whose charset contains every wanted character wins.
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::optional<FontFile> found;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        FcBool outline = FcFalse;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // If a font has no index property, face 0 is used.
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // Only fonts that explicitly say they are not outline fonts are skipped; a font with no
        // outline property is still accepted.
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
            continue;
        if (FcCharSetIsSubset(wanted, has))
            found = FontFile{reinterpret_cast<const char*>(file), index};
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    return found;
}

// Quadratic pieces approximating a cubic Bézier (CFF outlines): split in
// four, each piece's control point from the midpoint formula.
struct Point {
    double x, y;
};
Point lerp(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

struct OutlineSink {
    swf::Path* path;
    double scale;
    Point current{0, 0};
    bool open = false;

    // For example, a font with 2048 units per em and a 1024-unit em square gives a scale of 0.5,
    // so x = 301 becomes 151 after rounding.
    int32_t sx(double x) const { return int32_t(std::lround(x * scale)); }
    int32_t sy(double y) const { return int32_t(std::lround(-y * scale)); } // y down in movies

    // Each level halves the curve at t = 0.5 with de Casteljau's construction. At depth 0, p0
    // (0,0), c1 (0,4), c2 (4,4) and p3 (4,0) give the control point q (2,6).
    void cubic(Point p0, Point c1, Point c2, Point p3, int depth)
    {
        if (depth == 0) {
            const Point q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4, (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
            path->curveTo(sx(q.x), sy(q.y), sx(p3.x), sy(p3.y));
            return;
        }
        const Point a = lerp(p0, c1, 0.5), b = lerp(c1, c2, 0.5), c = lerp(c2, p3, 0.5);
        const Point d = lerp(a, b, 0.5), e = lerp(b, c, 0.5), m = lerp(d, e, 0.5);
        cubic(p0, a, d, m, depth - 1);
        cubic(m, e, c, p3, depth - 1);
    }
};

int moveToCb(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    // A new contour starts by closing the one before it. The last contour is closed by
    // loadFontGlyphs after decomposition.
    if (s->open)
        s->path->closeContour();
    s->path->moveTo(s->sx(double(to->x)), s->sy(double(to->y)));
    // The position is kept in font units because FreeType passes only the control and end points
    // to cubic_to, and the curve needs its start point.
    s->current = {double(to->x), double(to->y)};
    s->open = true;
    return 0;
}

int lineToCb(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->path->lineTo(s->sx(double(to->x)), s->sy(double(to->y)));
    s->current = {double(to->x), double(to->y)};
    return 0;
}

int conicToCb(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    // TrueType quadratic segments carry over directly, with just the scaling applied.
    s->path->curveTo(s->sx(double(control->x)), s->sy(double(control->y)), s->sx(double(to->x)),
                     s->sy(double(to->y)));
    s->current = {double(to->x), double(to->y)};
    return 0;
}

int cubicToCb(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    const Point end{double(to->x), double(to->y)};
    // A depth of 2 gives the four quadratic pieces.
    s->cubic(s->current, {double(c1->x), double(c1->y)}, {double(c2->x), double(c2->y)}, end, 2);
    s->current = end;
    return 0;
}

} // namespace

std::optional<FontFile> findFontCovering(const std::string& text)
{
    const std::set<char32_t> chars = distinctCharacters(text);
    if (auto f = askFontconfig(chars))
        return f;
    static const FontFile known[] = {
        {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
    };
    FtLibrary ft;
    for (const FontFile& f : known) {
        std::error_code ec;
        // An error from exists counts as the file being absent, so the next file is tried.
        if (std::filesystem::exists(f.path, ec) && faceCovers(ft.lib, f, chars))
            return f;
    }
    return std::nullopt;
}

swf::Font loadFontGlyphs(const FontFile& file, const std::string& text, swf::FontTag tag, const std::string& name)
{
    const std::set<char32_t> chars = distinctCharacters(text);
    FtLibrary ft;
    FtFace face;
    if (FT_New_Face(ft.lib, file.path.c_str(), file.faceIndex, &face.face))
        throw zandrel::Error("cannot read the font " + describe(file));
    if (!FT_IS_SCALABLE(face.face) || face.face->units_per_EM == 0)
        throw zandrel::Error("the font " + describe(file) + " has no outlines");
    // Glyphs are loaded unscaled, so this single factor maps font units to the em square of the
    // tag.
    const double scale = double(swf::emSquare(tag)) / face.face->units_per_EM;
    auto scaled = [scale](double v) { return int16_t(std::lround(v * scale)); };

    swf::Font font;
    font.name = name;
    font.languageCode = 4; // Simplified Chinese
    font.ascent = scaled(face.face->ascender);
    font.descent = scaled(-face.face->descender);
    // The result is clamped so a font whose line height is smaller than its ascent plus descent
    // gets a leading of 0 rather than a negative value.
    font.leading = std::max<int16_t>(0, int16_t(scaled(face.face->height) - font.ascent - font.descent));

    FT_Outline_Funcs funcs{};
    funcs.move_to = moveToCb;
    funcs.line_to = lineToCb;
    funcs.conic_to = conicToCb;
    funcs.cubic_to = cubicToCb;

    for (char32_t c : chars) {
        const FT_UInt index = FT_Get_Char_Index(face.face, c);
        if (index == 0 && c != ' ') {
            throw zandrel::Error("the font " + describe(file) + " has no glyph for \"" +
                                 QString::fromUcs4(&c, 1).toStdString() + "\"");
        }
        if (FT_Load_Glyph(face.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            throw zandrel::Error("cannot load a glyph from the font " + describe(file));
        swf::Glyph g;
        g.code = c;
        g.advance = scaled(double(face.face->glyph->metrics.horiAdvance));
        // A glyph with no outline points, such as a space, keeps only its advance and gets no
        // shape or bounds.
        if (face.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face.face->glyph->outline.n_points > 0) {
            g.outline.setStyle(1, 0, 0);
            OutlineSink sink{&g.outline, scale};
            if (FT_Outline_Decompose(&face.face->glyph->outline, &funcs, &sink))
                throw zandrel::Error("cannot read a glyph outline from the font " + describe(file));
            if (sink.open)
                g.outline.closeContour();
            g.bounds = g.outline.bounds();
        }
        font.glyphs.push_back(std::move(g));
    }
    return font;
}

} // namespace authoring
