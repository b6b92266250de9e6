/*
 * Keeps the recently opened catalogue folders in an ini file in the user's configuration folder,
 * under keys 1 to Limit, newest first. add and remove load the list, change it and write it back
 * whole. Every path is normalised first, so one folder matches itself however it was written.
 */
#include "app/recent_catalogues.h"

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/user_config.h"

#include <algorithm>
#include <filesystem>

namespace zandrel::app {

namespace {

constexpr const char* Section = "Recent";
// Room for a path as long as the system allows.
constexpr size_t PathBuffer = 4097;

} // namespace

std::string RecentCatalogues::file()
{
    return UserConfigDir() + "/recent.ini";
}

std::string RecentCatalogues::normalised(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(dir), ec);
    // When no absolute path can be made, the given text is used as it is.
    if (ec)
        path = dir;
    std::string text = path.lexically_normal().string();
    // Trailing slashes go, but a lone root slash stays: "/a/b/" becomes "/a/b".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::vector<std::string> RecentCatalogues::load()
{
    const platform::IniFile ini(file());
    std::vector<std::string> dirs;
    for (size_t i = 1; i <= Limit; ++i) {
        const std::string dir = ini.readString(Section, std::to_string(i), "", PathBuffer);
        // Only what this program wrote: absolute paths, each once.
        if (dir.empty() || dir.front() != '/' || std::find(dirs.begin(), dirs.end(), dir) != dirs.end())
            continue;
        dirs.push_back(dir);
    }
    return dirs;
}

void RecentCatalogues::add(const std::string& dir)
{
    const std::string entry = normalised(dir);
    std::vector<std::string> dirs = load();
    std::erase(dirs, entry);
    dirs.insert(dirs.begin(), entry);
    // The newest entry goes first, and past Limit the oldest ones are dropped.
    if (dirs.size() > Limit)
        dirs.resize(Limit);
    save(dirs);
}

void RecentCatalogues::remove(const std::string& dir)
{
    std::vector<std::string> dirs = load();
    // Nothing is written when dir was not on the list.
    if (std::erase(dirs, normalised(dir)) > 0)
        save(dirs);
}

void RecentCatalogues::save(const std::vector<std::string>& dirs)
{
    std::string content = "; Zandrel: the catalogues opened last, newest first\n";
    for (size_t i = 0; i < dirs.size(); ++i)
        content = platform::IniFile::withValue(content, Section, std::to_string(i + 1), dirs[i]);
    CreatePrivateDirectories(UserConfigDir());
    platform::writeFileAtomically(file(), content);
}

} // namespace zandrel::app
