#pragma once
// Opening containers and creating extracted files, the careful way: files
// are locked against other programs while open (open file description
// locks), and a new file is never opened through a link or on top of a
// file someone else put there.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel::media {

// An open file descriptor, closed (and its lock released) on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    int fd() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    void close() noexcept;

private:
    int fd_ = -1;
};

// What went wrong with a media file; Ok when nothing did.
enum class MediaFault : std::uint8_t {
    Ok,
    EmptyRange,        // BeginP >= EndP
    NegativeBegin,     // BeginP < 0
    BadContainerName,  // absolute, or leads out of the data directory
    ContainerMissing,  // no such file
    ContainerUnreadable,
    ContainerNotRegular,
    ContainerOutside,  // a link leading out of the installation
    ContainerInUse,    // another program holds a conflicting lock
    BeyondContainer,   // EndP larger than the container
    ContainerShrank,   // the container ended before the item did, while it was read
    OutOfMemory,
    DestinationNotCreated,
    DestinationInUse,
    DestinationNotWritten,
    DestinationIsContainer, // the same file as a container of the catalogue
    DestinationRefused,     // a link, folder, read-only file ...: detail says which
};

struct MediaStatus {
    MediaFault fault = MediaFault::Ok;
    int error = 0;                  // errno, where one applies
    std::string file;               // the file concerned
    std::int32_t BeginP = 0;
    std::int32_t EndP = 0;
    std::int64_t containerSize = -1; // when known
    std::int64_t delivered = -1;     // ContainerShrank: the item's bytes that were there
    std::string detail;             // extra text (BadContainerName, ContainerOutside, DestinationRefused)

    bool ok() const noexcept { return fault == MediaFault::Ok; }
    // One line for the user: what failed, naming the file and the range
    // (a NUL in a name shown as \0).
    std::string message() const;
};

// Files a movie is never written over, known by identity (device and
// inode), so that no other name of one gets past: a link, a hard link.
class FileSet {
public:
    // Adds the file path leads to; nothing when there is none.
    void add(const std::string& path);
    bool holds(const struct stat& st) const;
    bool holds(int fd) const;

private:
    std::vector<std::pair<dev_t, ino_t>> ids_;
};

// The full path of container SerialNo in the data directory dataDir
// (InstallationPaths::DataDir), resolved the way installation names are
// (backslashes, any letter case). Throws zandrel::Error when SerialNo is
// absolute or leads out of the directory.
std::string containerPath(const std::string& dataDir, std::string_view SerialNo);

// Opens a container for reading: a regular file only (a pipe or device is
// never opened), under a shared lock that fails while another program
// holds an exclusive one (a container being written). With installDir
// given, a container whose real path leads out of the installation (a link,
// or a folder under Data that is one) is refused. size receives the
// container's length.
MediaStatus openContainer(const std::string& path, FileHandle& out, std::int64_t& size,
                          const std::string& installDir = {});

// Creates path as a new file, by default readable and writable by the user
// only, under an exclusive lock. An existing regular file of the user's by
// that name is removed first; anything else there (a link, a directory,
// another user's file, a read-only one) makes the creation fail.
MediaStatus createDestination(const std::string& path, FileHandle& out, unsigned mode = 0600);

// Takes an open file description lock on the whole file without waiting:
// F_RDLCK (shared) or F_WRLCK (exclusive). False when someone else holds a
// conflicting one (errno is then set).
bool lockWholeFile(int fd, short type);

// Reads up to count bytes at offset, retrying short reads; returns the
// number delivered before end of file or an error. *error, when given,
// receives the errno of a read that failed, or 0 when the reading stopped
// only at the end of the file.
std::int64_t readFully(int fd, void* buffer, std::int64_t count, std::int64_t offset, int* error = nullptr);
// Writes count bytes; returns the number written before an error.
std::int64_t writeFully(int fd, const void* buffer, std::int64_t count);

} // namespace zandrel::media
