#pragma once
// Profile (INI) files with the semantics of Windows' private profile strings,
// for the installation settings and the user preferences. Unlike QSettings,
// keys and values are taken as written and a write changes only the one line
// it concerns, so files made on Windows keep their comments, layout, line
// endings and text in other encodings.
//
// Reading: section and key names match ignoring case and the first match in
// file order wins; lines starting with ';' are comments; a value is trimmed
// and one pair of matching surrounding quotes (" or ') is removed; it is cut
// to what a caller's buffer of bufferSize bytes holds (bufferSize - 1 bytes,
// never inside a character); a missing file, section or key gives the
// default. Value bytes are read as UTF-8 when valid, else as GBK.
//
// Only a regular file of at most ProfileFileLimit (1 MiB) is read; a pipe,
// device or larger file reads as a missing one, and is never replaced.
#include "platform/careful_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class IniFile {
public:
    static constexpr size_t DefaultBufferSize = 2048;

    explicit IniFile(std::string path);
    // A file of the installation installDir: read only when it lies inside
    // it (see platform::openRegularFile).
    IniFile(std::string path, std::string installDir);

    const std::string& path() const { return path_; }

    // The file's contents, or nothing with *problem saying why (Missing for
    // a file that is not there).
    std::optional<std::string> read(FileProblem* problem = nullptr) const;

    std::string readString(std::string_view section, std::string_view key, std::string_view def,
        size_t bufferSize = DefaultBufferSize) const;

    // Decimal with an optional sign, or "0x"/"0X" followed by hexadecimal
    // digits; anything else gives def.
    int readInteger(std::string_view section, std::string_view key, int def) const;

    // Sets key in section and writes the file to disk at once, atomically.
    // The key's first occurrence is replaced in place, or the key is added at
    // the end of its section, or the section is added at the end of the file.
    // Throws zandrel::Error naming the file and the reason when the names or
    // value cannot be written as a profile line or the file cannot be
    // written; the file on disk is then unchanged.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);

    // The same rules over file contents in memory.
    static std::string stringIn(std::string_view content, std::string_view section, std::string_view key,
        std::string_view def, size_t bufferSize = DefaultBufferSize);
    static int integerIn(std::string_view content, std::string_view section, std::string_view key, int def);
    // Raw bytes of the value (trimmed, quotes removed), or nothing.
    static std::optional<std::string_view> findValue(
        std::string_view content, std::string_view section, std::string_view key);
    // content with key set to value; throws zandrel::Error for names or
    // values that cannot be written as a profile line.
    static std::string withValue(
        std::string_view content, std::string_view section, std::string_view key, std::string_view value);

private:
    std::string path_;
    std::string installDir_;
};

// The integer rule of readInteger, applied to a value already read.
int parseProfileInteger(std::string_view text, int def);

} // namespace platform
