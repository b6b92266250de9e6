#include "platform/atomic_file.h"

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
#include <random>
#include <vector>

namespace platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

[[noreturn]] void fail(const std::string& path, int err)
{
    throw zandrel::Error(zandrel::ErrorCode::CannotWrite, {path, std::strerror(err)},
                         "Cannot write \"" + path + "\": " + std::strerror(err));
}

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw zandrel::Error("Cannot write \"" + path + "\": " + why);
}


std::optional<std::string> writeRefusal(const struct stat& st, const std::string& path)
{
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, which is never written through";
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    // Root may write anything: the file's own bits still say it is not to change.
    if ((st.st_mode & 0222) == 0)
        return "it is read-only";
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

bool isSaveName(std::string_view name, std::string_view base)
{
    // "." base "." eight hexadecimal digits ".tmp", as writeFileAtomically makes them.
    if (name.size() != base.size() + 14 || name.front() != '.' || name.substr(1, base.size()) != base
        || name[base.size() + 1] != '.' || name.substr(base.size() + 10) != ".tmp")
        return false;
    for (const char c : name.substr(base.size() + 2, 8)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string parentOf(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

} // namespace

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> replaceRefusal(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
    return writeRefusal(st, path);
}

void removeAbandonedSaves(const std::string& path)
{
    const std::string dir = parentOf(path);
    const std::string base = std::filesystem::path(path).filename().string();
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(d)) {
        if (isSaveName(entry->d_name, base))
            candidates.push_back(dir + "/" + entry->d_name);
    }
    ::closedir(d);
    for (const std::string& name : candidates) {
        // A save under way holds a lock on its file; only a file nobody
        // holds is left over.
        int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        Fd file(fd);
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(name.c_str());
    }
}

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string dir = parentOf(path);
    const std::string base = std::filesystem::path(path).filename().string();

    struct stat old {};
    const bool hadOld = ::lstat(path.c_str(), &old) == 0;
    if (!hadOld && errno != ENOENT)
        fail(path, errno);
    if (hadOld) {
        if (const std::optional<std::string> why = writeRefusal(old, path))
            refuse(path, *why);
    }
    removeAbandonedSaves(path);

    // A fresh name beside the file, so the rename stays on one file system;
    // O_EXCL never opens anything already there, a link included.
    std::random_device rd;
    std::mt19937_64 rng(rd());
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, ".%08llx", static_cast<unsigned long long>(rng() & 0xffffffffu));
        tmp = dir + "/." + base + suffix + ".tmp";
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, hadOld ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            fail(path, errno);
        if (fd < 0)
            continue;
        // Locked while the save lasts, so that another program's start does
        // not take it for a leftover; one that did so just now has removed
        // it, and another name is tried.
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        fail(path, EEXIST);
    Fd file(fd);

    auto abandon = [&](int err) {
        ::unlink(tmp.c_str());
        fail(path, err);
    };
    if (!writeAll(file.get(), bytes))
        abandon(errno);
    if (hadOld) {
        // The file keeps its own permissions (and owner, where allowed).
        if (::fchmod(file.get(), old.st_mode & 07777) != 0)
            abandon(errno);
        struct stat now {};
        if (::fstat(file.get(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
            (void)::fchown(file.get(), old.st_uid, old.st_gid); // only root may; not worth failing for
    }
    if (::fsync(file.get()) != 0)
        abandon(errno);
    // rename replaces the name itself, whatever it has become meanwhile: it
    // never writes through a link.
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        abandon(errno);
    if (::close(file.release()) != 0)
        fail(path, errno);

    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

void writeFileInPlace(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP)
        refuse(path, "it is a symbolic link, which is never written through");
    if (fd < 0)
        fail(path, errno);
    Fd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(path, errno);
    if (const std::optional<std::string> why = writeRefusal(st, path))
        refuse(path, *why);
    // Written in place, a file with other names would change under them too.
    if (st.st_nlink > 1)
        refuse(path, "it has other names (hard links), which are never written through");
    // Write first, then cut: a file shortened first would lose more if the
    // write failed half-way.
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0)
        fail(path, errno);
    if (::close(file.release()) != 0)
        fail(path, errno);
}

std::optional<std::string> readWholeFile(const std::string& path, int* error)
{
    auto failed = [&](int err) -> std::optional<std::string> {
        if (error)
            *error = err;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    Fd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (S_ISDIR(st.st_mode))
        return failed(EISDIR);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace platform
