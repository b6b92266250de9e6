// The movie writer's byte layout: bit fields, tag headers, branches and
// shape outlines, checked by reading the bytes back.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "swf/movie_writer.h"
#include "swf_reader.h"

using namespace swf;

TEST(MovieWriter, BitFieldsCountTheSignBit)
{
    struct Case {
        int32_t value;
        int bits;
    } cases[] = {{0, 1}, {1, 2}, {-1, 1}, {-2, 2}, {255, 9}, {-256, 9}, {11000, 15}, {65535, 17}};
    for (const Case& c : cases)
        EXPECT_EQ(BitWriter::signedBits(c.value), c.bits) << c.value;

    // The stage rectangle of a 550 x 400 movie starts with 0x78 (15 bits).
    BitWriter w;
    w.writeRect({0, 11000, 0, 8000});
    ASSERT_FALSE(w.bytes().empty());
    EXPECT_EQ(w.bytes()[0], 0x78);
    swftest::BitReader r(w.bytes());
    const int n = int(r.bits(5));
    EXPECT_EQ(r.sbits(n), 0);
    EXPECT_EQ(r.sbits(n), 11000);
    EXPECT_EQ(r.sbits(n), 0);
    EXPECT_EQ(r.sbits(n), 8000);
}

// Every width from 1 to 32 bits, starting at every bit offset of a byte,
// reads back through the test reader (which reads a bit at a time).
TEST(MovieWriter, FieldsOfEveryWidthReadBackAtEveryBitOffset)
{
    BitWriter w;
    std::vector<std::pair<uint32_t, int>> written;
    uint32_t seed = 12345;
    for (int offset = 0; offset < 8; ++offset) {
        for (int width = 1; width <= 32; ++width) {
            seed = seed * 1103515245u + 12345u;
            // High bits beyond the width must not leak into the field.
            const uint32_t value = seed ^ (seed << 7);
            w.writeBits(value, width);
            written.emplace_back(width == 32 ? value : value & ((1u << width) - 1), width);
        }
        w.writeBits(0, offset + 1); // moves the next round's start along
        written.emplace_back(0, offset + 1);
    }
    swftest::BitReader r(w.bytes());
    for (const auto& [value, width] : written)
        ASSERT_EQ(r.bits(width), value) << width;
}

TEST(MovieWriter, MovieHeaderAndTagWalk)
{
    for (bool compress : {false, true}) {
        swf::MovieWriter writer(8, 550, 400, 12.0);
        writer.fileAttributes(0);
        writer.setBackgroundColor(0x102030);
        const std::vector<uint8_t> shortBody(62, 7), longBody(63, 7);
        writer.tag(200, shortBody);
        writer.tag(201, longBody);
        writer.showFrame();
        writer.showFrame();
        const auto file = writer.finish(compress);

        const swftest::Movie m = swftest::readMovie(file);
        EXPECT_EQ(m.signature, compress ? 'C' : 'F');
        EXPECT_EQ(m.version, 8);
        EXPECT_EQ(m.declaredLength, m.actualLength);
        if (!compress) {
            EXPECT_EQ(m.declaredLength, file.size());
        }
        EXPECT_EQ(m.stageWidth, 11000);
        EXPECT_EQ(m.stageHeight, 8000);
        EXPECT_EQ(m.frameRate, 0x0C00);
        EXPECT_EQ(m.frameCount, 2);
        EXPECT_TRUE(m.endsWithEndTag);
        std::vector<uint16_t> codes;
        for (const auto& t : m.tags)
            codes.push_back(t.code);
        EXPECT_EQ(codes, (std::vector<uint16_t>{69, 9, 200, 201, 1, 1, 0}));
        EXPECT_EQ(m.tags[2].body, shortBody);
        EXPECT_EQ(m.tags[3].body, longBody);
    }
    // The long header is used from 63 bytes on: UI16 with 0x3F, then UI32.
    swf::MovieWriter writer(6, 10, 10, 1.0);
    writer.tag(5, std::vector<uint8_t>(63, 0));
    const auto file = writer.finish(false);
    const size_t tagStart = file.size() - 2 /*End*/ - 63 - 6;
    EXPECT_EQ(file[tagStart], uint8_t((5 << 6) | 0x3F));
    EXPECT_EQ(file[tagStart + 2], 63);
}

TEST(MovieWriter, BranchOffsetsCountFromTheEndOfTheBranch)
{
    ActionBuilder a;
    const auto skip = a.newLabel();
    a.pushBool(true).ifTrue(skip).push("x").trace().bind(skip).stop();
    const auto code = a.bytes();
    // Push true (5 bytes), If (5 bytes), Push "x" (6 bytes), Trace (1), Stop (1), end (1).
    ASSERT_EQ(code.size(), 19u);
    EXPECT_EQ(code[5], 0x9D);
    EXPECT_EQ(code[8] | (code[9] << 8), 7); // over the push and the trace
    EXPECT_EQ(code[17], 0x07);
    EXPECT_EQ(code.back(), 0x00);

    ActionBuilder unbound;
    unbound.jump(unbound.newLabel());
    EXPECT_THROW(unbound.bytes(), zandrel::Error);
}

TEST(MovieWriter, ShapeOutlinesCloseWhereTheyStart)
{
    Shape s;
    s.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    s.fills.push_back(FillStyle::linearGradient({0, 2000, 0, 1000}, {{0, {}}, {255, {255, 255, 255, 255}}}));
    s.lines.push_back({40, {0, 0, 0, 255}});
    s.path.setStyle(0, 1, 1);
    s.path.roundedRect({100, 3000, 200, 1800}, 160);
    s.path.setStyle(0, 2, 0);
    s.path.circle(-500, 700, 400);
    s.path.setStyle(0, 0, 1);
    s.path.moveTo(0, 0);
    s.path.lineTo(0, 30000); // vertical
    s.path.lineTo(-60000, 30000); // horizontal, 17 bits
    s.path.closeContour();

    swf::MovieWriter writer(8, 100, 100, 12);
    writer.placeObject(1, writer.defineShape(s));
    const auto m = swftest::readMovie(writer.finish(false));
    ASSERT_EQ(m.tags[0].code, 32);
    const auto contours = swftest::readShapeContours(m.tags[0]);
    ASSERT_EQ(contours.size(), 3u);
    const int expectedEdges[] = {8, 8, 3};
    for (size_t i = 0; i < contours.size(); ++i) {
        EXPECT_EQ(contours[i].endX, contours[i].startX) << i;
        EXPECT_EQ(contours[i].endY, contours[i].startY) << i;
        EXPECT_EQ(contours[i].edges, expectedEdges[i]) << i;
    }
    EXPECT_EQ(contours[1].startX, -100);
    EXPECT_EQ(contours[1].startY, 700);
}
