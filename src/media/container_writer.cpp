/*
 * Packs movies into numbered container files in one directory, each at most maxContainerSize
 * bytes, and returns for each movie its container name and byte range. add reads from memory and
 * addFile from a regular file, both through a Source callback into append. append opens the next
 * container when the item does not fit, copies it in chunks and scrambles its first
 * ScrambledHeadSize bytes. Containers are created exclusively and write-locked, and closeCurrent
 * fsyncs them. Only a successful finish keeps them; otherwise the destructor unlinks every
 * container created, and after a failure append and finish refuse.
 */
#include "media/container_writer.h"

#include "media/descramble.h"
#include "media/file_access.h"
#include "platform/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zandrel::media {

namespace {
constexpr std::size_t ChunkSize = 1u << 20;
}

// Hands out an item's plain bytes chunk by chunk.
struct ContainerWriter::Source {
    // append treats any count other than the one asked for as a failure.
    std::function<std::int64_t(char* buffer, std::int64_t count)> read; // bytes given, or -1
    std::string name;
};

ContainerWriter::ContainerWriter(std::filesystem::path directory, ContainerWriterOptions options)
    : directory_(std::move(directory))
    , options_(std::move(options))
{
    // The limit stays within int32 because ContainerItem holds offsets as int32, so size_ + length
    // always fits the casts in append.
    options_.maxContainerSize = std::clamp<std::int64_t>(options_.maxContainerSize, 1, 2147483647);
}

ContainerWriter::~ContainerWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Without a successful finish, even completed containers are removed.
    if (!finished_) {
        for (const auto& name : names_)
            ::unlink((directory_ / name).c_str());
    }
}

void ContainerWriter::failWith(const std::string& message)
{
    // Only failures after writing begins set failed_; the checks at the top of append throw
    // without it, so a rejected item leaves the writer usable.
    failed_ = true;
    throw Error(message);
}

void ContainerWriter::closeCurrent()
{
    if (fd_ < 0)
        return;
    // fd_ is cleared first so the destructor does not close the descriptor again if failWith
    // throws.
    const int fd = fd_;
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    // errno is saved because close may overwrite it; the message reports close's error when fsync
    // succeeded, and fsync's otherwise.
    const int error = errno;
    if (::close(fd) != 0 || !synced)
        failWith("Cannot write container \"" + (directory_ / names_.back()).string() + "\": "
                 + std::strerror(synced ? errno : error));
}

void ContainerWriter::openNext()
{
    closeCurrent();
    char number[16];
    // The third container, for example, is named prefix + "003" + suffix.
    std::snprintf(number, sizeof number, "%03zu", names_.size() + 1);
    const std::string name = options_.namePrefix + number + options_.nameSuffix;
    const std::filesystem::path path = directory_ / name;
    // O_EXCL never overwrites an existing file, and O_NOFOLLOW refuses a symbolic link as the
    // final component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        failWith("Cannot create container \"" + path.string() + "\": "
                 + (error == EEXIST ? std::string("a file of that name exists") : std::strerror(error)));
    }
    // Recorded before locking, so a lock failure still leaves the file listed for the destructor
    // to remove.
    names_.push_back(name);
    fd_ = fd;
    size_ = 0;
    // Readers take a shared lock, so nobody extracts from a half-written container.
    if (!lockWholeFile(fd_, F_WRLCK))
        failWith("Cannot lock container \"" + path.string() + "\": " + std::strerror(errno));
}

ContainerItem ContainerWriter::append(std::int64_t length, Source& source)
{
    if (finished_ || failed_)
        throw Error("The container writer is closed");
    if (length <= 0)
        throw Error("Cannot store \"" + source.name + "\": the movie is empty");
    if (length > options_.maxContainerSize)
        throw Error("Cannot store \"" + source.name + "\": it is " + std::to_string(length)
                    + " bytes, more than the container size limit of "
                    + std::to_string(options_.maxContainerSize) + " bytes");
    // With a limit of 100, size_ 70 and length 40, a new container starts and the item occupies 0
    // to 40; an item equal to the limit fills a container alone.
    if (fd_ < 0 || size_ + length > options_.maxContainerSize)
        openNext();

    // The end offset is the one just past the item's last byte.
    ContainerItem item{names_.back(), static_cast<std::int32_t>(size_), static_cast<std::int32_t>(size_ + length)};
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, ChunkSize)));
    std::int64_t done = 0;
    while (done < length) {
        const std::int64_t want = std::min<std::int64_t>(length - done, std::int64_t(chunk.size()));
        const std::int64_t got = source.read(chunk.data(), want);
        if (got != want)
            failWith("Cannot read \"" + source.name + "\": it changed or could not be read while being stored");
        // The head is counted from the item's own start, so it may span several chunks.
        if (done < ScrambledHeadSize) {
            const std::int64_t head = std::min<std::int64_t>(ScrambledHeadSize - done, got);
            ScrambleBuffer(reinterpret_cast<std::uint8_t*>(chunk.data()), head);
        }
        if (writeFully(fd_, chunk.data(), got) != got)
            failWith("Cannot write container \"" + (directory_ / names_.back()).string() + "\": "
                     + std::strerror(errno));
        done += got;
    }
    // size_ advances only once the whole item is written.
    size_ += length;
    return item;
}

ContainerItem ContainerWriter::add(std::string_view movie)
{
    std::size_t offset = 0;
    // The callback holds movie and offset by reference, so it is used only during this append
    // call.
    Source source{[&](char* buffer, std::int64_t count) {
                      const auto n = std::min<std::size_t>(std::size_t(count), movie.size() - offset);
                      std::memcpy(buffer, movie.data() + offset, n);
                      offset += n;
                      return std::int64_t(n);
                  },
                  "movie of " + std::to_string(movie.size()) + " bytes"};
    return append(std::int64_t(movie.size()), source);
}

ContainerItem ContainerWriter::addFile(const std::filesystem::path& movie)
{
    FileHandle file(::open(movie.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.fd(), &st) != 0)
        throw Error("Cannot read \"" + movie.string() + "\": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw Error("Cannot read \"" + movie.string() + "\": not a regular file");
    std::int64_t offset = 0;
    Source source{[&](char* buffer, std::int64_t count) {
                      const std::int64_t n = readFully(file.fd(), buffer, count, offset);
                      offset += n;
                      return n;
                  },
                  movie.string()};
    // The length comes from fstat at open; a file that has shrunk since then yields a short read,
    // which append treats as a failure.
    return append(st.st_size, source);
}

void ContainerWriter::finish()
{
    if (finished_)
        return;
    // finished_ stays false here, so the destructor still removes the containers.
    if (failed_)
        throw Error("The container writer failed earlier; its containers are incomplete");
    // If closing fails, failWith throws before finished_ is set, and the containers are removed.
    closeCurrent();
    finished_ = true;
}

} // namespace zandrel::media
