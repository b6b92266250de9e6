/*
 * Builds a throwaway installation tree under a QTemporaryDir that is removed with the object.
 * paths() hands its folders to the code under test, pack() writes containers and files their item
 * positions in the public catalogue, and tempFiles() lists what that code left in tmp/.
 */
#include "scratch_installation.h"

#include "media/container_writer.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

ScratchInstallation::ScratchInstallation()
{
    // This throws before any folder is made, because every other member builds its paths from
    // dir_.
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    std::filesystem::create_directories(dataDir());
    std::filesystem::create_directories(tempDir());
}

std::filesystem::path ScratchInstallation::root() const
{
    return std::filesystem::path(dir_.path().toStdString());
}

zandrel::InstallationPaths ScratchInstallation::paths() const
{
    zandrel::InstallationPaths paths;
    // Every folder ends in "/", so callers can append file names directly.
    paths.ExeDir = root().string() + "/";
    paths.DataDir = dataDir().string() + "/";
    paths.TempDir = tempDir().string() + "/";
    paths.SettingsFile = paths.ExeDir + "Settings.ini";
    return paths;
}

void ScratchInstallation::pack(const std::map<std::int32_t, std::string>& movies, const std::filesystem::path& dir)
{
    zandrel::media::ContainerWriter writer(dir.empty() ? dataDir() : dir);
    for (const auto& [refNo, movie] : movies) {
        const zandrel::media::ContainerItem item = writer.add(movie);
        // A RefNo packed twice keeps the row from the last container written.
        catalog.rows[refNo] = {item.SerialNo, item.BeginP, item.EndP};
    }
    writer.finish();
}

std::vector<std::string> ScratchInstallation::tempFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
