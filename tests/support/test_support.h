#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <filesystem>
#include <string>

namespace testsupport {

// Path of a file in the shared sample data (outside the repository).
std::filesystem::path testData(const std::string& relative);

// Whole file as bytes; an empty string when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes bytes to a file, replacing it; throws on failure.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace testsupport
