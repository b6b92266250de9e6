/*
 * Settles manifest.musicProgram: the option overrides it, an existing value is kept, and otherwise
 * a search starts from this executable's path.
 */
#include "cli/music_program.h"

#include <filesystem>
#include <iostream>

namespace cli {

void chooseMusicProgram(authoring::Manifest& manifest, const std::optional<std::string>& option)
{
    if (option) {
        manifest.musicProgram = *option;
        return;
    }
    if (!manifest.musicProgram.empty())
        return;
    std::error_code ec;
    // The error_code overload returns an empty path when the link cannot be read.
    manifest.musicProgram = authoring::findMusicProgram(std::filesystem::read_symlink("/proc/self/exe", ec));
    if (manifest.musicProgram.empty())
        std::cerr << "zandrel-playsound was not found: the installation has no Data/Playsound.exe.\n";
}

} // namespace cli
