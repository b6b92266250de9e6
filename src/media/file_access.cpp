#include "media/file_access.h"

#include "platform/error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zandrel::media {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() noexcept
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

std::string rangeText(const MediaStatus& s)
{
    return std::to_string(s.BeginP) + ".." + std::to_string(s.EndP);
}

std::string because(int error)
{
    return error ? std::string(": ") + std::strerror(error) : std::string();
}

MediaStatus fail(MediaFault fault, const std::string& file, int error = 0)
{
    MediaStatus s;
    s.fault = fault;
    s.file = file;
    s.error = error;
    return s;
}

} // namespace

std::string MediaStatus::message() const
{
    switch (fault) {
    case MediaFault::Ok:
        return "ok";
    case MediaFault::EmptyRange:
        return "the byte range " + rangeText(*this) + " is empty";
    case MediaFault::NegativeBegin:
        return "the byte range " + rangeText(*this) + " starts before the container";
    case MediaFault::BadContainerName:
        return detail.empty() ? "refusing container name \"" + file + "\"" : detail;
    case MediaFault::ContainerMissing:
        return "container \"" + file + "\" is missing";
    case MediaFault::ContainerUnreadable:
        return "cannot read container \"" + file + "\"" + because(error);
    case MediaFault::ContainerNotRegular:
        return "container \"" + file + "\" is not a regular file";
    case MediaFault::ContainerInUse:
        return "container \"" + file + "\" is in use by another program";
    case MediaFault::BeyondContainer:
        return "the byte range " + rangeText(*this) + " lies beyond the end of container \"" + file + "\" ("
            + std::to_string(containerSize) + " bytes)";
    case MediaFault::OutOfMemory:
        return "not enough memory for an item of " + std::to_string(std::int64_t(EndP) - BeginP) + " bytes";
    case MediaFault::DestinationNotCreated:
        return "cannot create \"" + file + "\"" + because(error);
    case MediaFault::DestinationInUse:
        return "\"" + file + "\" is in use by another program";
    case MediaFault::DestinationNotWritten:
        return "cannot write \"" + file + "\"" + because(error);
    }
    return "unknown fault";
}

std::string containerPath(std::string_view SerialNo)
{
    return ResolveInstallPath(std::filesystem::path(DataDir), SerialNo).string();
}

bool lockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however the file grows
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

MediaStatus openContainer(const std::string& path, FileHandle& out, std::int64_t& size)
{
    out.close();
    size = -1;
    // Look before opening so that a FIFO or device is never opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? MediaFault::ContainerMissing : MediaFault::ContainerUnreadable,
                    path, errno);
    if (!S_ISREG(st.st_mode))
        return fail(MediaFault::ContainerNotRegular, path);

    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen())
        return fail(errno == ENOENT ? MediaFault::ContainerMissing : MediaFault::ContainerUnreadable, path, errno);
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(MediaFault::ContainerNotRegular, path);
    // Reading needs no exclusive lock (and a read-only descriptor cannot
    // take one); a shared lock still keeps out a program writing the file.
    if (!lockWholeFile(file.fd(), F_RDLCK))
        return fail(MediaFault::ContainerInUse, path, errno);
    const off_t end = ::lseek(file.fd(), 0, SEEK_END);
    if (end < 0)
        return fail(MediaFault::ContainerUnreadable, path, errno);
    size = end;
    out = std::move(file);
    return {};
}

MediaStatus createDestination(const std::string& path, FileHandle& out, unsigned mode)
{
    out.close();
    // The temporary names repeat from run to run and the temporary directory
    // is shared: never write through a link or into someone else's file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!file.isOpen())
        return fail(MediaFault::DestinationNotCreated, path, errno);
    if (!lockWholeFile(file.fd(), F_WRLCK)) {
        const int error = errno;
        ::unlink(path.c_str());
        return fail(MediaFault::DestinationInUse, path, error);
    }
    out = std::move(file);
    return {};
}

std::int64_t readFully(int fd, void* buffer, std::int64_t count, std::int64_t offset, int* error)
{
    auto* p = static_cast<char*>(buffer);
    std::int64_t done = 0;
    if (error)
        *error = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && error)
            *error = errno;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t writeFully(int fd, const void* buffer, std::int64_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

} // namespace zandrel::media
