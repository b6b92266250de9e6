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

// Copies the folder tree from into to (made here), every file and folder
// name passed through rename: a copy of an installation as a disc mounted
// on Linux may show it (all names lowered, say).
void copyTree(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::function<std::string(const std::string&)>& rename = {});

// ASCII letters of name in lower or upper case.
std::string lowered(std::string name);
std::string raised(std::string name);

// Runs body in a child process without root's privileges (as "nobody" when
// the tests run as root, as CI does), so permission checks apply; returns
// body's result, or -1 when the child could not run it. Only plain code may
// run in body: no GoogleTest assertions, no Qt event loop.
int runUnprivileged(const std::function<int()>& body);

} // namespace testsupport
