// Movie checking, reading and rewriting over arbitrary bytes (movies come
// from the catalogue, made by any tool): never crash; a movie's tags are
// written back unchanged; a Flash 6 rewrite reads back with every string in
// UTF-8.
#include "platform/error.h"
#include "platform/text_encoding.h"
#include "swf/header.h"
#include "viewer/swf/legacy_text.h"
#include "viewer/swf/playable_movie.h"
#include "viewer/swf/swf_strings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)swf::checkMovie(bytes);
    swf::Movie file;
    try {
        file = swf::readMovie(bytes);
        (void)viewer::playableMovie(bytes);
    } catch (const zandrel::Error&) {
        return 0;
    }
    if (file.signature == 'Z')
        return 0;
    try {
        if (swf::readMovie(swf::writeMovie(file, false)).tags != file.tags)
            std::abort();
    } catch (const zandrel::Error&) {
        std::abort(); // what was read must write back
    }
    if (const std::optional<swf::Movie> flash6 = viewer::chineseMovieAsFlash6(file)) {
        bool utf8 = true;
        const bool read = viewer::visitStrings(flash6->tags, 6, [&](QByteArrayView s) {
            utf8 = utf8 && platform::isValidUtf8(std::string_view(s.data(), size_t(s.size())));
        });
        if (!read || !utf8)
            std::abort();
    }
    return 0;
}
