#include "viewer/device_font.h"

#include "swf/field_reader.h"
#include "swf/movie.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <map>

namespace {

// The one font of a font movie: its name, line metrics and the advance of
// each character code, in the em square of DefineFont3 (20480).
struct MovieFont {
    QByteArray name;
    int ascent = 0, descent = 0;
    std::map<char16_t, int> advances;
};

MovieFont readFontMovie(const QByteArray& movie)
{
    MovieFont out;
    const swf::Movie file = swf::readMovie(movie);
    for (const swf::Tag& tag : file.tags) {
        if (tag.code != 75)
            continue;
        swf::FieldReader r(tag.body);
        r.skip(2);
        const quint8 flags = r.u8();
        r.skip(1);
        out.name = r.bytes(r.u8()).toByteArray();
        const int glyphs = r.u16();
        const qsizetype offsets = r.pos();
        const bool wideOffsets = flags & 0x08;
        r.skip(qsizetype(glyphs) * (wideOffsets ? 4 : 2));
        const qsizetype codeTable = offsets + (wideOffsets ? r.u32() : r.u16());
        swf::FieldReader codes(tag.body, codeTable);
        std::vector<char16_t> chars;
        for (int i = 0; i < glyphs; ++i)
            chars.push_back(codes.u16());
        out.ascent = codes.u16();
        out.descent = codes.u16();
        codes.skip(2);
        for (char16_t c : chars)
            out.advances[c] = qint16(codes.u16());
        EXPECT_TRUE(codes.ok());
    }
    return out;
}

// Advance of `c` in a face, as the merged font stores it.
int advanceIn(const viewer::FontFace& face, char32_t c)
{
    viewer::DeviceFont alone(face, std::nullopt);
    return readFontMovie(alone.fontMovie({c})).advances.at(char16_t(c));
}

TEST(DeviceFont, LatinFromNotoSansTheRestFromTheCjkFace)
{
    const QList<viewer::FontFace> cjk = viewer::installedCjkFaces();
    const std::optional<viewer::FontFace> latin = viewer::installedLatinFace();
    ASSERT_FALSE(cjk.isEmpty()) << "scripts/setup installs fonts-noto-cjk and fonts-wqy-zenhei";
    ASSERT_TRUE(latin) << "scripts/setup installs fonts-noto-core";

    viewer::DeviceFont merged(cjk.first(), latin);
    ASSERT_TRUE(merged.isValid());
    ASSERT_TRUE(merged.hasLatinFace());
    const MovieFont font = readFontMovie(merged.fontMovie({U'解', U'说', U'é'}));
    EXPECT_EQ(font.name, QByteArray(viewer::DeviceFont::kName));
    // The movie's characters and printable ASCII, nothing else.
    for (char16_t c : {u'解', u'说', u'é', u'A', u'z', u'0', u' ', u'~'})
        EXPECT_TRUE(font.advances.count(c)) << int(c);
    EXPECT_FALSE(font.advances.count(u'关'));
    EXPECT_EQ(font.advances.size(), 95u + 3u);

    // Each character from the face that should draw it: Latin widths differ
    // between the two faces, so a Latin glyph taken from the CJK face shows.
    ASSERT_NE(advanceIn(*latin, U'W'), advanceIn(cjk.first(), U'W'));
    for (char32_t c : {U'W', U'i', U'é'})
        EXPECT_EQ(font.advances.at(char16_t(c)), advanceIn(*latin, c)) << int(c);
    EXPECT_EQ(font.advances.at(u'解'), advanceIn(cjk.first(), U'解'));
    // Lines are laid out with the Latin face's metrics (Noto Sans: 1069 and
    // 293 of 1000).
    EXPECT_EQ(font.ascent, 21893);
    EXPECT_EQ(font.descent, 6001);

    // Without Noto Sans, the CJK face draws everything.
    viewer::DeviceFont cjkOnly(cjk.first(), std::nullopt);
    EXPECT_EQ(readFontMovie(cjkOnly.fontMovie({U'解'})).advances.at(u'W'), advanceIn(cjk.first(), U'W'));
}

TEST(DeviceFont, EveryInstalledCjkFaceDrawsChinese)
{
    const QList<viewer::FontFace> faces = viewer::installedCjkFaces();
    ASSERT_FALSE(faces.isEmpty());
    for (const viewer::FontFace& face : faces) {
        SCOPED_TRACE(face.path.toStdString());
        viewer::DeviceFont font(face, viewer::installedLatinFace());
        ASSERT_TRUE(font.isValid());
        const QByteArray movie = font.fontMovie({U'解', U'说', U'开'});
        // Outlines of three characters and ASCII: a few tens of kilobytes.
        EXPECT_LT(movie.size(), 200 * 1024);
        EXPECT_GT(readFontMovie(movie).advances.at(u'开'), 10000);
    }
}

} // namespace
