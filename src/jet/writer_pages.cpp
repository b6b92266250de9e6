/*
 * Builds the pages of the Jet writer: PageStream fills data pages with rows packed from the page
 * end downwards, with a two-byte offset table growing up from the header. Usage-map rows record
 * which pages an owner holds. ownedPagesMap picks an inline bitmap when the pages fit one 512-page
 * window aligned to 8, and otherwise a reference map whose bitmap pages it appends to the caller's
 * buffer. bitmapPagesNeeded predicts that count so the caller can number those pages before
 * building the map.
 */
#include "jet/writer_pages.h"

#include <algorithm>

namespace jet::writer {
namespace {

constexpr std::size_t ReferencePointers = (MapRowSize - 1) / 4; // 17, as in Access's rows

// Sets the bits for pages [from, to) clipped to the window [base, base + bits); e.g. base 8, bits
// 16, from 5, to 12 sets bits 0 to 3. The upper bound is summed in 64 bits so a window near the
// top of the 32-bit range cannot wrap.
void setBits(std::uint8_t* bitmap, std::uint32_t base, std::uint32_t bits, std::uint32_t from, std::uint32_t to)
{
    const std::uint32_t lo = std::max(from, base);
    const std::uint32_t hi = std::min<std::uint64_t>(to, std::uint64_t(base) + bits);
    for (std::uint32_t page = lo; page < hi; ++page) {
        const std::uint32_t bit = page - base;
        bitmap[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
}

} // namespace

void PageStream::startPage()
{
    const std::size_t at = bytes_.size();
    // Grows geometrically, at least 16 pages at a time, so adding a page does not reallocate every
    // time.
    if (bytes_.capacity() < at + PageSize)
        bytes_.reserve(std::max<std::size_t>(2 * bytes_.capacity(), 16 * PageSize));
    bytes_.resize(at + PageSize, 0);
    std::uint8_t* p = bytes_.data() + at;
    p[0] = layout::PageData;
    p[1] = 0x01;
    writeLe16(p + layout::DataPageFreeSpaceOffset, PageSize - DataPageHeader);
    writeLe32(p + layout::OwnerOffset, owner_);
    rowEnd_ = PageSize;
    rows_ = 0;
}

std::size_t PageStream::reserve(std::size_t len, std::uint32_t& page, unsigned& row)
{
    // A new page starts when there is none yet, when 255 rows are used, or when the row would
    // overlap the offset table once its own entry is added; e.g. with 3 rows it needs
    // DataPageHeader + 8 + len bytes below rowEnd_.
    if (bytes_.empty() || rows_ == MaxRowsPerPage || rowEnd_ < DataPageHeader + 2 * (rows_ + 1) + len)
        startPage();
    std::uint8_t* p = bytes_.data() + bytes_.size() - PageSize;
    rowEnd_ -= len;
    writeLe16(p + DataPageHeader + 2 * rows_, static_cast<std::uint32_t>(rowEnd_));
    ++rows_;
    writeLe16(p + layout::Jet4.rowCountOffset, rows_);
    // Free space is the gap between the end of the offset table and the lowest row, recomputed
    // after each row.
    writeLe16(p + layout::DataPageFreeSpaceOffset, static_cast<std::uint16_t>(rowEnd_ - DataPageHeader - 2 * rows_));
    page = pageCount() - 1;
    row = rows_ - 1;
    // Offset from the start of bytes(), since the row lies in the last page.
    return bytes_.size() - PageSize + rowEnd_;
}

// Row layout: type byte 0, the start page as LE32, then the bitmap; 64 bitmap bytes from start 8
// cover pages 8 to 519.
std::vector<std::uint8_t> inlineMap(std::uint32_t start, std::size_t bitmapBytes, std::uint32_t from, std::uint32_t to)
{
    std::vector<std::uint8_t> row(5 + bitmapBytes, 0);
    row[0] = 0x00;
    writeLe32(row.data() + 1, start);
    setBits(row.data() + 5, start, static_cast<std::uint32_t>(bitmapBytes * 8), from, to);
    return row;
}

std::vector<std::uint8_t> referenceMap(std::uint32_t w0, std::uint32_t w1, std::uint32_t from, std::uint32_t to,
                                       std::uint32_t firstBitmapPage, std::vector<std::uint8_t>& bitmapPages)
{
    std::vector<std::uint8_t> row(1 + 4 * ReferencePointers, 0);
    row[0] = 0x01;
    // Slot w is indexed by absolute window number, and the bitmap pages are numbered consecutively
    // from firstBitmapPage in window order; windows past the 17 slots get neither a pointer nor a
    // page.
    for (std::uint32_t w = w0; w <= w1 && w < ReferencePointers; ++w) {
        writeLe32(row.data() + 1 + 4 * w, firstBitmapPage + (w - w0));
        const std::size_t at = bitmapPages.size();
        bitmapPages.resize(at + PageSize, 0);
        std::uint8_t* p = bitmapPages.data() + at;
        p[0] = layout::PageUsageBitmap;
        p[1] = 0x01;
        // The bitmap starts 4 bytes into the page, and window w begins at page w *
        // PagesPerBitmapPage.
        setBits(p + 4, w * PagesPerBitmapPage, PagesPerBitmapPage, from, to);
    }
    return row;
}

std::uint32_t bitmapPagesNeeded(std::uint32_t first, std::uint32_t count)
{
    // Inline when the pages, counted from first rounded down to a multiple of 8, span at most 512;
    // e.g. first 10, count 500 gives 502. Otherwise one bitmap page per window touched: first 0,
    // count 40000 touches windows 0 and 1, so 2.
    if (count == 0 || first + count - (first & ~7u) <= InlineMapPages)
        return 0;
    return (first + count - 1) / PagesPerBitmapPage - first / PagesPerBitmapPage + 1;
}

std::vector<std::uint8_t> ownedPagesMap(std::uint32_t first, std::uint32_t count, std::uint32_t firstBitmapPage,
                                        std::vector<std::uint8_t>& bitmapPages)
{
    if (bitmapPagesNeeded(first, count) == 0)
        return inlineMap(count ? first & ~7u : 0, MapRowSize - 5, first, first + count);
    return referenceMap(first / PagesPerBitmapPage, (first + count - 1) / PagesPerBitmapPage, first, first + count,
                        firstBitmapPage, bitmapPages);
}

} // namespace jet::writer
