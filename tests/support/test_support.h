#pragma once
// Small helpers shared by the test programs.
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Path of a file in the shared sample data (outside the repository).
std::filesystem::path testData(const std::string& relative);

// Whole file as bytes; an empty string when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes bytes to a file, replacing it; throws on failure.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Runs body in a child process without root's privileges (as "nobody" when
// the tests run as root, as CI does), so permission checks apply; returns
// body's result, or -1 when the child could not run it. Only plain code may
// run in body: no GoogleTest assertions, no Qt event loop.
int runUnprivileged(const std::function<int()>& body);

} // namespace testsupport
