#include "data/preferences_file.h"

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/user_config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zandrel {

namespace {

bool hasUtf16Bom(std::string_view content)
{
    return content.size() >= 2 && (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF");
}

bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

std::optional<Error> writeInstallationPreferences(const std::string& path, const ProfileEdit& edit)
{
    int error = 0;
    std::optional<std::string> content = platform::readWholeFile(path, &error);
    if (!content) {
        // A file that cannot be read must not be replaced by one made from nothing.
        if (error != ENOENT)
            return Error(ErrorCode::CannotRead, {path, std::strerror(error)},
                         "Cannot read \"" + path + "\": " + std::strerror(error));
        content.emplace();
    }
    if (hasUtf16Bom(*content))
        return Error(ErrorCode::NotRewritable, {path},
                     "Cannot write \"" + path + "\": UTF-16 profile files are read but not rewritten");
    try {
        const std::string updated = edit(*content);
        try {
            platform::writeFileAtomically(path, updated);
        } catch (const Error&) {
            // Windows updates a file it may write inside a folder it may not;
            // so do we, where no new file can be made beside it.
            if (!isRegularFile(path))
                throw;
            platform::writeFileInPlace(path, updated);
        }
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

PreferencesFile::PreferencesFile(const std::string& installDir)
    : installDir_(installDir)
    , installationFile_(ResolveInstallPath(installDir, "System.ini").string())
    , userFile_(UserInstallationFile("preferences", installDir))
{
}

std::string PreferencesFile::readFile() const
{
    std::error_code ec;
    return std::filesystem::exists(userFile_, ec) ? userFile_ : installationFile_;
}

int PreferencesFile::readInteger(std::string_view section, std::string_view key, int def) const
{
    return platform::IniFile(readFile()).readInteger(section, key, def);
}

void PreferencesFile::writeIntegers(std::string_view section, const std::vector<std::pair<std::string, int>>& values)
{
    const ProfileEdit edit = [&](std::string_view content) {
        std::string updated(content);
        for (const auto& [key, value] : values)
            updated = platform::IniFile::withValue(updated, section, key, std::to_string(value));
        return updated;
    };
    const std::optional<Error> why = writeInstallationPreferences(installationFile_, edit);
    if (!why) {
        std::error_code ignored;
        std::filesystem::remove(userFile_, ignored);
        return;
    }

    try {
        CreatePrivateDirectories(std::filesystem::path(userFile_).parent_path().string());
        int error = 0;
        std::optional<std::string> content = platform::readWholeFile(userFile_, &error);
        if (!content && error != ENOENT)
            throw Error(ErrorCode::CannotRead, {userFile_, std::strerror(error)},
                        "Cannot read \"" + userFile_ + "\": " + std::strerror(error));
        platform::writeFileAtomically(userFile_, edit(content ? *content : InstallationComment(installDir_)));
    } catch (const Error& e) {
        throw Error(ErrorCode::PreferencesNotKept, {installationFile_, userFile_},
                    std::string(why->what()) + "; nor the user's own copy: " + e.what())
            .withCauses({*why, e});
    }
    std::fprintf(stderr, "zandrel: %s; the preferences are kept in %s\n", why->what(), userFile_.c_str());
}

} // namespace zandrel
