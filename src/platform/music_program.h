#pragma once
// Finding the product's own music program.
#include "platform/shared_names.h"

#include <string>

namespace zandrel {

// The product's own music program for a program in programDir: beside it
// (installed), else in the build tree's src/playsound/ (run from the build).
// Empty when there is none.
std::string FindOwnMusicProgram(const std::string& programDir);

} // namespace zandrel
