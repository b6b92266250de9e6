#include "platform/jpeg_codec.h"

#include "platform/error.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

namespace zandrel {

namespace {

constexpr JDIMENSION MaxSide = 16384;

// libjpeg reports fatal errors through error_exit, which must not return; a
// C++ exception must not cross libjpeg's C frames, so we jump back instead
// and throw from our own frame. Warnings (damaged data) are counted by
// libjpeg itself and turned into an error afterwards.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void silent(j_common_ptr) {}

ErrorManager* setUpErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = silent;
    err.message[0] = '\0';
    return &err;
}

// Runs the whole decompression in one frame free of C++ objects with
// destructors, as setjmp requires. Returns nullptr on success, else the text
// of what went wrong (in err.message or a static string).
const char* decompress(std::string_view bytes, RgbImage& out, ErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = &setUpErrors(err)->pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.message;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide) {
        jpeg_destroy_decompress(&cinfo);
        return "the picture is larger than 16384 pixels a side";
    }
    cinfo.out_color_space = JCS_RGB; // greyscale and YCbCr both come out as RGB
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return "the picture's colour space is not supported";
    }
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const long warnings = err.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    if (warnings > 0)
        return "the data is damaged or cut short";
    return nullptr;
}

} // namespace

RgbImage DecodeJpeg(std::string_view bytes)
{
    if (bytes.empty())
        throw Error("Cannot decode JPEG picture: the data is empty");
    RgbImage image;
    ErrorManager err;
    if (const char* problem = decompress(bytes, image, err))
        throw Error(std::string("Cannot decode JPEG picture: ") + problem);
    return image;
}

namespace {

const char* compress(const RgbImage& image, int quality, unsigned char** buffer, unsigned long* size,
    ErrorManager& err)
{
    jpeg_compress_struct cinfo;
    cinfo.err = &setUpErrors(err)->pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return err.message;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        auto row = const_cast<JSAMPROW>(image.rgb.data() + static_cast<size_t>(cinfo.next_scanline) * image.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return nullptr;
}

} // namespace

std::string EncodeJpeg(const RgbImage& image, int quality)
{
    if (image.width <= 0 || image.height <= 0 || image.width > static_cast<int>(MaxSide)
        || image.height > static_cast<int>(MaxSide))
        throw Error("Cannot encode JPEG picture: the size " + std::to_string(image.width) + " x "
            + std::to_string(image.height) + " is not between 1 and 16384 pixels a side");
    if (image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
        throw Error("Cannot encode JPEG picture: the pixel buffer does not match the size");
    if (quality < 1 || quality > 100)
        throw Error("Cannot encode JPEG picture: quality " + std::to_string(quality) + " is not between 1 and 100");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager err;
    const char* problem = compress(image, quality, &buffer, &size, err);
    std::string out;
    if (!problem && buffer)
        out.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    if (problem)
        throw Error(std::string("Cannot encode JPEG picture: ") + problem);
    return out;
}

} // namespace zandrel
