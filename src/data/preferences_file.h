#pragma once
// The viewer's preferences for one installation. They belong in the
// installation's System.ini, but installations also come on read-only media
// or in folders the user may not write: then they are kept in the user's own
// copy (UserInstallationFile("preferences", ...)), with the same keys and
// format, and that copy is read instead for as long as it exists.
#include "platform/error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel {

class PreferencesFile {
public:
    // installDir: the installation (ExeDir). Removes the temporary files
    // that an interrupted save of either file left behind.
    explicit PreferencesFile(const std::string& installDir);

    // The installation's System.ini, in whatever letter case it has on disk.
    const std::string& installationFile() const { return installationFile_; }
    // The user's own copy for this installation.
    const std::string& userFile() const { return userFile_; }
    // What readInteger reads: the user's copy when it exists, else System.ini.
    std::string readFile() const;

    // The profile integer rules of IniFile::readInteger, over readFile() as
    // it was at the first call. System.ini is read only as a file of the
    // installation (see platform::openRegularFile); one that is there but
    // refused gives the defaults and one line on standard error.
    int readInteger(std::string_view section, std::string_view key, int def) const;

    // Sets the keys in section, in order, and writes them in one go: into
    // System.ini when it can and may be written (see
    // writeInstallationPreferences; a user's copy left from an
    // earlier run is then removed, so System.ini is read again), else into
    // the user's copy, saying so in one line on standard error. Throws
    // zandrel::Error naming both files when neither can be written.
    void writeIntegers(std::string_view section, const std::vector<std::pair<std::string, int>>& values);

private:
    std::string installDir_;
    std::string installationFile_;
    std::string userFile_;
    mutable std::optional<std::string> content_; // what readInteger read
};

// What a write does to a profile file: its present contents in, the new
// contents out.
using ProfileEdit = std::function<std::string(std::string_view content)>;

// Writes the installation's own preferences file path with edit applied to
// what it holds now. Nothing when written; otherwise why it cannot or may
// not be, and the file is left as it was. The one place that decides whether an
// installation's preferences file is written: never through a link (the
// link and its target stay as they are), never over a folder, pipe or
// device, nor over a file whose write bits are off, even for root; a file
// the user may write in a folder the user may not is rewritten in place,
// unless it has other names (hard links) that would change with it.
std::optional<Error> writeInstallationPreferences(const std::string& path, const ProfileEdit& edit);

} // namespace zandrel
