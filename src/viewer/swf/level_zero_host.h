#pragma once
// The movie the player page starts with for a first-generation script
// movie. It lets the page change the movie's root variables while it runs,
// which the player cannot do from outside on its own, and then loads the
// movie into level 0, where it replaces the host and becomes the root as in
// Flash Player: `_level0`, `_root` and the main timeline are the movie's.
//
// The host marks the variables it was given (the page passes them as flash
// variables) as permanent, so that they survive the clearing of level 0
// before the load and are copied onto the movie's root when it arrives. It
// registers two page callbacks: setVar(name, value) sets _level0[name] =
// value, and movieState() answers _level0._url, a space and
// _level0.getBytesTotal(), which tell the page whether the movie has
// arrived (while it loads, level 0 already has its URL but no bytes).
//
// The player copies every key of level 0, inherited ones included, onto the
// movie that replaces it; the host deletes level 0's prototype so that only
// the page's variables (and $version) pass on. It has
// the movie's stage size, no frame rate (its frame runs on the player's
// first tick) and no background colour of its own, so that the movie's
// colour applies.
#include "viewer/swf/swf_info.h"

#include <QByteArray>
#include <QString>

namespace viewer {

QByteArray levelZeroHost(const SwfInfo& movie, const QString& movieUrl);

// An empty movie; loading it makes the player compile its code before the
// first real movie is asked for.
QByteArray blankMovie(int width = 550, int height = 400, uint32_t rgb = 0xFFFFFF);

} // namespace viewer
