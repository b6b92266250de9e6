/*
 * Runs swf::checkMovie over the item's plain bytes, read through readPlain, and turns the result
 * into one line of text, or into nothing when the movie is whole.
 */
#include "media/movie_check.h"

#include "swf/header.h"

namespace zandrel::media {

std::optional<std::string> movieProblem(const MediaSource& source)
{
    const swf::MovieCheck check = swf::checkMovie(
        source.length(), [&](std::int64_t offset, void* to, std::int64_t count) { return source.readPlain(offset, to, count); });
    // An unreadable container is reported with its own wording before whole() is asked.
    if (check.fault == swf::MovieCheck::Fault::Unreadable)
        return "the container could not be read";
    if (check.whole())
        return std::nullopt;
    return check.message;
}

} // namespace zandrel::media
