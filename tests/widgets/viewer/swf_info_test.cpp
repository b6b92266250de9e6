/*
 * Builds movies with MovieWriter and reads them back with readSwfInfo. The checks cover stage
 * size, frame rate, frame count, first background colour, script generation and the characters of
 * Flash 6 and later strings. A bad signature or a body that cannot be decompressed throws
 * zandrel::Error, while a body cut short only clears bodyRead. The level-zero host takes its stage
 * from an SwfInfo but writes no background colour.
 */
#include "viewer/swf/level_zero_host.h"
#include "viewer/swf/swf_info.h"

#include "platform/error.h"
#include "swf/movie_writer.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

struct MovieCase {
    const char* name;
    int version;
    bool compress;
    // With ~0u, no FileAttributes tag is written at all.
    uint32_t attributes; // FileAttributes flags, or ~0u for none
    bool actionScript3;
};

class SwfInfoTest : public ::testing::TestWithParam<MovieCase> {};

TEST_P(SwfInfoTest, ReadsStageBackgroundAndScriptGeneration)
{
    const MovieCase& c = GetParam();
    swf::MovieWriter writer(c.version, 640, 480, 24.0);
    if (c.attributes != ~0u)
        writer.fileAttributes(c.attributes);
    writer.setBackgroundColor(0x336699);
    writer.setBackgroundColor(0x000000); // only the first one counts
    writer.showFrame();
    writer.showFrame();
    const viewer::SwfInfo info = viewer::readSwfInfo(bytes(writer.finish(c.compress)));
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.compressed, c.compress);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_DOUBLE_EQ(info.frameRate, 24.0);
    EXPECT_EQ(info.frameCount, 2);
    EXPECT_EQ(info.backgroundRgb, 0x336699u);
    EXPECT_EQ(info.actionScript3, c.actionScript3);
    EXPECT_TRUE(info.bodyRead);
    // In all three cases, firstGenerationScript is the opposite of actionScript3.
    EXPECT_EQ(info.firstGenerationScript(), !c.actionScript3);
}

// The name lambda gives each instance its case name; only the case with attribute flag 0x08
// expects actionScript3.
INSTANTIATE_TEST_SUITE_P(Movies, SwfInfoTest,
                         ::testing::Values(MovieCase{"Flash6", 6, false, ~0u, false},
                                           MovieCase{"Flash8Compressed", 8, true, 0, false},
                                           MovieCase{"Flash9Avm2", 9, true, 0x08, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SwfInfo, CollectsTheCharactersOfTextFieldsAndScripts)
{
    swf::MovieWriter writer(8, 550, 400, 12.0);
    swf::EditText field;
    field.fontId = writer.defineDeviceFont("宋体");
    field.bounds = {0, 4000, 0, 400};
    field.initialText = "解说";
    writer.placeObject(1, writer.defineEditText(field));
    swf::ActionBuilder script;
    script.assign("status", "开关");
    writer.doAction(script);
    writer.showFrame();
    const QByteArray movie = bytes(writer.finish(true));

    const viewer::SwfInfo info = viewer::readSwfInfo(movie);
    // 解说 comes from the field's text, 开关 from the assigned value, and s and t from the variable
    // name "status".
    for (char32_t c : {U'解', U'说', U'开', U'关', U's', U't'})
        EXPECT_TRUE(info.textCharacters.count(c)) << unsigned(c);

    // Before Flash 6 strings were in the author's code page, not UTF-8.
    QByteArray flash5 = viewer::blankMovie();
    // Byte 3 of the header is the version; marking the movie as Flash 5 makes its strings ignored,
    // so no characters are collected.
    flash5[3] = 5;
    EXPECT_TRUE(viewer::readSwfInfo(flash5).textCharacters.empty());
}

TEST(SwfInfo, RejectsWhatIsNotAMovie)
{
    // Rejected inputs: an empty array, a GIF header, an FWS header with nothing after it, and a
    // CWS header followed by bytes that do not decompress.
    const QByteArray compressedGarbage = QByteArray("CWS\x08\x20\x00\x00\x00", 8) + QByteArray(24, 'x');
    for (const QByteArray& input : {QByteArray(), QByteArray("GIF89a\x01\x00\x01\x00", 10),
                                    QByteArray("FWS\x08\x08\x00\x00\x00", 8), compressedGarbage})
        EXPECT_THROW(viewer::readSwfInfo(input), zandrel::Error) << input.toHex().toStdString();
}

TEST(SwfInfo, ToleratesABodyCutShort)
{
    QByteArray movie = viewer::blankMovie(300, 200, 0x123456);
    // Dropping the last four bytes cuts the tags short, but the header still yields the stage
    // size.
    movie.chop(4);
    const viewer::SwfInfo info = viewer::readSwfInfo(movie);
    EXPECT_EQ(info.width, 300);
    EXPECT_FALSE(info.bodyRead);
}

TEST(LevelZeroHost, TakesTheStageButNotTheBackgroundOfItsMovie)
{
    viewer::SwfInfo movie;
    movie.width = 800;
    movie.height = 600;
    movie.frameRate = 15.5;
    movie.backgroundRgb = 0xFFEEDD;
    const QByteArray host = viewer::levelZeroHost(movie, QStringLiteral("zandrel://viewer/movie/7.swf"));
    const swf::Movie file = swf::readMovie(host);
    EXPECT_TRUE(file.bodyRead);
    EXPECT_EQ(file.version, 8);
    const viewer::SwfInfo info = viewer::readSwfInfo(file);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_FALSE(info.actionScript3);
    // The first colour set wins in the player: the movie's must be first.
    for (const swf::Tag& tag : file.tags)
        EXPECT_NE(tag.code, 9);
    EXPECT_TRUE(host.contains("zandrel://viewer/movie/7.swf"));
    // The host embeds the movie's URL and a setVar action.
    EXPECT_TRUE(host.contains("setVar"));
}

} // namespace
