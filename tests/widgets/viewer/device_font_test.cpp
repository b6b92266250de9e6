#include "viewer/device_font.h"

#include <QFileInfo>
#include <QRawFont>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// An sfnt holding only a name table with these (platform, language, text)
// full-name records, plus one family record in front.
QByteArray fontWithNames(const QList<std::tuple<quint16, quint16, QString>>& fullNames)
{
    QByteArray strings;
    QByteArray records;
    auto put16 = [](QByteArray& out, quint16 v) {
        out.append(char(v >> 8)).append(char(v));
    };
    auto record = [&](quint16 platform, quint16 language, quint16 nameId, const QString& text) {
        QByteArray encoded;
        for (QChar c : text)
            put16(encoded, platform == 1 ? c.unicode() & 0xFF : c.unicode());
        if (platform == 1) { // Mac Roman: one byte per character
            encoded.clear();
            encoded = text.toLatin1();
        }
        put16(records, platform);
        put16(records, platform == 1 ? 0 : 1);
        put16(records, language);
        put16(records, nameId);
        put16(records, quint16(encoded.size()));
        put16(records, quint16(strings.size()));
        strings += encoded;
    };
    record(3, 0x409, 1, QStringLiteral("Family"));
    for (const auto& [platform, language, text] : fullNames)
        record(platform, language, 4, text);
    QByteArray table;
    put16(table, 0);
    put16(table, quint16(fullNames.size() + 1));
    put16(table, quint16(6 + records.size()));
    table += records + strings;

    QByteArray font;
    put16(font, 0x0001);
    put16(font, 0x0000);
    put16(font, 1); // one table
    put16(font, 16);
    put16(font, 0);
    put16(font, 0);
    font += "name";
    font += QByteArray(4, '\0'); // checksum, not read
    QByteArray where(8, '\0');
    qToBigEndian<quint32>(12 + 16, where.data());
    qToBigEndian<quint32>(quint32(table.size()), where.data() + 4);
    return font + where + table;
}

TEST(RegisteredFontName, IsTheFirstUnicodeOrWindowsFullName)
{
    struct Case {
        QList<std::tuple<quint16, quint16, QString>> names;
        QString expected;
    };
    const QList<Case> cases = {
        {{{3, 0x409, QStringLiteral("Noto Sans CJK SC")}}, QStringLiteral("Noto Sans CJK SC")},
        // Mac records are skipped, even when they come first.
        {{{1, 0, QStringLiteral("Mac Name")}, {3, 0x404, QStringLiteral("文泉驛微米黑")},
          {3, 0x409, QStringLiteral("WenQuanYi Micro Hei")}},
         QStringLiteral("文泉驛微米黑")},
        {{{0, 0, QStringLiteral("Unicode Name")}, {3, 0x409, QStringLiteral("Windows Name")}},
         QStringLiteral("Unicode Name")},
        {{{1, 0, QStringLiteral("Only Mac")}}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::registeredFontName(fontWithNames(c.names)), c.expected);
    EXPECT_EQ(viewer::registeredFontName(QByteArray("not a font")), QString());
}

TEST(DeviceFont, SubsetHoldsJustTheMovieCharactersAndLatin)
{
    const QList<viewer::FontFace> faces = viewer::installedCjkFaces();
    ASSERT_FALSE(faces.isEmpty()) << "scripts/setup installs fonts-noto-cjk and fonts-wqy-zenhei";
    for (const viewer::FontFace& face : faces) {
        SCOPED_TRACE(face.path.toStdString());
        viewer::DeviceFont font(face);
        ASSERT_TRUE(font.isValid());
        const QByteArray subset = font.subset({U'解', U'说', U'开'});
        EXPECT_LT(subset.size(), QFileInfo(face.path).size() / 20);

        const QRawFont raw(subset, 16);
        ASSERT_TRUE(raw.isValid());
        for (char16_t c : {u'解', u'说', u'开', u'A', u'z', u'0'})
            EXPECT_TRUE(raw.supportsCharacter(QChar(c))) << int(c);
        EXPECT_FALSE(raw.supportsCharacter(QChar(u'关')));
        EXPECT_FALSE(viewer::registeredFontName(subset).isEmpty());
    }
    EXPECT_EQ(viewer::registeredFontName(viewer::DeviceFont(faces.first()).subset({})),
              QStringLiteral("Noto Sans CJK SC"));
}

} // namespace
