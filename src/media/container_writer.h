#pragma once
// Packs movie files into container files, the stored form the catalogue's
// "EntityEnData" rows point into: each item's first bytes scrambled, the
// rest plain, items back to back with nothing in between.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel::media {

// Where an item went: the container's file name (relative to the directory
// the writer fills, the SerialNo of its row) and its byte range.
struct ContainerItem {
    std::string SerialNo;
    std::int32_t BeginP = 0;
    std::int32_t EndP = 0;
};

struct ContainerWriterOptions {
    // Container names are prefix + number (from 1, at least three digits) + suffix.
    std::string namePrefix = "Media";
    std::string nameSuffix = ".dat";
    // A container never grows beyond this; offsets are 32-bit signed.
    std::int64_t maxContainerSize = 2147483647;
};

class ContainerWriter {
public:
    // Fills directory, which must exist. Containers are new files: an
    // existing file of the same name is an error, never overwritten.
    explicit ContainerWriter(std::filesystem::path directory, ContainerWriterOptions options = {});
    // Without finish(), removes every container it created: a build that
    // failed halfway leaves nothing behind.
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Appends one movie to the current container, or to a new one when it
    // would not fit. Throws zandrel::Error for an empty movie, one larger
    // than the size limit, or a failed write (the writer is then unusable).
    ContainerItem add(std::string_view movie);
    ContainerItem addFile(const std::filesystem::path& movie);

    // Flushes and closes the last container; the containers then stay.
    void finish();

    // Names of the containers written so far, in order.
    const std::vector<std::string>& containers() const noexcept { return names_; }

private:
    struct Source;
    ContainerItem append(std::int64_t length, Source& source);
    void openNext();
    void closeCurrent();
    [[noreturn]] void failWith(const std::string& message);

    std::filesystem::path directory_;
    ContainerWriterOptions options_;
    std::vector<std::string> names_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

} // namespace zandrel::media
