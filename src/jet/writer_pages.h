#pragma once
// Building blocks of the Jet 4.0 writer: data pages filled with rows from
// the end downwards, and usage maps. Offsets and little-endian stores come
// from layout.h, which the reader uses too.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "jet/header.h"
#include "jet/layout.h"

namespace jet::writer {

constexpr std::size_t PageSize = header::PageSize;
constexpr std::size_t DataPageHeader = layout::DataPageHeader;
constexpr std::size_t MaxRowSize = 4060;    // what Access and Jackcess put in one row
constexpr unsigned MaxRowsPerPage = 255;    // row numbers in page/row pointers are one byte
constexpr std::uint32_t MaxPages = layout::MaxFileSize / PageSize;
constexpr std::size_t MapRowSize = 69;      // usage-map rows as Access writes them
constexpr std::uint32_t InlineMapPages = 64 * 8;
constexpr std::uint32_t PagesPerBitmapPage = (PageSize - 4) * 8;
constexpr std::uint32_t LvalOwner = 0x4C41564C; // "LVAL"

using layout::readLe32;
using layout::writeLe16;
using layout::writeLe32;

inline void putDouble(std::uint8_t* p, double v)
{
    std::memcpy(p, &v, sizeof v); // x86 and ARM Linux are little-endian, as the format is
}

// A page and a row on it, as Jet stores it: (page << 8) | row.
inline std::uint32_t pageRow(std::uint32_t page, unsigned row)
{
    return (page << 8) | row;
}

// A run of data pages (type 0x01) of one owner, numbered from 0 until the
// writer knows where the run goes in the file.
class PageStream {
public:
    explicit PageStream(std::uint32_t owner) : owner_(owner) {}

    std::uint32_t firstPage = 0; // where the run starts in the file, once known

    // Room for a row of len bytes (at most MaxRowSize + 20); returns the
    // byte offset of the row in bytes() and where it is: the page within
    // the run and the row number on that page.
    std::size_t reserve(std::size_t len, std::uint32_t& page, unsigned& row);

    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(bytes_.size() / PageSize); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void startPage();

    std::uint32_t owner_;
    std::vector<std::uint8_t> bytes_;
    std::size_t rowEnd_ = 0; // offset, within the current page, where the last row starts
    unsigned rows_ = 0;
};

// Usage maps: rows saying which pages belong to something (or, in the file's
// free-page map, which pages are free). Type 0 keeps a bitmap of up to 512
// pages in the row itself; type 1 points to 0x05 bitmap pages of 32736
// pages each.

// Inline map (type 0) with a bitmap of bitmapBytes bytes from page start
// (a multiple of 8, as Jackcess keeps it), bits [from, to) set.
std::vector<std::uint8_t> inlineMap(std::uint32_t start, std::size_t bitmapBytes, std::uint32_t from, std::uint32_t to);

// Reference map (type 1) covering the 32736-page windows w0..w1, bits
// [from, to) set. Its bitmap pages are numbered from firstBitmapPage and
// their images are appended to bitmapPages.
std::vector<std::uint8_t> referenceMap(std::uint32_t w0, std::uint32_t w1, std::uint32_t from, std::uint32_t to,
                                       std::uint32_t firstBitmapPage, std::vector<std::uint8_t>& bitmapPages);

// The map of the pages [first, first + count): inline when they fit one
// 512-page window, otherwise a reference map. bitmapPagesNeeded() tells how
// many bitmap pages ownedPagesMap() will append.
std::uint32_t bitmapPagesNeeded(std::uint32_t first, std::uint32_t count);
std::vector<std::uint8_t> ownedPagesMap(std::uint32_t first, std::uint32_t count, std::uint32_t firstBitmapPage,
                                        std::vector<std::uint8_t>& bitmapPages);

} // namespace jet::writer
