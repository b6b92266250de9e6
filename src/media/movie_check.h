#pragma once
// Whether a media item is a Flash movie whose header agrees with the item.
#include "media/media_item.h"

#include <optional>
#include <string>

namespace zandrel::media {

// Nothing when the item starts with "FWS", "CWS" or "ZWS" and its stored
// length agrees with the item: for FWS the header's length is the item's,
// for CWS it is what the zlib stream inflates to (plus the 8 header bytes),
// for ZWS the compressed length plus the 17 header bytes is the item's.
// Otherwise one line saying what is wrong.
std::optional<std::string> movieProblem(const MediaSource& source);

} // namespace zandrel::media
