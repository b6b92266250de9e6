#include "platform/run_folder.h"

#include "platform/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace zandrel {

namespace {

constexpr const char* FolderPrefix = "run-";            // inside the user's parent
constexpr const char* SharedFolderPrefix = "zandrel-run-"; // directly in the temporary directory

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Opens a folder of ours, never through a link, and takes its lock without
// waiting. -1 when it is not ours or someone holds the lock.
int lockFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the folders named prefix* in dir that belong to us and whose lock
// is free: their runs ended without cleaning up (killed, or crashed).
void removeAbandoned(const std::string& dir, const std::string& prefix)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0)
            candidates.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& path : candidates) {
        const int fd = lockFolder(path);
        if (fd < 0)
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored); // links inside are removed, never followed
        ::close(fd);
    }
}

// Why dir cannot be the user's parent folder; nothing when it can (it is
// created when missing).
std::optional<std::string> unusableParent(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("it cannot be created: ") + std::strerror(errno);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("its mode is ") + mode + ", not 0700";
    }
    return std::nullopt;
}

// A new locked folder parent/prefixXXXXXX; path receives it. -1 with errno
// set when none can be made.
int makeLockedFolder(const std::string& parent, const std::string& prefix, std::string& path)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string name = parent + "/" + prefix + "XXXXXX";
        if (!::mkdtemp(name.data()))
            return -1;
        // Another run cleaning up may take the lock of a folder this young
        // and remove it: then try again with a new one.
        const int fd = lockFolder(name);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            path = name + "/";
            return fd;
        }
        if (fd >= 0)
            ::close(fd);
        ::rmdir(name.c_str());
    }
    errno = EAGAIN;
    return -1;
}

} // namespace

RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::exchange(other.path_, {}))
    , lock_(std::exchange(other.lock_, -1))
{
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

RunFolder::~RunFolder()
{
    remove();
}

void RunFolder::remove() noexcept
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(withoutTrailingSlash(path_), ignored);
    }
    if (lock_ >= 0)
        ::close(lock_);
    path_.clear();
    lock_ = -1;
}

void RunFolder::clear() noexcept
{
    if (path_.empty())
        return;
    // Listed first: removing while reading a folder may skip entries.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(withoutTrailingSlash(path_), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    for (const auto& entry : entries) {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
}

RunFolder RunFolder::create(const std::string& tempDir, const std::string& runtimeDir)
{
    const std::string temp = withoutTrailingSlash(tempDir.empty() ? std::string("/tmp") : tempDir);
    const std::string parent = runtimeDir.empty()
        ? temp + "/zandrel-" + std::to_string(::geteuid())
        : withoutTrailingSlash(runtimeDir) + "/zandrel";

    RunFolder folder;
    const std::optional<std::string> why = unusableParent(parent);
    if (!why) {
        removeAbandoned(parent, FolderPrefix);
        folder.lock_ = makeLockedFolder(parent, FolderPrefix, folder.path_);
        if (folder.lock_ >= 0)
            return folder;
    }
    const std::string reason = why ? *why : std::string("no folder can be made in it: ") + std::strerror(errno);

    removeAbandoned(temp, SharedFolderPrefix);
    folder.lock_ = makeLockedFolder(temp, SharedFolderPrefix, folder.path_);
    if (folder.lock_ < 0)
        throw Error(ErrorCode::CannotCreateFolder, {temp, std::strerror(errno)},
                    "Cannot make a folder for temporary files in \"" + temp + "\": " + std::strerror(errno));
    std::fprintf(stderr, "zandrel: not using %s for temporary files (%s); using %s instead\n", parent.c_str(),
                 reason.c_str(), withoutTrailingSlash(folder.path_).c_str());
    return folder;
}

} // namespace zandrel
