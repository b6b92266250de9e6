#include "media/temp_name.h"

#include <gtest/gtest.h>

using namespace zandrel::media;

TEST(TempName, FirstTenDrawsOfEveryRun)
{
    RandomState random;
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 10; ++i)
        draws.push_back(random.draw(10));
    EXPECT_EQ(draws, (std::vector<std::uint32_t>{0, 0, 8, 2, 2, 6, 3, 1, 3, 4}));
}

TEST(TempName, NamesAndDraws)
{
    const struct {
        std::int32_t refNo;
        std::string prefix; // what follows the three drawn digits, before the closing drawn digits
        std::size_t closingDigits;
    } cases[] = {
        {1, "11", 27},
        {1234567890, "12345678901234567890", 9},
        {-7, "-7-7", 25},
        {-2147483647 - 1, "-2147483648-2147483648", 7},
    };
    for (const auto& c : cases) {
        RandomState random;
        const std::string name = MakeTempFileName(c.refNo, random);
        ASSERT_EQ(name.size(), 36u) << name;
        EXPECT_EQ(name.substr(32), ".TMP");
        EXPECT_EQ(name.substr(3, c.prefix.size()), c.prefix) << name;
        EXPECT_EQ(3 + c.prefix.size() + c.closingDigits, 32u);
        for (std::size_t i : {0u, 1u, 2u})
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[i])));
        for (std::size_t i = 3 + c.prefix.size(); i < 32; ++i)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[i]))) << name;

        // Every call takes 34 draws, also those whose digits are cut off.
        RandomState counted;
        for (int i = 0; i < 34; ++i)
            counted.draw(10);
        EXPECT_EQ(random.S, counted.S);
    }
}

TEST(TempName, FirstNameForRefNoOne)
{
    RandomState random;
    EXPECT_EQ(MakeTempFileName(1, random), "00811226313404080293736873134282.TMP");
}

TEST(TempName, EachNameAdvancesTheGenerator)
{
    RandomState random;
    const std::string first = MakeTempFileName(1, random);
    const std::string second = MakeTempFileName(1, random);
    EXPECT_EQ(first, "00811226313404080293736873134282.TMP");
    EXPECT_NE(first, second);
}
