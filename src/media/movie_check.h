#pragma once
// Whether a media item is a Flash movie whose header agrees with the item.
#include "media/media_item.h"

#include <optional>
#include <string>

namespace zandrel::media {

// Nothing when the item is a whole movie by the rule of swf::checkMovie (the
// rule pack applies to the movies it takes in); otherwise one line saying
// what is wrong.
std::optional<std::string> movieProblem(const MediaSource& source);

} // namespace zandrel::media
