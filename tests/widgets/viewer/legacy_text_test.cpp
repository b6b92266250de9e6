// Flash 5 movies with text in a Windows code page: which ones are read as
// Chinese, and what the Flash 6 rewrite of those keeps.
#include "viewer/swf/legacy_text.h"
#include "viewer/swf/playable_movie.h"
#include "viewer/swf/swf_strings.h"

#include "swf/movie_writer.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include <iconv.h>

namespace {

QByteArray bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// UTF-8 text in a Windows code page, as a movie made there stores it.
QByteArray encoded(const char* codePage, const QByteArray& utf8)
{
    return QByteArray::fromStdString(testsupport::encoded(codePage, utf8.toStdString()));
}

QByteArray gbk(const char* utf8)
{
    return encoded("CP936", utf8);
}

QByteArray western(const char* utf8)
{
    return encoded("CP1252", utf8);
}

std::string str(const QByteArray& b)
{
    return b.toStdString();
}

// A Flash 5 movie: a text field in the device font `font` with `text`, and
// a frame script tracing `traced`. Strings are stored as given.
QByteArray flash5Movie(const QByteArray& font, const QByteArray& text, const QByteArray& traced)
{
    swf::MovieWriter writer(5, 400, 200, 12.0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::EditText field;
    field.fontId = writer.defineDeviceFont(str(font));
    field.bounds = {0, 6000, 0, 600};
    field.initialText = str(text);
    writer.placeObject(1, writer.defineEditText(field));
    swf::ActionBuilder frame;
    frame.push(str(traced)).trace();
    writer.doAction(frame);
    writer.showFrame();
    return bytes(writer.finish(false));
}

QList<QByteArray> stringsOf(const QByteArray& movie)
{
    const swf::Movie file = swf::readMovie(movie);
    QList<QByteArray> out;
    EXPECT_TRUE(viewer::visitStrings(file.tags, file.version, [&](QByteArrayView s) { out << s.toByteArray(); }));
    return out;
}

struct MovieCase {
    const char* name;
    QByteArray font, text, traced; // as stored in the movie
    viewer::LegacyText expected;
    QList<QByteArray> after; // UTF-8 strings of a rewritten movie
};

TEST(LegacyText, ChineseMoviesBecomeFlash6AndOthersStayByteForByte)
{
    const QList<MovieCase> cases = {
        {"GBK", gbk("宋体"), gbk("人民币 壹佰圆"), gbk("人民币"), viewer::LegacyText::Chinese,
         {"宋体", "人民币 壹佰圆", "人民币"}},
        {"Windows-1252", "Arial", western("Français"), western("Noël"), viewer::LegacyText::Western, {}},
        {"ASCII", "_sans", "Hello", "VPlaySound=", viewer::LegacyText::Ascii, {}},
        {"GBK beside ASCII", "_sans", gbk("人民币 100 Yuan"), "VPlaySound=", viewer::LegacyText::Chinese,
         {"_sans", "人民币 100 Yuan", "VPlaySound="}},
        // Both in one movie: not every non-ASCII byte pairs up, so the
        // movie keeps the player's western reading.
        {"GBK beside Windows-1252", "_sans", gbk("人民币"), western("Français"), viewer::LegacyText::Western, {}},
        // Pairs of accented letters do occur, but in GB2312's rarely used
        // second level only.
        {"Windows-1252 pairing up", "_sans", western("Määntig"), "x", viewer::LegacyText::Western, {}},
    };
    for (const MovieCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray movie = flash5Movie(c.font, c.text, c.traced);
        EXPECT_EQ(viewer::classifyLegacyText(swf::readMovie(movie)), c.expected);
        const viewer::PlayableMovie playable = viewer::playableMovie(movie);
        EXPECT_EQ(playable.legacyText, c.expected);
        if (c.expected != viewer::LegacyText::Chinese) {
            EXPECT_FALSE(playable.rewritten);
            EXPECT_EQ(playable.bytes, movie);
            continue;
        }
        ASSERT_TRUE(playable.rewritten);
        EXPECT_EQ(playable.info.version, 6);
        QList<QByteArray> strings = stringsOf(playable.bytes);
        strings.removeAll(QByteArray()); // the field's variable name
        EXPECT_EQ(strings, c.after);
        // The device-font subset is made from these characters.
        EXPECT_TRUE(playable.info.textCharacters.count(U'币'));
    }

    // Flash 6 and later store UTF-8: never looked at.
    swf::MovieWriter writer(6, 100, 100, 12.0);
    writer.doAction(swf::ActionBuilder().push(str(gbk("人民币"))).trace());
    writer.showFrame();
    const QByteArray flash6 = bytes(writer.finish(false));
    EXPECT_EQ(viewer::playableMovie(flash6).bytes, flash6);
}

TEST(LegacyText, TheRuleOnStrings)
{
    struct Case {
        QList<QByteArray> strings;
        viewer::LegacyText expected;
    };
    const QList<Case> cases = {
        {{}, viewer::LegacyText::Ascii},
        {{"plain", "text"}, viewer::LegacyText::Ascii},
        {{gbk("第五套人民币"), "x"}, viewer::LegacyText::Chinese},
        {{gbk("，：（）")}, viewer::LegacyText::Western},       // symbols only, no common character
        {{gbk("人民币，壹佰圆")}, viewer::LegacyText::Chinese}, // with full-width punctuation
        {{gbk("人民币").chopped(1)}, viewer::LegacyText::Western}, // a lead byte without its pair
        {{gbk("镕")}, viewer::LegacyText::Western},               // GBK beyond GB2312
        {{western("Français")}, viewer::LegacyText::Western},
        {{western("Größe")}, viewer::LegacyText::Western},         // F6 DF pairs up, second level
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::classifyLegacyText(c.strings), c.expected) << c.strings.value(0).toHex().toStdString();
}

QByteArray u16(quint16 v)
{
    QByteArray b;
    platform::appendLe16(b, v);
    return b;
}

QByteArray u32(quint32 v)
{
    QByteArray b;
    platform::appendLe32(b, v);
    return b;
}

// Layouts that differ between Flash 5 and 6: clip-event flags, font codes.
TEST(LegacyText, RewriteUsesTheLayoutOfFlash6)
{
    const QByteArray script = bytes(swf::ActionBuilder().push(str(gbk("人民币"))).trace().bytes());
    // PlaceObject2 with an enterFrame clip action: 16-bit event flags.
    const QByteArray place = QByteArray(1, char(0x80 | 0x02)) + u16(1) + u16(1) + u16(0) + u16(0x0002)
                             + u16(0x0002) + u32(quint32(script.size())) + script + u16(0);
    // DefineFont2 with one empty glyph whose code is the GBK pair of 人.
    const QByteArray name = gbk("宋体");
    const QByteArray font2 = u16(2) + QByteArray(1, 0x04) + QByteArray(1, 0) + QByteArray(1, char(name.size())) + name
                             + u16(1) + u16(4) + u16(6) + QByteArray("\x10\x00", 2) + u16(0xC8CB);
    // DefineFontInfo with one-byte codes.
    const QByteArray info = u16(2) + QByteArray(1, char(name.size())) + name + QByteArray(1, 0) + QByteArray("AB");

    swf::Movie movie = swf::readMovie(flash5Movie("_sans", gbk("人民币"), "x"));
    movie.tags.insert(0, {48, font2});
    movie.tags.insert(1, {13, info});
    movie.tags.append({26, place});
    const std::optional<swf::Movie> converted = viewer::chineseMovieAsFlash6(movie);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->version, 6);

    // Read back with Flash 6's layout.
    QList<QByteArray> strings;
    QList<quint16> codes;
    ASSERT_TRUE(viewer::visitStrings(
        converted->tags, 6, [&](QByteArrayView s) { strings << s.toByteArray(); }, [&](quint16 c) { codes << c; }));
    EXPECT_EQ(strings.count(QByteArray("人民币")), 2) << "field and clip script";
    EXPECT_EQ(strings.count(QByteArray("宋体")), 2);
    EXPECT_EQ(codes, (QList<quint16>{0x4EBA, 'A', 'B'}));
    const QByteArray& newPlace = converted->tags.last().body;
    EXPECT_EQ(newPlace.mid(7, 4), u32(0x0002)) << "event flags widened to 32 bits";
}

} // namespace
