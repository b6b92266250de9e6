#pragma once
// One media item taken out of its container: the byte range read whole
// into memory, its head descrambled.
#include "media/file_access.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel::media {

class MediaItem {
public:
    MediaItem() = default;
    MediaItem(MediaItem&& other) noexcept;
    MediaItem& operator=(MediaItem&& other) noexcept;
    MediaItem(const MediaItem&) = delete;
    MediaItem& operator=(const MediaItem&) = delete;
    ~MediaItem();

    // Reads bytes BeginP (included) to EndP (excluded) of the container
    // with one allocation and one read, and descrambles the head. Bytes the
    // read did not deliver stay zero; that is not a failure.
    static MediaStatus read(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                            MediaItem& out);

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t delivered() const noexcept { return delivered_; } // bytes the read gave
    std::string_view bytes() const noexcept { return {reinterpret_cast<const char*>(data_), size_}; }

    // Writes the item as the new file path (see createDestination); a file
    // that could not be written in full is removed again.
    MediaStatus writeNewFile(const std::string& path) const;

private:
    void reset() noexcept;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t delivered_ = 0;
};

// Copies the item into a new file destPath, its head descrambled. True when
// destPath now holds all EndP - BeginP plain bytes. Never throws.
bool ExtractMediaSegment(const std::string& containerPath, std::int32_t BeginP, std::int32_t EndP,
                         const std::string& destPath);

} // namespace zandrel::media
