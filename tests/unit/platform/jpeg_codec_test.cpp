#include "platform/error.h"
#include "platform/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>

using zandrel::DecodeJpeg;
using zandrel::EncodeJpeg;
using zandrel::RgbImage;

namespace {

// Smooth colour ramps survive JPEG compression to within a few levels.
RgbImage ramp(int width, int height)
{
    RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image.rgb.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
            image.rgb.push_back(static_cast<std::uint8_t>(y * 255 / (height - 1)));
            image.rgb.push_back(128);
        }
    return image;
}

int largestDifference(const RgbImage& a, const RgbImage& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return worst;
}

} // namespace

TEST(JpegCodec, RoundTripKeepsSizeAndColours)
{
    for (auto [w, h] : {std::pair{80, 80}, {33, 7}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        RgbImage original = w > 1 ? ramp(w, h) : RgbImage{1, 1, {200, 30, 90}};
        const RgbImage decoded = DecodeJpeg(EncodeJpeg(original, 95));
        EXPECT_EQ(decoded.width, w);
        EXPECT_EQ(decoded.height, h);
        ASSERT_EQ(decoded.rgb.size(), size_t(w * h * 3));
        EXPECT_LE(largestDifference(decoded, original), 16);
    }
}

TEST(JpegCodec, BadDataGivesErrorsSayingWhatIsWrong)
{
    const std::string good = EncodeJpeg(ramp(64, 64));
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"not a JPEG", "GIF89a and then some more bytes", "Not a JPEG file"},
        {"cut short", good.substr(0, good.size() - 40), "damaged or cut short"},
        {"header only", good.substr(0, 20), "Cannot decode JPEG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DecodeJpeg(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const zandrel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(JpegCodec, EncodeRejectsImpossibleImages)
{
    EXPECT_THROW(EncodeJpeg(RgbImage{0, 5, {}}), zandrel::Error);
    EXPECT_THROW(EncodeJpeg(RgbImage{2, 2, {1, 2, 3}}), zandrel::Error);
    EXPECT_THROW(EncodeJpeg(ramp(4, 4), 0), zandrel::Error);
}
