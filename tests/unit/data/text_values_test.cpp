// Reading values, the key/caption list and class keys.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "data/catalog_queries.h"
#include "data/key_caption_list.h"
#include "data/text_values.h"
#include "platform/error.h"

using namespace zandrel;
using datatest::errorOf;
using datatest::linesOf;

TEST(TrimText, RemovesCodesUpTo32AtBothEndsOnly)
{
    EXPECT_EQ(TrimText(" \t\r\n x y \x01\x1f"), "x y");
    EXPECT_EQ(TrimText(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText(""), "");
    // UTF-8 bytes are never taken for blanks.
    EXPECT_EQ(TrimText(" 人民币\xc2\xa0"), "人民币\xc2\xa0");
}

TEST(StrToInt, ReadsStrictDecimal32BitIntegers)
{
    const struct {
        const char* text;
        std::int32_t value;
    } good[] = {{"5", 5}, {"-1", -1}, {"+7", 7}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.value);
    }
    for (const char* bad : {"", "-", "+", "2147483648", "-2147483649", "99999999999999999999", "5a", " 5", "5 ",
                            "0x10", "$10", "--1", "+-1", "7#1", "1.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { StrToInt(bad); }), "'" + std::string(bad) + "' is not a valid integer value");
    }
}

TEST(KeyCaptionList, SetByNameAppendsReplacesInPlaceAndDeletes)
{
    KeyCaptionList list;
    list.setValue("5", "人民币");
    list.setValue("7", "美元");
    list.setValue("ab", "x");
    EXPECT_EQ(linesOf(list), "5=人民币|7=美元|ab=x");

    list.setValue("AB", "y"); // letter case ignored, replaced in place, name as given
    EXPECT_EQ(linesOf(list), "5=人民币|7=美元|AB=y");

    list.setValue("9", ""); // empty value and no line: nothing happens
    EXPECT_EQ(linesOf(list), "5=人民币|7=美元|AB=y");

    list.setValue("5", ""); // empty value deletes the line
    EXPECT_EQ(linesOf(list), "7=美元|AB=y");
    EXPECT_EQ(list.value("ab"), "y");
    EXPECT_EQ(list.value("5"), "");
    EXPECT_FALSE(list.contains("5"));

    list.setValue("5", "again"); // appended at the end now
    EXPECT_EQ(linesOf(list), "7=美元|AB=y|5=again");
    EXPECT_EQ(list.value("7"), "美元");
}

TEST(KeyCaptionList, OnlyTheFirstEqualsSignSeparatesNameAndValue)
{
    KeyCaptionList list;
    list.setValue("a=b", "c"); // stored as the line "a=b=c": its name is "a"
    list.setValue("a=b", "d"); // no line is called "a=b", so it is appended again
    EXPECT_EQ(linesOf(list), "a=b=c|a=b=d");
    EXPECT_EQ(list[0].name, "a");
    EXPECT_EQ(list.value("a"), "b=c"); // the first line called "a"
    list.setValue("a", "");
    EXPECT_EQ(linesOf(list), "a=b=d");
    list.setValue("k", "x=y");
    EXPECT_EQ(list.value("k"), "x=y");
}

TEST(ParseClassKey, SetsThePresentLevelsOnly)
{
    const struct {
        const char* key;
        std::int32_t c[4];
        const char* error; // nullptr: none
    } cases[] = {
        {"5", {5, -1, -1, -1}, nullptr},
        {"5#12", {5, 12, -1, -1}, nullptr},
        {"5#12#3", {5, 12, 3, -1}, nullptr},
        {"5#12#3#7", {5, 12, 3, 7}, nullptr},
        {"5#", {5, -1, -1, -1}, nullptr},
        {"5#12#", {5, 12, -1, -1}, nullptr},
        {"#5", {-1, -1, -1, -1}, nullptr},
        {"", {-1, -1, -1, -1}, nullptr},
        {"5#-1", {5, -1, -1, -1}, nullptr},
        {"-3#+4", {-3, 4, -1, -1}, nullptr},
        {"5##7", {5, -1, -1, -1}, "'' is not a valid integer value"},
        {"5#12#3#7#1", {5, 12, 3, -1}, "'7#1' is not a valid integer value"},
        {"5#x#3", {5, -1, -1, -1}, "'x' is not a valid integer value"},
        {"five", {-1, -1, -1, -1}, "'five' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::int32_t v[4] = {-1, -1, -1, -1};
        const std::string error = errorOf([&] { ParseClassKey(c.key, v[0], v[1], v[2], v[3]); });
        EXPECT_EQ(error, c.error ? c.error : "(no error)");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], c.c[i]) << "level " << i + 1;
    }
    // Levels whose pieces are missing are left as the caller set them.
    std::int32_t a = 10, b = 20, c3 = 30, d = 40;
    ParseClassKey("1#2", a, b, c3, d);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c3, 30);
    EXPECT_EQ(d, 40);
}
