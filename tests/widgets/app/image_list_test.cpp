// ImageList1: seven distinct drawings on a transparent ground.
#include "app/image_list.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace zandrel::app;

// Each image must be 16×16, with more than 20 pixels of alpha over 128 but fewer than all 256, so
// some transparent ground remains. No image may equal an earlier one, and each index must give a
// non-null icon.
TEST(ImageList, SevenDistinctDrawingsWithTransparentGround)
{
    QList<QImage> images;
    for (int index = 0; index < ImageCount; ++index) {
        SCOPED_TRACE(index);
        const QImage image = drawImage(index).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        }
        EXPECT_GT(opaque, 20);
        EXPECT_LT(opaque, 16 * 16);
        EXPECT_FALSE(images.contains(image));
        images << image;
        EXPECT_FALSE(imageListIcon(index).isNull());
    }
    // The two arrows mirror each other.
    EXPECT_EQ(images[ImageArrowRight].mirrored(true, false), images[ImageArrowLeft]);
    // An index one past the last gives a null icon.
    EXPECT_TRUE(imageListIcon(ImageCount).isNull());
}

TEST(ImageList, ColoursMatchWhatEachImageShows)
{
    // Averages the colour of the pixels with alpha of at least 200, leaving out the ground and the
    // soft edges.
    auto dominant = [](int index) {
        const QImage image = drawImage(index).toImage();
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < 200)
                    continue;
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
        }
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    EXPECT_GT(dominant(ImageArrowRight).blue(), dominant(ImageArrowRight).red()); // blue arrow
    EXPECT_GT(dominant(ImageHelp).red(), dominant(ImageHelp).green());            // purple book
    const QColor folder = dominant(ImageFolder);                                  // yellow folder
    EXPECT_GT(folder.red(), folder.blue());
    EXPECT_GT(folder.green(), folder.blue());
}
