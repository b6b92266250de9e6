#include "media/media_item.h"

#include "media/descramble.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zandrel::media {

namespace {

// Where the kernel's copy of an item's tail starts: the first page
// boundary (for pages up to 16 KB) after the scrambled head.
constexpr std::int64_t AlignedTailStart = 16384;

enum class Transfer { Done, Unsupported, Failed, ReadFailed };

// Moves up to count bytes from in (at *offset) to out with a kernel copy;
// *moved receives the bytes moved. Stops early at the end of in.
Transfer kernelCopy(int in, std::int64_t* offset, int out, std::int64_t count, std::int64_t* moved)
{
    bool useCopyFileRange = true;
    *moved = 0;
    while (*moved < count) {
        const auto chunk = static_cast<size_t>(std::min<std::int64_t>(count - *moved, 1 << 30));
        ssize_t n;
        if (useCopyFileRange) {
            loff_t in_off = *offset;
            n = ::copy_file_range(in, &in_off, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS
                          || errno == EBADF || errno == ETXTBSY)) {
                useCopyFileRange = false; // another file system, a pipe, a terminal
                continue;
            }
        } else {
            off_t in_off = *offset;
            n = ::sendfile(out, in, &in_off, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && *moved == 0)
                return Transfer::Unsupported;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Transfer::Failed;
        if (n == 0)
            break;
        *offset += n;
        *moved += n;
    }
    return Transfer::Done;
}

// The same through a buffer of our own, for descriptors the kernel cannot
// copy between. A read that fails gives ReadFailed with errno set.
Transfer bufferedCopy(int in, std::int64_t* offset, int out, std::int64_t count, std::int64_t* moved)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
    *moved = 0;
    while (*moved < count) {
        int error = 0;
        const std::int64_t got = readFully(
            in, buffer.data(), std::min<std::int64_t>(count - *moved, std::int64_t(buffer.size())), *offset, &error);
        if (error) {
            errno = error;
            return Transfer::ReadFailed;
        }
        if (got <= 0)
            break;
        if (writeFully(out, buffer.data(), got) != got)
            return Transfer::Failed;
        *offset += got;
        *moved += got;
    }
    return Transfer::Done;
}

} // namespace

MediaStatus MediaSource::status() const
{
    MediaStatus s;
    s.file = path_;
    s.BeginP = BeginP_;
    s.EndP = EndP_;
    s.containerSize = containerSize_;
    return s;
}

MediaStatus MediaSource::open(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                              MediaSource& out, const std::string& installDir)
{
    out = MediaSource();
    out.path_ = containerPath;
    out.BeginP_ = BeginP;
    out.EndP_ = EndP;
    MediaStatus s = out.status();
    if (!(BeginP < EndP)) {
        s.fault = MediaFault::EmptyRange;
        return s;
    }
    if (BeginP < 0) {
        s.fault = MediaFault::NegativeBegin;
        return s;
    }
    MediaStatus opened = openContainer(containerPath, out.file_, out.containerSize_, installDir);
    if (!opened.ok()) {
        opened.BeginP = BeginP;
        opened.EndP = EndP;
        return opened;
    }
    s.containerSize = out.containerSize_;
    if (out.containerSize_ < EndP) {
        out.file_.close();
        s.fault = MediaFault::BeyondContainer;
    }
    return s;
}

std::int64_t MediaSource::readPlain(std::int64_t offset, void* buffer, std::int64_t count) const
{
    count = std::clamp<std::int64_t>(std::min(count, length() - offset), 0, count);
    if (offset < 0 || count == 0)
        return 0;
    int error = 0;
    const std::int64_t got = readFully(file_.fd(), buffer, count, BeginP_ + offset, &error);
    if (error)
        return -1;
    if (offset < ScrambledHeadSize) {
        const std::int64_t head = std::min<std::int64_t>(ScrambledHeadSize - offset, got);
        DescrambleBuffer(static_cast<std::uint8_t*>(buffer), static_cast<std::int32_t>(head - 1));
    }
    return got;
}

MediaStatus MediaSource::copyTo(int fd, const std::string& destName)
{
    MediaStatus s = status();
    auto writeFailure = [&](int error) {
        s.fault = MediaFault::DestinationNotWritten;
        s.file = destName;
        s.error = error;
        return s;
    };
    // A read error is never passed off as zeros: the copy fails.
    auto readFailure = [&](int error) {
        s.fault = MediaFault::ContainerUnreadable;
        s.error = error;
        return s;
    };
    const std::int64_t L = length();
    delivered_ = 0;
    int readError = 0;

    // The head goes through a fixed work area one byte longer than the
    // scrambled head; its last byte never reaches the item.
    std::array<std::uint8_t, ScrambledHeadSize + 1> work{};
    const std::int64_t headWanted = std::min<std::int64_t>(L, ScrambledHeadSize);
    const std::int64_t H = readFully(file_.fd(), work.data(), headWanted, BeginP_, &readError);
    if (readError)
        return readFailure(readError);
    DescrambleBuffer(work.data(), ScrambledHeadSize);
    if (writeFully(fd, work.data(), H) != H)
        return writeFailure(errno);
    delivered_ = H;

    if (H == headWanted && L > H) {
        // A few plain bytes more bring the output to a page boundary, where
        // the kernel copies whole pages markedly faster.
        std::array<std::uint8_t, AlignedTailStart - ScrambledHeadSize> bridge;
        const std::int64_t bridgeWanted = std::min<std::int64_t>(L, AlignedTailStart) - H;
        const std::int64_t B
            = readFully(file_.fd(), bridge.data(), bridgeWanted, std::int64_t(BeginP_) + H, &readError);
        if (readError)
            return readFailure(readError);
        if (writeFully(fd, bridge.data(), B) != B)
            return writeFailure(errno);
        delivered_ += B;

        if (B == bridgeWanted && L > delivered_) {
            std::int64_t offset = std::int64_t(BeginP_) + delivered_;
            std::int64_t moved = 0;
            Transfer t = kernelCopy(file_.fd(), &offset, fd, L - delivered_, &moved);
            delivered_ += moved;
            if (t == Transfer::Unsupported) {
                t = bufferedCopy(file_.fd(), &offset, fd, L - delivered_, &moved);
                delivered_ += moved;
            }
            if (t == Transfer::ReadFailed)
                return readFailure(errno);
            if (t == Transfer::Failed)
                return writeFailure(errno);
        }
    }
    file_.close();
    // Never made up with zeros: the movie would look whole and be broken.
    if (delivered_ < L) {
        s.fault = MediaFault::ContainerShrank;
        s.delivered = delivered_;
    }
    return s;
}

namespace {

// Creates file (see createDestination), copies the item into it and closes
// it; a file that did not get every byte is removed. name stands for the
// file in messages.
MediaStatus writeItemFile(MediaSource& source, const std::string& file, const std::string& name, unsigned mode)
{
    FileHandle dest;
    MediaStatus s = createDestination(file, dest, mode);
    if (!s.ok()) {
        s.file = name;
        return s;
    }
    s = source.copyTo(dest.fd(), name);
    source.close();
    if (s.ok() && ::close(dest.release()) != 0) {
        s.fault = MediaFault::DestinationNotWritten;
        s.file = name;
        s.error = errno;
    }
    if (!s.ok()) {
        dest.close();
        ::unlink(file.c_str());
    }
    return s;
}

} // namespace

MediaStatus extractMediaItem(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                             const std::string& destPath, const std::string& installDir)
{
    MediaSource source;
    MediaStatus s = MediaSource::open(containerPath, BeginP, EndP, source, installDir);
    if (!s.ok())
        return s;
    return writeItemFile(source, destPath, destPath, 0600);
}

MediaStatus saveMediaItem(MediaSource& source, const std::string& path, const FileSet& keep)
{
    MediaStatus s;
    s.file = path;
    auto refuse = [&](MediaFault fault, std::string detail = {}) {
        s.fault = fault;
        s.detail = std::move(detail);
        return s;
    };
    struct stat named {}, target {};
    const bool exists = ::lstat(path.c_str(), &named) == 0;
    const bool leads = exists && ::stat(path.c_str(), &target) == 0; // where a link leads
    if (leads && keep.holds(target))
        return refuse(MediaFault::DestinationIsContainer);
    if (leads && (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))) {
        // A device or pipe takes the movie as it comes (/dev/null, a FIFO).
        FileHandle out(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!out.isOpen()) {
            s.fault = MediaFault::DestinationNotCreated;
            s.error = errno;
            return s;
        }
        if (keep.holds(out.fd()))
            return refuse(MediaFault::DestinationIsContainer);
        s = source.copyTo(out.fd(), path);
        source.close();
        return s;
    }
    if (exists) {
        if (S_ISLNK(named.st_mode))
            return refuse(MediaFault::DestinationRefused, "it is a symbolic link, which is never written through");
        if (S_ISDIR(named.st_mode))
            return refuse(MediaFault::DestinationRefused, "it is a folder");
        if (!S_ISREG(named.st_mode))
            return refuse(MediaFault::DestinationRefused, "it is neither a file, a character device nor a pipe");
        if (const std::optional<std::string> why = platform::replaceRefusal(path))
            return refuse(MediaFault::DestinationRefused, *why);
    }

    const std::string partial = path + ".part-" + std::to_string(::getpid());
    s = writeItemFile(source, partial, path, 0666); // the umask applies, never the container's mode
    if (s.ok() && ::rename(partial.c_str(), path.c_str()) != 0) {
        s.fault = MediaFault::DestinationNotCreated;
        s.file = path;
        s.error = errno;
        ::unlink(partial.c_str());
    }
    return s;
}

bool ExtractMediaSegment(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                         const std::string& destPath)
{
    try {
        return extractMediaItem(containerPath, BeginP, EndP, destPath).ok();
    } catch (...) {
        return false;
    }
}

} // namespace zandrel::media
