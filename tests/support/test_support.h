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
// UTF-8 text in a Windows code page ("CP936" for GBK, "CP1252"), as a movie
// or a file made on such a Windows stores it; fails the test when a character
// has no place in that code page.
std::string encoded(const char* codePage, const std::string& utf8);
inline std::string gbk(const std::string& utf8) { return encoded("CP936", utf8); }

std::string lowered(std::string name);
std::string raised(std::string name);

// How a child process of runInChild runs.
struct ChildLimits {
    // Without root's privileges (as "nobody" when the tests run as root, as
    // CI does), so that permission checks apply.
    bool unprivileged = false;
    // Killed after this many seconds; 0: never.
    unsigned seconds = 0;
    // At most this many bytes of memory (not under AddressSanitizer); 0: no limit.
    std::size_t memory = 0;
};

// Runs body in a child process; returns body's result, or -1 when the
// child could not run it or was killed (it hung, or grew too large). Only
// plain code may run in body: no GoogleTest assertions, no Qt event loop.
int runInChild(const std::function<int()>& body, const ChildLimits& limits);

// For code that may hang or grow without end: killed after 20 seconds or
// at 1 GiB of memory.
int runBounded(const std::function<int()>& body, bool unprivileged = false);

// runInChild without root's privileges and without limits.
int runUnprivileged(const std::function<int()>& body);

} // namespace testsupport
