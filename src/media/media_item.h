#pragma once
// One media item of a container: its byte range checked, then copied out
// with the head descrambled.
#include "media/file_access.h"

#include <cstdint>
#include <string>

namespace zandrel::media {

class MediaSource {
public:
    // Checks the range (BeginP < EndP, BeginP >= 0) before touching the
    // container, then opens it (see openContainer: with installDir given,
    // only a container inside the installation) and checks that EndP lies
    // inside it.
    static MediaStatus open(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                            MediaSource& out, const std::string& installDir = {});

    std::int64_t length() const noexcept { return std::int64_t(EndP_) - BeginP_; }
    std::int64_t containerSize() const noexcept { return containerSize_; }

    // Writes the plain item to fd from its current position: the head
    // descrambled, the rest as stored. A read that fails fails the copy
    // (ContainerUnreadable), and so does a container that ends before the
    // item does, having shrunk since it was opened (ContainerShrank): what
    // was written is then incomplete. destName names fd in messages. The
    // tail is copied by the kernel where it can, so a large item never
    // passes through this process.
    MediaStatus copyTo(int fd, const std::string& destName);

    // Plain bytes [offset, offset + count) of the item into buffer; returns
    // how many the container delivered, or -1 when a read failed.
    std::int64_t readPlain(std::int64_t offset, void* buffer, std::int64_t count) const;

    // Bytes the last copyTo read from the container.
    std::int64_t delivered() const noexcept { return delivered_; }

    void close() noexcept { file_.close(); }

private:
    MediaStatus status() const;
    FileHandle file_;
    std::string path_;
    std::int32_t BeginP_ = 0;
    std::int32_t EndP_ = 0;
    std::int64_t containerSize_ = -1;
    std::int64_t delivered_ = 0;
};

// Copies the item into a new file destPath, its head descrambled. True when
// destPath now holds all EndP - BeginP plain bytes; a destination that could
// not be written in full is removed. Never throws.
bool ExtractMediaSegment(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                         const std::string& destPath);

// The same with the reason for a failure; with installDir given, only from
// a container inside the installation (see openContainer).
MediaStatus extractMediaItem(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                             const std::string& destPath, const std::string& installDir = {});

// Saves the item of an opened source as path for the user to keep. A new
// file, or one replacing a regular file of the user's that is not
// read-only, is written beside it under a temporary name first, then
// renamed over it, so path is never left half-written; it gets the user's
// umask. A character device or pipe that path names (also through a link:
// /dev/stdout) is written into, not replaced. Refused, leaving path as it
// is: any file in keep (the containers the catalogue reads from), a
// symbolic link to anything else, a folder, a block device or socket, and
// a read-only file.
MediaStatus saveMediaItem(MediaSource& source, const std::string& path, const FileSet& keep = {});

} // namespace zandrel::media
