#pragma once
// Names the programs agree on: the viewer (zandrel), its music program
// (zandrel-playsound), the command-line tool that builds installations
// (zandrel-cli) and the movies of a catalogue. Changing one changes what
// another program or an installation on disc has to match.

namespace zandrel {

// The title of the music program's window, by which it is found and asked
// to close.
inline constexpr const char* MusicWindowTitle = "Zandrel声音播放 1.0";

// An installation's own music program, as installations name it.
inline constexpr const char* InstallationMusicProgram = "Data\\Playsound.exe";

// The product's own music program, installed beside zandrel.
inline constexpr const char* OwnMusicProgramName = "zandrel-playsound";

// The movie variable holding the narration mode: "0" female voice, "1" male
// voice, "-1" none.
inline constexpr const char* NarrationVariable = "VPlaySound";

} // namespace zandrel
