#pragma once
// Opening files that came from elsewhere, and creating files where others
// may have put something first. Installations travel as archives and discs
// made by others, which keep symbolic links, pipes and device nodes: a file
// of an installation is read only when it is a regular file inside it, and
// a file the program makes is never made through a link.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Settings and preferences files are small; anything larger is not one.
inline constexpr std::uint64_t ProfileFileLimit = std::uint64_t(1) << 20;

// Why a file was not opened or read.
struct FileProblem {
    enum Kind : std::uint8_t {
        None,
        Missing,    // no such file (error is ENOENT or ENOTDIR)
        NotRegular, // a folder, pipe, device or socket
        Outside,    // it leads out of the installation it must lie in
        TooLarge,   // larger than the limit for its kind
        Failed,     // anything else; error says what
    };
    Kind kind = None;
    int error = 0;           // errno, where one applies
    std::string realPath;    // Outside: where the file really is
    std::uint64_t limit = 0; // TooLarge: the limit

    explicit operator bool() const noexcept { return kind != None; }
    // The reason in a few words: "it is not a regular file", "it leads
    // outside the installation (to "/etc/passwd")", "it is larger than 1 MiB".
    std::string reason() const;
};

// Opens path for reading, never waiting. Only a regular file is opened:
// folders, pipes, devices and sockets are refused before they are opened,
// and what was opened is checked again. When root (the installation) is
// not empty, the file's real path (every link resolved) must also lie
// inside root's real path: root itself may be reached through a link,
// nothing inside it may lead out. Returns the descriptor, or -1 with
// *problem set.
int openRegularFile(const std::string& path, const std::string& root, FileProblem* problem);

// The whole of such a file; one larger than maxSize is refused unread.
std::optional<std::string> readRegularFile(const std::string& path, const std::string& root, std::uint64_t maxSize,
                                           FileProblem* problem);

// Creates path as a new, empty file open for reading and writing, never
// through a link: a regular file of this user's by that name is removed
// first; anything else in its place (a link, a folder, a device, another
// user's file, a read-only one) is left alone and the creation fails with
// EEXIST. mode goes through the umask. Returns the descriptor, or -1 with
// errno set.
int createNewFile(const std::string& path, unsigned mode);

} // namespace platform
