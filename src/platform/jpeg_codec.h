#pragma once
// JPEG pictures through libjpeg's 6.2 interface (libjpeg-turbo), for the
// pictures the program ships as resources.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes, rows top to bottom

    bool operator==(const RgbImage&) const = default;
};

// Decodes a baseline or progressive JPEG (colour or greyscale) into 8-bit RGB.
// Throws zandrel::Error saying what is wrong for data that is not a JPEG
// picture, is damaged or truncated, or is larger than 16384 pixels a side.
RgbImage DecodeJpeg(std::string_view bytes);

// Encodes an RGB image as a baseline JPEG of the given quality (1-100).
// Throws zandrel::Error for an empty image or one whose buffer does not
// match its size.
std::string EncodeJpeg(const RgbImage& image, int quality = 90);

} // namespace zandrel
