#include "platform/atomic_file.h"

#include "platform/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

std::string resolveLinks(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec))
        return path;
    // A dangling link still names the file to create.
    const auto target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string target = resolveLinks(path);
    const std::filesystem::path targetPath(target);
    const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
    const std::string base = targetPath.filename().string();

    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode))
        fail(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    // A fresh name beside the target, so the rename stays on one file system.
    std::random_device rd;
    std::mt19937_64 rng(rd());
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, ".%08llx", static_cast<unsigned long long>(rng() & 0xffffffffu));
        tmp = dir + "/." + base + suffix + ".tmp";
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? (old.st_mode & 07777) : 0666);
        if (fd < 0 && errno != EEXIST)
            fail(path, errno);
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
        // The creation mode went through the umask; restore the exact bits.
        if (::fchmod(file.get(), old.st_mode & 07777) != 0)
            abandon(errno);
        struct stat now {};
        if (::fstat(file.get(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
            (void)::fchown(file.get(), old.st_uid, old.st_gid); // only root may; not worth failing for
    }
    if (::fsync(file.get()) != 0)
        abandon(errno);
    if (::close(file.release()) != 0)
        abandon(errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        abandon(errno);

    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

void writeFileInPlace(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        fail(path, errno);
    Fd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(path, errno);
    if (!S_ISREG(st.st_mode))
        fail(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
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
