#pragma once
// What the viewer and the background-music programs agree on.
#include <string>

namespace zandrel {

// The title of the music program's window, by which it is found and asked
// to close.
inline constexpr const char* MusicWindowTitle = "Zandrel声音播放 1.0";

// An installation's own music program, as installations name it.
inline constexpr const char* InstallationMusicProgram = "Data\\Playsound.exe";

// The product's own music program, installed beside zandrel.
inline constexpr const char* OwnMusicProgramName = "zandrel-playsound";

// The product's own music program for a program in programDir: beside it
// (installed), else in the build tree's src/playsound/ (run from the build).
// Empty when there is none.
std::string FindOwnMusicProgram(const std::string& programDir);

} // namespace zandrel
