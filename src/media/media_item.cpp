#include "media/media_item.h"

#include "media/descramble.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace zandrel::media {

namespace {

// Large items get huge pages where the kernel offers them: far fewer page
// faults when a big movie is copied.
constexpr std::size_t HugePageThreshold = 4u << 20;

std::uint8_t* allocateZeroed(std::size_t size)
{
    // Anonymous memory arrives zero-filled, so the zeroing costs nothing up front.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= HugePageThreshold)
        ::madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<std::uint8_t*>(p);
}

} // namespace

MediaItem::MediaItem(MediaItem&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , delivered_(std::exchange(other.delivered_, 0))
{
}

MediaItem& MediaItem::operator=(MediaItem&& other) noexcept
{
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        delivered_ = std::exchange(other.delivered_, 0);
    }
    return *this;
}

MediaItem::~MediaItem()
{
    reset();
}

void MediaItem::reset() noexcept
{
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    delivered_ = 0;
}

MediaStatus MediaItem::read(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP, MediaItem& out)
{
    out.reset();
    MediaStatus status;
    status.file = containerPath;
    status.BeginP = BeginP;
    status.EndP = EndP;
    if (!(BeginP < EndP)) {
        status.fault = MediaFault::EmptyRange;
        return status;
    }
    if (BeginP < 0) {
        status.fault = MediaFault::NegativeBegin;
        return status;
    }

    FileHandle container;
    std::int64_t size = -1;
    MediaStatus opened = openContainer(containerPath, container, size);
    if (!opened.ok()) {
        opened.BeginP = BeginP;
        opened.EndP = EndP;
        return opened;
    }
    status.containerSize = size;
    if (size < EndP) {
        status.fault = MediaFault::BeyondContainer;
        return status;
    }

    const std::size_t length = static_cast<std::size_t>(std::int64_t(EndP) - BeginP);
    std::uint8_t* buffer = allocateZeroed(length);
    if (!buffer) {
        status.fault = MediaFault::OutOfMemory;
        status.error = ENOMEM;
        return status;
    }
    out.data_ = buffer;
    out.size_ = length;
    const std::int64_t n = readFully(container.fd(), buffer, std::int64_t(length), BeginP);
    container.close();
    out.delivered_ = static_cast<std::size_t>(n);

    // The head goes through a fixed work area one byte longer than the
    // scrambled head; its last byte never reaches the item.
    const std::size_t head = std::min<std::size_t>(out.delivered_, ScrambledHeadSize);
    std::array<std::uint8_t, ScrambledHeadSize + 1> work{};
    std::memcpy(work.data(), buffer, head);
    DescrambleBuffer(work.data(), ScrambledHeadSize);
    std::memcpy(buffer, work.data(), head);
    return status;
}

MediaStatus MediaItem::writeNewFile(const std::string& path) const
{
    FileHandle dest;
    MediaStatus status = createDestination(path, dest);
    if (!status.ok())
        return status;
    const std::int64_t written = writeFully(dest.fd(), data_, std::int64_t(size_));
    const int error = errno;
    const bool closed = ::close(dest.release()) == 0;
    if (written != std::int64_t(size_) || !closed) {
        ::unlink(path.c_str());
        status.fault = MediaFault::DestinationNotWritten;
        status.file = path;
        status.error = written != std::int64_t(size_) ? error : errno;
    }
    return status;
}

bool ExtractMediaSegment(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                         const std::string& destPath)
{
    try {
        MediaItem item;
        if (!MediaItem::read(containerPath, BeginP, EndP, item).ok())
            return false;
        return item.writeNewFile(destPath).ok();
    } catch (...) {
        return false;
    }
}

} // namespace zandrel::media
