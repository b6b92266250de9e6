/*
 * Builds the installation paths at start-up and maps Windows-style relative names onto the
 * case-sensitive file system. SetupPaths takes the given directory or the executable's own, then
 * resolves Data through ResolveInstallPath. That function splits a name on both separators and
 * refuses absolute, drive or escaping names. While the path so far exists, it matches each
 * component case-insensitively through findEntry.
 */
#include "platform/paths.h"

#include "platform/error.h"
#include "platform/text_encoding.h"

#include <QCoreApplication>
#include <QDir>

#include <system_error>
#include <vector>

namespace zandrel {

namespace {

std::string withTrailingSlash(std::string dir)
{
    // An empty string becomes "/", since it has no last character to check.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string executableDirectory()
{
    // applicationDirPath needs a QCoreApplication; without one, /proc/self/exe gives the binary's
    // location, and the current directory is the last resort.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty())
            return dir.toStdString();
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return exe.parent_path().string();
    return std::filesystem::current_path().string();
}

// The entry of dir whose name is component, ignoring case; the exact name
// when it exists, else the first case-insensitive match in name order.
std::optional<std::string> findEntry(const std::filesystem::path& dir, std::string_view component)
{
    std::error_code ec;
    if (std::filesystem::exists(dir / std::string(component), ec))
        return std::string(component);
    std::filesystem::directory_iterator it(dir, ec);
    if (ec)
        return std::nullopt;
    std::optional<std::string> best;
    // A failed increment ends the scan, keeping whatever match was already found.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        // Keeping the smallest name makes the result independent of directory iteration order when
        // several spellings exist.
        if (platform::equalsIgnoringCase(name, component) && (!best || name < *best))
            best = std::move(name);
    }
    return best;
}

} // namespace

InstallationPaths SetupPaths(const std::optional<std::string>& installDir)
{
    InstallationPaths paths;
    paths.TempDir = withTrailingSlash(QDir::tempPath().toStdString());
    std::string exeDir;
    if (installDir) {
        std::error_code ec;
        // The error_code overload lets a failure become an InstallationUnusable error naming the
        // directory.
        const auto abs = std::filesystem::absolute(std::filesystem::path(*installDir), ec);
        if (ec)
            throw Error(ErrorCode::InstallationUnusable, {*installDir, ec.message()},
                        "Cannot use installation directory \"" + *installDir + "\": " + ec.message());
        exeDir = abs.lexically_normal().string();
    } else {
        exeDir = executableDirectory();
    }
    paths.ExeDir = withTrailingSlash(exeDir);
    // Copies of Windows media come in any letter case ("DATA", "data").
    paths.DataDir = ResolveInstallPath(paths.ExeDir, "Data\\").string();
    // Appended as written, without the case-insensitive lookup DataDir gets.
    paths.SettingsFile = paths.ExeDir + "Settings.ini";
    return paths;
}

std::filesystem::path ResolveInstallPath(const std::filesystem::path& base, std::string_view name)
{
    // NULs are shown as \0 so the message stays whole and printable.
    auto refuse = [&](const char* why) -> Error {
        std::string shown;
        for (const char c : name)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return Error(ErrorCode::PathRefused, {shown}, "Refusing installation path \"" + shown + "\": " + why);
    };
    if (name.find('\0') != std::string_view::npos)
        throw refuse("it contains a NUL character");
    if (!name.empty() && (name.front() == '\\' || name.front() == '/'))
        throw refuse("it is absolute");
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        throw refuse("it names a drive");

    // Split on both separators; empty and "." components mean nothing.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            const auto part = name.substr(start, i - start);
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = i + 1;
        }
    }

    std::vector<std::string> resolved;
    // Once a component is missing nothing beneath it can exist, so later components skip the
    // directory scan.
    bool onDisk = true; // false once a component does not exist
    for (const auto part : parts) {
        if (part == "..") {
            // A .. with nothing resolved would climb above base; for example, a\..\..\b throws at
            // the second one.
            if (resolved.empty())
                throw refuse("it leaves the installation directory");
            resolved.pop_back();
            // Popping back to a directory that exists lets later components match again.
            std::filesystem::path dir = base;
            for (const auto& r : resolved)
                dir /= r;
            std::error_code ec;
            onDisk = std::filesystem::is_directory(dir, ec);
            continue;
        }
        std::optional<std::string> match;
        if (onDisk) {
            std::filesystem::path dir = base;
            for (const auto& r : resolved)
                dir /= r;
            match = findEntry(dir, part);
        }
        if (match) {
            resolved.push_back(std::move(*match));
        } else {
            resolved.emplace_back(part);
            onDisk = false;
        }
    }

    std::filesystem::path out = base;
    for (const auto& r : resolved)
        out /= r;
    const char last = name.empty() ? '\0' : name.back();
    if ((last == '\\' || last == '/') && !resolved.empty())
        out /= "";
    return out;
}

} // namespace zandrel
