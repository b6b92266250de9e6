#pragma once
// Whole-file replacement that never leaves a half-written file behind.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Why the file at path may not be replaced or rewritten; nothing when it
// may (or does not exist). Nothing is ever written through a symbolic link, and
// a file is changed only when it is a regular file this user may write
// whose write bits are not all off: root, whom permissions do not stop, is
// still kept from changing a read-only file.
std::optional<std::string> replaceRefusal(const std::string& path);

// Replaces the file at path with bytes: writes a temporary file
// (".NAME.XXXXXXXX.tmp") in the same directory, flushes it to disk and
// renames it over the old file, which keeps its permissions (and owner,
// where allowed). Refuses what replaceRefusal refuses. On failure throws
// zandrel::Error naming the file and the reason; the old file is then
// untouched.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Rewrites the existing regular file at path with bytes, in place, and
// flushes it to disk. For a file that may be written in a folder that may
// not (where no temporary file can be made beside it): not atomic, so
// writeFileAtomically comes first wherever it works. Refuses what
// replaceRefusal refuses, and a file with other names (hard links), which
// would change too. Throws zandrel::Error naming the file and the reason.
void writeFileInPlace(const std::string& path, std::string_view bytes);

// Writes all of bytes to fd, going on after interruptions; false, with
// errno set, when the file takes no more.
bool writeAll(int fd, std::string_view bytes);

// Removes the temporary files that interrupted writeFileAtomically calls
// for path left beside it (a killed program): regular files of that name
// pattern only, and none that a save under way still holds.
void removeAbandonedSaves(const std::string& path);

// The whole file, or nothing when it cannot be read (then *error, when
// given, holds the errno value: ENOENT for a missing file). For files the
// user names; files of an installation are read with readRegularFile.
std::optional<std::string> readWholeFile(const std::string& path, int* error = nullptr);

} // namespace platform
