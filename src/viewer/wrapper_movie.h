#pragma once
// A tiny host movie that plays a first-generation script movie in level 1
// and lets the page change that movie's root variables while it runs, which
// the player cannot do from outside on its own.
//
// The wrapper takes the stage size, frame rate and background of the movie
// it hosts (a movie loaded into a level keeps its host's). Its one flash
// variable, `movie`, is the URL to load, query string included: the player
// hands that query string to the loaded movie as root variables. It
// registers the page callback setVar(name, value), which answers "ok" once
// the movie is in level 1 (setting the variable unless name is empty) and
// "pending" before.
#include "viewer/swf_info.h"

#include <QByteArray>

namespace viewer {

QByteArray wrapperMovie(const SwfInfo& hosted);

// An empty movie of the given size and colour; loading it makes the player
// compile its code before the first real movie is asked for.
QByteArray blankMovie(int width = 550, int height = 400, uint32_t rgb = 0xFFFFFF);

} // namespace viewer
