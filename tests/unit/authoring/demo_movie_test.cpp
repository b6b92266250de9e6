// Demo movies: well-formed files carrying the caption's glyphs, the fields
// bound to VPlaySound and the status, the frame script and the narration.
#include <gtest/gtest.h>

#include "authoring/demo_movie.h"
#include "authoring/speech.h"
#include "platform/error.h"
#include "swf_reader.h"

#include <algorithm>
#include <set>

using namespace authoring;

namespace {

std::vector<const swftest::Tag*> tagsWithCode(const swftest::Movie& m, uint16_t code)
{
    std::vector<const swftest::Tag*> out;
    for (const auto& t : m.tags) {
        if (t.code == code)
            out.push_back(&t);
    }
    return out;
}

bool contains(const std::vector<uint8_t>& haystack, const std::string& needle)
{
    const std::vector<uint8_t> bytes(needle.begin(), needle.end());
    return std::search(haystack.begin(), haystack.end(), bytes.begin(), bytes.end()) != haystack.end();
}

} // namespace

// Each case builds a movie from one note and reads it back with swftest::readMovie, so every check
// below sees the parsed file rather than the bytes makeDemoMovie returned.
TEST(DemoMovie, WellFormedWithGlyphsFieldsAndScript)
{
    // Each case pairs a note with the compress option; the third note has an empty denomination,
    // so its glyph check covers only the caption and the literal "-01".
    struct Case {
        DemoNote note;
        bool compress;
    } cases[] = {
        {{"中国人民银行 1980年版 壹佰圆", "100", 0x2F6B4F, 0xD9B44A, {}}, true},
        {{"美国联邦储备券 2009年 五十美元", "$50", 0x1E3A5F, 0xC0C0C0, {}}, false},
        {{"欧元 第二系列 伍欧元", "", 0x888888, 0x3366AA, {}}, false}, // no denomination drawn
    };
    MovieOptions options;
    // Narration is off so no speech synthesizer is needed and no code-14 tags are produced, which
    // the last check of each case relies on.
    options.narration = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.caption);
        options.compress = c.compress;
        const auto file = makeDemoMovie(c.note, options);
        const swftest::Movie m = swftest::readMovie(file);
        // The first signature byte tells the two encodings apart. declaredLength must match the
        // decoded length in both, but only an uncompressed file also equals its size on disk.
        EXPECT_EQ(m.signature, c.compress ? 'C' : 'F');
        EXPECT_EQ(m.declaredLength, m.actualLength);
        if (!c.compress) {
            EXPECT_EQ(m.declaredLength, file.size());
        }
        EXPECT_TRUE(m.endsWithEndTag);
        // Each code-1 tag counts as one frame, so the header's frameCount must equal the number of
        // them.
        EXPECT_EQ(m.frameCount, tagsWithCode(m, 1).size());

        // Every caption and denomination character has an outline.
        const auto fonts = tagsWithCode(m, 75);
        // ASSERT_* returns from the whole test, so a failure here skips the remaining cases, not
        // just this one.
        ASSERT_EQ(fonts.size(), 1u);
        const swftest::FontInfo font = swftest::readFont(*fonts[0]);
        const std::set<char32_t> have(font.codes.begin(), font.codes.end());
        EXPECT_TRUE(std::is_sorted(font.codes.begin(), font.codes.end()));
        // Besides the caption and denomination, the embedded font must also hold '-', '0' and '1',
        // which the literal "-01" adds to the checked text.
        for (char32_t ch : decodeUtf8(c.note.caption + c.note.denomination + "-01"))
            EXPECT_TRUE(have.count(ch)) << "U+" << std::hex << uint32_t(ch);
        // Every glyph, the space included, needs a positive advance. Only the space may have no
        // contours, and every other contour must end at its start point, so each outline is
        // closed.
        for (size_t i = 0; i < font.codes.size(); ++i) {
            EXPECT_GT(font.advances[i], 0);
            if (font.codes[i] == U' ')
                continue;
            EXPECT_FALSE(font.glyphContours[i].empty()) << "U+" << std::hex << uint32_t(font.codes[i]);
            for (const auto& contour : font.glyphContours[i]) {
                EXPECT_EQ(contour.endX, contour.startX);
                EXPECT_EQ(contour.endY, contour.startY);
            }
        }

        // The caption and the VPlaySound field use the embedded glyphs; the
        // status field uses the device font named _sans.
        std::map<std::string, swftest::EditTextInfo> byVariable;
        std::vector<std::string> texts;
        // Edit-text tags (code 37) are indexed by their bound variable, a later tag with the same
        // variable replacing an earlier one. Their initial texts are also kept in order, so the
        // caption can be found as plain text.
        for (const auto* t : tagsWithCode(m, 37)) {
            const auto e = swftest::readEditText(*t);
            byVariable[e.variable] = e;
            texts.push_back(e.initialText);
        }
        ASSERT_TRUE(byVariable.count("VPlaySound"));
        EXPECT_TRUE(byVariable["VPlaySound"].useOutlines);
        EXPECT_EQ(byVariable["VPlaySound"].fontId, font.id);
        EXPECT_EQ(byVariable["VPlaySound"].initialText, "");
        ASSERT_TRUE(byVariable.count(kStatusVariable));
        EXPECT_FALSE(byVariable[kStatusVariable].useOutlines);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.note.caption), texts.end());
        // Exactly one code-48 tag is expected. It carries the name but no character codes, and the
        // status field must point at its id rather than at the embedded font's.
        const auto deviceFonts = tagsWithCode(m, 48);
        ASSERT_EQ(deviceFonts.size(), 1u);
        const auto device = swftest::readFont(*deviceFonts[0]);
        EXPECT_EQ(device.name, "_sans");
        EXPECT_TRUE(device.codes.empty());
        EXPECT_EQ(byVariable[kStatusVariable].fontId, device.id);

        // The frame script reports the value and names all three states.
        const auto actions = tagsWithCode(m, 12);
        ASSERT_FALSE(actions.empty());
        const auto& first = actions[0]->body;
        for (const std::string s : {"VPlaySound=", kStatusFemale, kStatusMale, kStatusOff})
            EXPECT_TRUE(contains(first, s)) << s;
        EXPECT_NE(std::find(first.begin(), first.end(), 0x26), first.end()); // Trace
        EXPECT_TRUE(tagsWithCode(m, 14).empty()); // narration turned off
    }
}

// The test skips rather than fails when demoNarrationAvailable reports no synthesizer, so it runs
// only where espeak-ng can be started.
TEST(DemoMovie, NarrationInBothVoicesWhenEspeakIsThere)
{
    MovieOptions options;
    if (!demoNarrationAvailable(options))
        GTEST_SKIP() << "espeak-ng is not installed";
    const DemoNote note{"中国人民银行 壹圆", "1", 0x7A4B2A, 0xE0C080, {}};
    const auto m = swftest::readMovie(makeDemoMovie(note, options));
    EXPECT_TRUE(m.endsWithEndTag);
    const auto sounds = tagsWithCode(m, 14);
    ASSERT_EQ(sounds.size(), 2u);
    for (const auto* s : sounds) {
        // The leading 16-bit value is read and dropped before the format bits. The size check then
        // follows: 2 bytes of that value, 1 byte of format bits and 4 of sample count make 7, plus
        // 2 bytes per mono 16-bit sample. For example, 11025 samples give 7 + 22050 = 22057 bytes.
        swftest::BitReader r(s->body);
        r.u16();
        EXPECT_EQ(r.bits(4), 3u); // uncompressed little-endian
        EXPECT_EQ(r.bits(2), 1u); // 11 kHz
        EXPECT_EQ(r.bits(1), 1u); // 16-bit
        EXPECT_EQ(r.bits(1), 0u); // mono
        const uint32_t samples = r.u32();
        // Integer division makes the bound 5512, so at least 5513 samples are required.
        EXPECT_GT(samples, 11025u / 2); // at least half a second of speech
        EXPECT_EQ(s->body.size(), 7 + 2 * size_t(samples));
    }
    EXPECT_NE(sounds[0]->body, sounds[1]->body); // two different voices
    // A single code-56 tag must name both sounds, and the first frame script must call attachSound
    // to use them.
    const auto exports = tagsWithCode(m, 56);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_TRUE(contains(exports[0]->body, kFemaleSoundName));
    EXPECT_TRUE(contains(exports[0]->body, kMaleSoundName));
    EXPECT_TRUE(contains(tagsWithCode(m, 12)[0]->body, "attachSound"));
}

TEST(DemoMovie, MissingSynthesizerMeansNoSound)
{
    MovieOptions options;
    // A speechProgram path that does not exist makes narration unavailable. makeDemoMovie must
    // still produce a complete movie, only without sound or code-56 tags.
    options.speechProgram = "/nonexistent/espeak-ng";
    EXPECT_FALSE(demoNarrationAvailable(options));
    const auto m = swftest::readMovie(makeDemoMovie({"人民币 伍角", "5", 0x445566, 0xAABBCC, {}}, options));
    EXPECT_TRUE(tagsWithCode(m, 14).empty());
    EXPECT_TRUE(tagsWithCode(m, 56).empty());
    EXPECT_TRUE(m.endsWithEndTag);
}

TEST(DemoMovie, ErrorsNameWhatIsWrong)
{
    MovieOptions options;
    options.narration = false;
    // An empty caption is refused with zandrel::Error even with narration off.
    EXPECT_THROW(makeDemoMovie({"", "1", 0, 0, {}}, options), zandrel::Error);

    // A font that lacks a character is named in the message.
    const auto font = findFontCovering("人民币");
    // This is an ASSERT, not a skip, so the test fails on a machine without a font covering the
    // caption.
    ASSERT_TRUE(font) << "no Chinese font installed (scripts/setup installs fonts-noto-cjk)";
    try {
        // loadFontGlyphs is asked for a character the found font lacks and must throw. The message
        // must contain the font file's path, so the user knows which font is short.
        loadFontGlyphs(*font, "人\U000F0000", swf::FontTag::DefineFont3, "x");
        FAIL() << "expected an error";
    } catch (const zandrel::Error& e) {
        EXPECT_NE(std::string(e.what()).find(font->path), std::string::npos) << e.what();
    }
    EXPECT_THROW(makeDemoMovie({"私用\U000F0000", "1", 0, 0, {}}, options), zandrel::Error);
}
