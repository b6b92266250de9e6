/*
 * Moves descriptor ownership, turns a MediaStatus into a user message, and opens, creates, locks,
 * reads and writes files. openContainer and createDestination close the caller's handle first,
 * check everything on a local FileHandle and move it into out only on success, so a failure leaves
 * out closed. Their lock lives as long as the descriptor. readFully and writeFully loop over
 * partial transfers and return the bytes moved; callers compare that with what they asked for.
 */
#include "media/file_access.h"

#include "platform/careful_file.h"
#include "platform/error.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zandrel::media {

// Guards self-assignment, since close() would otherwise shut the descriptor about to be kept; the
// old descriptor, and with it its lock, goes before taking over other's.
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
    // Reset even when nothing was open, so a second close never closes a number since reused by
    // another file.
    fd_ = -1;
}

namespace {

std::string rangeText(const MediaStatus& s)
{
    return std::to_string(s.BeginP) + ".." + std::to_string(s.EndP);
}

std::string because(int error)
{
    // An errno of 0 adds nothing, so a fault without a system cause ends at the file name.
    return error ? std::string(": ") + std::strerror(error) : std::string();
}

// BeginP, EndP and the sizes stay at their defaults; callers such as MediaSource::open fill in the
// range afterwards.
MediaStatus fail(MediaFault fault, const std::string& file, int error = 0)
{
    MediaStatus s;
    s.fault = fault;
    s.file = file;
    s.error = error;
    return s;
}

std::string describe(const MediaStatus& s)
{
    switch (s.fault) {
    case MediaFault::Ok:
        return "ok";
    case MediaFault::EmptyRange:
        return "the byte range " + rangeText(s) + " is empty";
    case MediaFault::NegativeBegin:
        return "the byte range " + rangeText(s) + " starts before the container";
    case MediaFault::BadContainerName:
        return s.detail.empty() ? "refusing container name \"" + s.file + "\"" : s.detail;
    case MediaFault::ContainerMissing:
        return "container \"" + s.file + "\" is missing";
    case MediaFault::ContainerUnreadable:
        return "cannot read container \"" + s.file + "\"" + because(s.error);
    case MediaFault::ContainerNotRegular:
        return "container \"" + s.file + "\" is not a regular file";
    case MediaFault::ContainerOutside:
        return "refusing container \"" + s.file + "\": " + s.detail;
    case MediaFault::ContainerInUse:
        return "container \"" + s.file + "\" is in use by another program";
    case MediaFault::BeyondContainer:
        return "the byte range " + rangeText(s) + " lies beyond the end of container \"" + s.file + "\" ("
            + std::to_string(s.containerSize) + " bytes)";
    case MediaFault::ContainerShrank:
        // Widened to 64 bits before subtracting, so a range such as 100..5000 gives 4900 and
        // extreme values cannot overflow.
        return "container \"" + s.file + "\" ended before the item " + rangeText(s) + " did: it became shorter while "
            + "the item was read, and only " + std::to_string(s.delivered) + " of its "
            + std::to_string(std::int64_t(s.EndP) - s.BeginP) + " bytes were there";
    case MediaFault::OutOfMemory:
        return "not enough memory for an item of " + std::to_string(std::int64_t(s.EndP) - s.BeginP) + " bytes";
    case MediaFault::DestinationNotCreated:
        return "cannot create \"" + s.file + "\"" + because(s.error);
    case MediaFault::DestinationInUse:
        return "\"" + s.file + "\" is in use by another program";
    case MediaFault::DestinationNotWritten:
        return "cannot write \"" + s.file + "\"" + because(s.error);
    case MediaFault::DestinationIsContainer:
        return "refusing to write \"" + s.file + "\": it is a container of the catalogue";
    case MediaFault::DestinationRefused:
        return "refusing to write \"" + s.file + "\": " + s.detail;
    }
    // Reached only by a value outside the listed faults, since every enumerator returns inside the
    // switch.
    return "unknown fault";
}

} // namespace

std::string MediaStatus::message() const
{
    return withVisibleNul(describe(*this));
}

std::string containerPath(const std::string& dataDir, std::string_view SerialNo)
{
    return ResolveInstallPath(std::filesystem::path(dataDir), SerialNo).string();
}

bool lockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however the file grows
    // Fails at once rather than waiting; the lock belongs to this open file description and ends
    // only when its last descriptor closes.
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void FileSet::add(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link adds the file it leads to; an identity already held is not
    // added twice.
    if (::stat(path.c_str(), &st) == 0 && !holds(st))
        ids_.emplace_back(st.st_dev, st.st_ino);
}

bool FileSet::holds(const struct stat& st) const
{
    for (const auto& [dev, ino] : ids_) {
        if (dev == st.st_dev && ino == st.st_ino)
            return true;
    }
    return false;
}

bool FileSet::holds(int fd) const
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && holds(st);
}

MediaStatus openContainer(const std::string& path, FileHandle& out, std::int64_t& size, const std::string& installDir)
{
    // Cleared first, so on any failure out is closed and size reads -1.
    out.close();
    size = -1;
    // A pipe or device is never opened at all, nor a file the installation
    // only links to.
    platform::FileProblem problem;
    FileHandle file(platform::openRegularFile(path, installDir, &problem));
    if (!file.isOpen()) {
        switch (problem.kind) {
        case platform::FileProblem::Missing:
            return fail(MediaFault::ContainerMissing, path, problem.error);
        case platform::FileProblem::NotRegular:
            return fail(MediaFault::ContainerNotRegular, path);
        case platform::FileProblem::Outside: {
            MediaStatus s = fail(MediaFault::ContainerOutside, path);
            s.detail = problem.reason();
            return s;
        }
        // Any other problem kind is reported as unreadable, with whatever errno it carried.
        default:
            return fail(MediaFault::ContainerUnreadable, path, problem.error);
        }
    }
    // Reading needs no exclusive lock (and a read-only descriptor cannot
    // take one); a shared lock still keeps out a program writing the file.
    if (!lockWholeFile(file.fd(), F_RDLCK))
        return fail(MediaFault::ContainerInUse, path, errno);
    // The end offset is the container's length; reads use explicit offsets, so leaving the
    // position at the end does no harm.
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
    FileHandle file(platform::createNewFile(path, mode));
    if (!file.isOpen())
        return fail(MediaFault::DestinationNotCreated, path, errno);
    if (!lockWholeFile(file.fd(), F_WRLCK)) {
        // errno is saved before unlink can change it, and the file just created is removed so
        // nothing stays under that name.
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
        // Zero is end of file: with 3000 bytes left and count 10240, the result is 3000 with
        // *error 0.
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
            // A write of zero bytes sets no errno of its own; ENOSPC gives callers that report
            // errno a reason.
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

} // namespace zandrel::media
