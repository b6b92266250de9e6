/*
 * Builds the device font for text that the player's own font cannot draw. HarfBuzz reads each
 * chosen face, Face looks up a character's glyph and metrics, and OutlineSink, driven by the draw
 * callbacks, turns the glyph outline into a movie path scaled to the DefineFont3 em. For each
 * wanted character, fontMovie asks the Latin face first and the CJK face second, then writes the
 * glyphs into a one-frame movie. The search helpers pick which font files to load, and
 * playerFontHas decides from fixed Unicode ranges whether any of this is needed.
 */
#include "viewer/device_font.h"

#include "platform/error.h"
#include "swf/movie_writer.h"

#include <QFileInfo>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace viewer {

namespace {

constexpr int kEm = swf::emSquare(swf::FontTag::DefineFont3);

// Tries the typographic family before the plain family name, both in English, and returns an empty
// string when the face has neither.
QString familyName(hb_face_t* face)
{
    char buffer[256];
    for (hb_ot_name_id_t id : {hb_ot_name_id_t(HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY),
                               hb_ot_name_id_t(HB_OT_NAME_ID_FONT_FAMILY)}) {
        unsigned size = sizeof buffer;
        if (hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &size, buffer) > 0)
            return QString::fromUtf8(buffer, qsizetype(qstrnlen(buffer, sizeof buffer)));
    }
    return {};
}

struct Point {
    double x, y;
};

Point lerp(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Receives a glyph outline from HarfBuzz (y up, font units) and writes it as
// movie glyph edges (y down, the em square of DefineFont3). Movie glyphs have
// quadratic curves only, so cubic ones (CFF fonts) are split until a
// quadratic fits them within a small fraction of the em.
struct OutlineSink {
    swf::Path* path;
    double scale;
    Point current{0, 0};
    // Whether a contour has been started and not yet closed, so that the next move or the end of
    // the glyph closes it first.
    bool open = false;

    // Rounds to the nearest unit and flips y: with scale 2, the font point (10, 100) becomes (20,
    // -200).
    int32_t sx(double x) const { return int32_t(std::lround(x * scale)); }
    int32_t sy(double y) const { return int32_t(std::lround(-y * scale)); }

    // Emits the cubic from p0 to p3 as quadratic curveTo edges, recursing on its halves; the start
    // point is not emitted, because the path already stands there.
    void cubic(Point p0, Point c1, Point c2, Point p3, int depth)
    {
        // Distance between the cubic and its midpoint quadratic, bounded by
        // sqrt(3)/36 of the third difference of the control points.
        const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
        const double dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
        // The error is scaled into em units, so the 4.0 limit below is in the movie font's units
        // whatever the face's units per em.
        const double error = std::sqrt(dx * dx + dy * dy) * 0.0481 * scale;
        // Depth 6 caps the split at 64 quadratics for one cubic, even when the error is still
        // above the limit.
        if (depth >= 6 || error <= 4.0) {
            // The quadratic's control point averages the two control points extended from each
            // end: for p0 (0,0), c1 (0,3), c2 (3,3) and p3 (3,0) it is (1.5, 4.5).
            const Point q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4, (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
            path->curveTo(sx(q.x), sy(q.y), sx(p3.x), sy(p3.y));
            return;
        }
        // This is a de Casteljau split at t = 0.5; m is the point halfway along the curve, and
        // both halves share it.
        const Point a = lerp(p0, c1, 0.5), b = lerp(c1, c2, 0.5), c = lerp(c2, p3, 0.5);
        const Point d = lerp(a, b, 0.5), e = lerp(b, c, 0.5), m = lerp(d, e, 0.5);
        cubic(p0, a, d, m, depth + 1);
        cubic(m, e, c, p3, depth + 1);
    }
};

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*>(data);
    // A new contour first closes the previous one, so every contour ends with an edge back to its
    // start.
    if (s->open)
        s->path->closeContour();
    s->path->moveTo(s->sx(x), s->sy(y));
    s->current = {x, y};
    s->open = true;
}

void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*>(data);
    s->path->lineTo(s->sx(x), s->sy(y));
    s->current = {x, y};
}

void quadraticTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*)
{
    auto* s = static_cast<OutlineSink*>(data);
    s->path->curveTo(s->sx(cx), s->sy(cy), s->sx(x), s->sy(y));
    s->current = {x, y};
}

void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
             float y, void*)
{
    auto* s = static_cast<OutlineSink*>(data);
    // current holds the last end point, because HarfBuzz passes only the new points and the cubic
    // needs its start.
    s->cubic(s->current, {c1x, c1y}, {c2x, c2y}, {x, y}, 0);
    s->current = {x, y};
}

void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*)
{
    auto* s = static_cast<OutlineSink*>(data);
    if (s->open)
        s->path->closeContour();
    s->open = false;
}

hb_draw_funcs_t* drawFuncs()
{
    // The table is built once on first use and made immutable, so every glyph drawn shares the
    // same callbacks; it is never destroyed.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadraticTo, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

} // namespace

struct DeviceFont::Face {
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    double scale = 1.0; // font units to the movie font's em

    // Loads the face at file.index. When the file cannot be read or has no such face, face and
    // font stay null and glyph reports every character as missing.
    explicit Face(const FontFace& file)
    {
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.toLocal8Bit().constData());
        if (!blob)
            return;
        if (file.index < hb_face_count(blob)) {
            face = hb_face_create(blob, file.index);
            font = hb_font_create(face);
            const unsigned upem = hb_face_get_upem(face);
            // With 2048 units per em, scale is kEm / 2048; a face reporting 0 units keeps scale 1
            // rather than dividing by zero.
            scale = upem ? double(kEm) / upem : 1.0;
        }
        hb_blob_destroy(blob);
    }
    ~Face()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            hb_face_destroy(face);
    }

    // Fills out with the glyph of c and returns true, or returns false when the font has none, so
    // the caller can try the other face.
    bool glyph(char32_t c, swf::Glyph& out) const
    {
        hb_codepoint_t id = 0;
        if (!font || !hb_font_get_nominal_glyph(font, c, &id))
            return false;
        out.code = c;
        out.advance = int16_t(std::lround(hb_font_get_glyph_h_advance(font, id) * scale));
        // Outlines use fill style 1 as fill0, with no second fill and no line.
        out.outline.setStyle(1, 0, 0);
        OutlineSink sink{&out.outline, scale};
        hb_font_get_glyph_shape(font, id, drawFuncs(), &sink);
        // Closes a last contour that the outline left open without a close call.
        if (sink.open)
            out.outline.closeContour();
        // A glyph with no outline, such as a space, keeps its default bounds and only advances.
        if (!out.outline.empty())
            out.bounds = out.outline.bounds();
        return true;
    }

    int16_t metric(hb_ot_metrics_tag_t tag) const
    {
        hb_position_t v = 0;
        hb_ot_metrics_get_position_with_fallback(font, tag, &v);
        return int16_t(std::lround(v * scale));
    }
};

// Goes through the wanted files in order of preference. For each file, the first search directory
// holding a readable copy decides, and at most one face of it is added: the first whose family
// matches, or face 0 when no family is asked for. If no face matches, the file adds nothing and
// later directories are not searched for it.
QList<FontFace> installedCjkFaces(const QStringList& searchPaths)
{
    QStringList dirs = searchPaths;
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/share/fonts/opentype/noto"),
                QStringLiteral("/usr/share/fonts/truetype/wqy")};
    // File name, then the family wanted in it (empty: the first face).
    const QList<std::pair<QString, QString>> wanted = {
        {QStringLiteral("NotoSansCJK-Regular.ttc"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("wqy-zenhei.ttc"), QString()},
        {QStringLiteral("wqy-microhei.ttc"), QString()},
    };
    QList<FontFace> found;
    for (const auto& [file, family] : wanted) {
        for (const QString& dir : dirs) {
            const QString path = dir + QLatin1Char('/') + file;
            if (!QFileInfo(path).isFile())
                continue;
            hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.toLocal8Bit().constData());
            if (!blob)
                continue;
            const unsigned count = hb_face_count(blob);
            for (unsigned i = 0; i < count; ++i) {
                hb_face_t* face = hb_face_create(blob, i);
                const bool match = family.isEmpty() || familyName(face) == family;
                hb_face_destroy(face);
                if (match) {
                    found.append({path, i});
                    break;
                }
            }
            hb_blob_destroy(blob);
            break;
        }
    }
    return found;
}

// Returns the copy in the first directory that has one; only the file's existence is checked, not
// whether it can be parsed.
std::optional<FontFace> installedLatinFace(const QStringList& searchPaths)
{
    QStringList dirs = searchPaths;
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/share/fonts/truetype/noto")};
    for (const QString& dir : dirs) {
        const QString path = dir + QStringLiteral("/NotoSans-Regular.ttf");
        if (QFileInfo(path).isFile())
            return FontFace{path, 0};
    }
    return std::nullopt;
}

// The ranges are inclusive: U+00E9 lies in the first one and is drawn by the player, while U+4EBA
// lies in none and needs the device font.
bool playerFontHas(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x0000, 0x024F}, {0x02B0, 0x02FF}, {0x0370, 0x04FF}, {0x2000, 0x22FF},
    };
    for (const auto& [from, to] : ranges) {
        if (c >= from && c <= to)
            return true;
    }
    return false;
}

bool needsDeviceFont(const std::set<char32_t>& characters)
{
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) { return !playerFontHas(c); });
}

// The CJK face is always kept, even when it is unreadable, so that isValid can report it. An
// unreadable Latin face is dropped, so hasLatinFace is true only for a face that loaded.
DeviceFont::DeviceFont(const FontFace& cjk, const std::optional<FontFace>& latin)
    : m_cjk(std::make_unique<Face>(cjk))
{
    if (latin) {
        m_latin = std::make_unique<Face>(*latin);
        if (!m_latin->font)
            m_latin.reset();
    }
}

DeviceFont::~DeviceFont() = default;

bool DeviceFont::isValid() const
{
    return m_cjk->font != nullptr;
}

bool DeviceFont::hasLatinFace() const
{
    return m_latin != nullptr;
}

QByteArray DeviceFont::fontMovie(const std::set<char32_t>& characters) const
{
    // Refuses to build a font without its fallback face, since glyph lookups outside the Latin
    // face would then find nothing.
    if (!isValid())
        throw zandrel::Error("cannot read the CJK font for device text");
    // Printable ASCII, 0x20 to 0x7E, is always included, so Latin text gets its glyphs even when
    // characters holds only CJK ones.
    std::set<char32_t> wanted = characters;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        wanted.insert(c);

    // Line metrics of the face that draws the Latin text, so that lines of
    // it sit as they do in the player's own font.
    const Face& lines = m_latin ? *m_latin : *m_cjk;
    swf::Font font;
    font.name = kName;
    font.ascent = lines.metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // The descender is negated because the metric reports a distance below the baseline as
    // negative, while descent is kept as a positive value.
    font.descent = int16_t(-lines.metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
    font.leading = lines.metric(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    for (char32_t c : wanted) {
        // Line breaks get no glyph either.
        if (c > 0xFFFF || c == '\n' || c == '\r')
            continue; // a movie font's codes are 16 bits
        swf::Glyph glyph;
        // The Latin face wins when it has the character and the CJK face covers the rest; a
        // character that neither face has is left out. The set iterates in ascending order, so
        // glyphs are added sorted by code.
        if ((m_latin && m_latin->glyph(c, glyph)) || m_cjk->glyph(c, glyph))
            font.glyphs.push_back(std::move(glyph));
    }

    // A one-frame movie with a 1 by 1 stage at 12 frames per second, whose only content is the
    // font definition.
    swf::MovieWriter writer(8, 1, 1, 12.0);
    writer.fileAttributes(0);
    writer.defineFont(font, swf::FontTag::DefineFont3);
    writer.showFrame();
    const std::vector<uint8_t> bytes = writer.finish(false);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace viewer
