#pragma once
// A scratch installation for media tests: DataDir and TempDir point into a
// fresh temporary directory for the test's lifetime.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace mediatest {

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path root() const;
    std::filesystem::path dataDir() const { return root() / "Data"; }
    std::filesystem::path tempDir() const { return root() / "tmp"; }

    // A movie-like byte pattern of the given length, different per seed.
    static std::string pattern(std::size_t length, unsigned seed = 1);
    // Names of the files in the temporary directory, sorted.
    std::vector<std::string> tempFiles() const;

private:
    QTemporaryDir dir_;
    std::string savedDataDir_, savedTempDir_;
};

} // namespace mediatest
