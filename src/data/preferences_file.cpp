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

// A regular file under that very name, not a link to one.
bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

std::optional<Error> writeInstallationPreferences(const std::string& path, const ProfileEdit& edit)
{
    // Never through a link, never over something that is not a file, nor
    // over a file whose write bits are off, whoever runs the viewer.
    if (const std::optional<std::string> why = platform::replaceRefusal(path))
        return Error(ErrorCode::CannotWrite, {path, *why}, "Cannot write \"" + path + "\": " + *why);
    platform::FileProblem problem;
    std::optional<std::string> content = platform::IniFile(path, folderOf(path)).read(&problem);
    if (!content) {
        // A file that cannot be read must not be replaced by one made from nothing.
        if (problem.kind != platform::FileProblem::Missing)
            return Error(ErrorCode::CannotRead, {path, problem.reason()},
                         "Cannot read \"" + path + "\": " + problem.reason());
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
    // What a save cut short (the viewer killed while writing) left behind.
    platform::removeAbandonedSaves(installationFile_);
    platform::removeAbandonedSaves(userFile_);
}

std::string PreferencesFile::readFile() const
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(userFile_, ec)) ? userFile_ : installationFile_;
}

int PreferencesFile::readInteger(std::string_view section, std::string_view key, int def) const
{
    if (!content_) {
        // Read once: a file that is there but refused is named once.
        const std::string file = readFile();
        platform::FileProblem problem;
        content_ = (file == installationFile_ ? platform::IniFile(file, installDir_) : platform::IniFile(file))
                       .read(&problem)
                       .value_or(std::string());
        if (problem && problem.kind != platform::FileProblem::Missing)
            std::fprintf(stderr, "zandrel: not reading the preferences in %s (%s); the defaults apply\n",
                         file.c_str(), withVisibleNul(problem.reason()).c_str());
    }
    return platform::IniFile::integerIn(*content_, section, key, def);
}

void PreferencesFile::writeIntegers(std::string_view section, const std::vector<std::pair<std::string, int>>& values)
{
    const ProfileEdit edit = [&](std::string_view content) {
        std::string updated(content);
        for (const auto& [key, value] : values)
            updated = platform::IniFile::withValue(updated, section, key, std::to_string(value));
        return updated;
    };
    content_.reset();
    const std::optional<Error> why = writeInstallationPreferences(installationFile_, edit);
    if (!why) {
        std::error_code ignored;
        std::filesystem::remove(userFile_, ignored);
        return;
    }

    try {
        CreatePrivateDirectories(std::filesystem::path(userFile_).parent_path().string());
        platform::FileProblem problem;
        std::optional<std::string> content = platform::IniFile(userFile_).read(&problem);
        if (!content && problem.kind != platform::FileProblem::Missing)
            throw Error(ErrorCode::CannotRead, {userFile_, problem.reason()},
                        "Cannot read \"" + userFile_ + "\": " + problem.reason());
        platform::writeFileAtomically(userFile_, edit(content ? *content : InstallationComment(installDir_)));
    } catch (const Error& e) {
        throw Error(ErrorCode::PreferencesNotKept, {installationFile_, userFile_},
                    std::string(why->what()) + "; nor the user's own copy: " + e.what())
            .withCauses({*why, e});
    }
    std::fprintf(stderr, "zandrel: %s; the preferences are kept in %s\n", why->what(), userFile_.c_str());
}

} // namespace zandrel
