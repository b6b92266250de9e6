/*
 * Checks DescrambleByte with a key of 4 against hand-written pairs, and checks that ScrambleByte
 * undoes it for all 256 byte values. It also checks DescrambleByte against the bit rule spelled
 * out in the second test. The last test checks that DescrambleBuffer reads its second argument as
 * an inclusive last index.
 */
#include "media/descramble.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zandrel::media;

TEST(Descramble, KnownBytes)
{
    const struct {
        std::uint8_t stored, plain;
    } cases[] = {
        {0x08, 0x01}, {0x01, 0x10}, {0x0E, 0x61}, {0x16, 0x62}, {0x1E, 0x63},
        {0x00, 0x00}, {0x7F, 0x7F}, {0x80, 0x80}, {0xFF, 0xFF},
    };
    // Each pair is checked both ways. Under the bit rule the low seven bits only move among
    // themselves and bit 7 stays, so 0x00, 0x7F, 0x80 and 0xFF map to themselves.
    for (const auto& c : cases) {
        EXPECT_EQ(DescrambleByte(c.stored, 4), c.plain) << int(c.stored);
        EXPECT_EQ(ScrambleByte(c.plain), c.stored) << int(c.plain);
    }
}

TEST(Descramble, ScrambleIsTheInverseForEveryByte)
{
    for (int p = 0; p < 256; ++p) {
        const auto b = static_cast<std::uint8_t>(p);
        EXPECT_EQ(DescrambleByte(ScrambleByte(b), 4), b);
        // The formula with k = 4 is the bit table: stored bit i goes to plain bit (i + 4) mod 7, bit 7 stays.
        std::uint8_t expected = b & 0x80;
        for (int i = 0; i < 7; ++i)
            if (b & (1 << i))
                expected |= std::uint8_t(1 << ((i + 4) % 7));
        EXPECT_EQ(DescrambleByte(b, 4), expected) << p;
    }
}

TEST(Descramble, BufferCoversIndicesThroughLastIndex)
{
    std::vector<std::uint8_t> bytes{0x0E, 0x16, 0x1E, 0x0E};
    // A last index of -1 covers no byte. A last index of 2 covers indices 0 to 2, so the fourth
    // byte stays as stored.
    DescrambleBuffer(bytes.data(), -1);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0E, 0x16, 0x1E, 0x0E}));
    DescrambleBuffer(bytes.data(), 2);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x61, 0x62, 0x63, 0x0E}));
}
