#pragma once
// Whole-file replacement that never leaves a half-written file behind.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file at path with bytes: writes a temporary file in the same
// directory, flushes it to disk and renames it over the old file, which keeps
// its permissions (and owner, where allowed). A symbolic link is followed, so
// the link stays and its target is replaced. On failure throws zandrel::Error
// naming the file and the reason; the old file is then untouched.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Rewrites the existing regular file at path with bytes, in place, and
// flushes it to disk. For a file that may be written in a folder that may
// not (where no temporary file can be made beside it): not atomic, so
// writeFileAtomically comes first wherever it works. Throws zandrel::Error
// naming the file and the reason.
void writeFileInPlace(const std::string& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read (then *error, when
// given, holds the errno value: ENOENT for a missing file).
std::optional<std::string> readWholeFile(const std::string& path, int* error = nullptr);

} // namespace platform
