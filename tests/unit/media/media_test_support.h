#pragma once
// A scratch installation for media tests (Data/ and tmp/ in a fresh
// temporary folder) and movie-like bytes.
#include <gtest/gtest.h>

#include "scratch_installation.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mediatest {

class MediaTest : public ::testing::Test {
protected:
    std::filesystem::path root() const { return install.root(); }
    std::filesystem::path dataDir() const { return install.dataDir(); }
    std::filesystem::path tempDir() const { return install.tempDir(); }

    // A movie-like byte pattern of the given length, different per seed.
    static std::string pattern(std::size_t length, unsigned seed = 1);
    // Names of the files in the temporary directory, sorted.
    std::vector<std::string> tempFiles() const { return install.tempFiles(); }

    testsupport::ScratchInstallation install;
};

} // namespace mediatest
