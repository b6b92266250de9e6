/*
 * Looks for the music program beside programDir, then in a sibling playsound directory. It returns
 * the first candidate that is a regular, executable file, normalised, or empty when neither is.
 */
#include "platform/music_program.h"

#include <unistd.h>

#include <filesystem>

namespace zandrel {

std::string FindOwnMusicProgram(const std::string& programDir)
{
    if (programDir.empty())
        return {};
    std::filesystem::path dir = std::filesystem::path(programDir).lexically_normal();
    if (!dir.has_filename())
        dir = dir.parent_path(); // "/usr/bin/" is "/usr/bin"
    for (const std::filesystem::path& candidate :
         {dir / OwnMusicProgramName, dir.parent_path() / "playsound" / OwnMusicProgramName}) {
        std::error_code ec;
        // The error_code overload keeps a failing status check from throwing; that candidate is
        // just skipped.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal().string();
    }
    return {};
}

} // namespace zandrel
