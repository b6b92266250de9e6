#pragma once
// A scratch installation in a fresh temporary folder: Data/ for the
// containers, tmp/ as the run's folder for movies, and a fake catalogue
// whose media rows point into the containers packed here.
#include "fake_catalog.h"
#include "platform/paths.h"

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ScratchInstallation {
public:
    ScratchInstallation();

    std::filesystem::path root() const;
    std::filesystem::path dataDir() const { return root() / "Data"; }
    std::filesystem::path tempDir() const { return root() / "tmp"; }
    // ExeDir the root, DataDir its Data/, TempDir its tmp/.
    zandrel::InstallationPaths paths() const;

    // Writes the movies into a new container in dir (default: Data/) and
    // files each under its RefNo in the catalogue.
    void pack(const std::map<std::int32_t, std::string>& movies, const std::filesystem::path& dir = {});

    // Names of the files in tmp/, sorted.
    std::vector<std::string> tempFiles() const;

    FakeCatalog catalog;

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
