#pragma once
// Whether a media item is a Flash movie whose header agrees with the item.
#include "media/media_item.h"

#include <string>

namespace zandrel::media {

// Empty when the item is a whole movie by the rule of swf::checkMovie (the
// rule pack applies to the movies it takes in); otherwise one line saying
// what is wrong.
std::string movieProblem(const MediaSource& source);

} // namespace zandrel::media
