/*
 * Builds the path of the user's configuration folder and of the per-installation files in it, and
 * creates folders readable by the user only. UserInstallationFile joins UserConfigDir with a name
 * made by readableName from the installation folder's own name plus a hash of its path. Trailing
 * slashes are stripped first, so "/games/x/" and "/games/x" name the same file.
 */
#include "platform/user_config.h"

#include "platform/error.h"
#include "platform/text_encoding.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zandrel {

namespace {

std::string withoutTrailingSlash(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string homeDirectory()
{
    // An empty HOME counts as unset; with no passwd entry either, "/" is used.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// The installation folder's own name, as a file name anyone can read.
std::string readableName(const std::string& installDir)
{
    std::string name = std::filesystem::path(installDir).filename().string();
    const bool utf8 = platform::isValidUtf8(name);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '.'
            || c == '_' || c == '-';
        // Non-ASCII bytes stay only when the whole name is valid UTF-8, so a GBK name turns each
        // high byte into '_'; "My Disc!" becomes "My_Disc_".
        if (!plain && !(utf8 && u >= 0x80))
            c = '_';
    }
    // The 48-byte cut backs up to the start of a UTF-8 character so none is split.
    name.resize(platform::characterBoundary(name, std::min<size_t>(name.size(), 48), true));
    if (!name.empty() && name.front() == '.')
        name.front() = '_'; // not a hidden file
    // A path such as "/" has an empty file name, hence "root".
    return name.empty() ? std::string("root") : name;
}

} // namespace

std::string UserConfigDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    const std::string base = config && config[0] == '/' ? std::string(config) : homeDirectory() + "/.config";
    return withoutTrailingSlash(base) + "/zandrel";
}

std::string UserInstallationFile(std::string_view folder, std::string_view installDir)
{
    const std::string path = withoutTrailingSlash(installDir);
    // Only the path's bytes count, so "/a/b" and "/a/./b" give different files; 16 hex digits keep
    // 64 bits of the hash.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return UserConfigDir() + "/" + std::string(folder) + "/" + readableName(path) + "-" + hash.toStdString() + ".ini";
}

std::string InstallationComment(std::string_view installDir)
{
    return "; Zandrel installation " + withoutTrailingSlash(installDir) + "\n";
}

void CreatePrivateDirectories(const std::string& dir)
{
    const std::filesystem::path path(withoutTrailingSlash(dir));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return;
    // The parent of "/" is "/" and a relative "a" has none, so the recursion stops there.
    if (path.has_parent_path() && path.parent_path() != path)
        CreatePrivateDirectories(path.parent_path().string());
    // EEXIST is accepted when a folder appeared meanwhile; when something else holds the name, the
    // error is reported as ENOTDIR.
    if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && std::filesystem::is_directory(path, ec)))
    {
        const std::string reason = std::strerror(errno == EEXIST ? ENOTDIR : errno);
        throw Error(ErrorCode::CannotCreateFolder, {path.string(), reason},
                    "Cannot create the folder \"" + path.string() + "\": " + reason);
    }
}

} // namespace zandrel
