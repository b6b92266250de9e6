#pragma once
// Small edits of Jet files the product's writer made, as a damaged copy or
// a hand edit would leave them: row counts, deleted flags, catalogue rows.
#include <cstdint>
#include <string>
#include <vector>

#include "jet/layout.h"

namespace jettest {

constexpr std::size_t PageSize = jet::layout::Jet4.pageSize;
constexpr std::uint32_t CataloguePage = jet::layout::CatalogPage; // MSysObjects' definition

// Little-endian fields of a file image held in a string.
inline std::uint32_t le16(const std::string& s, std::size_t at)
{
    return jet::layout::readLe16(s.data() + at);
}

inline std::uint32_t le32(const std::string& s, std::size_t at)
{
    return jet::layout::readLe32(s.data() + at);
}

inline void put16(std::string& s, std::size_t at, std::uint32_t v)
{
    jet::layout::writeLe16(s.data() + at, static_cast<std::uint16_t>(v));
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    jet::layout::writeLe32(s.data() + at, v);
}

// The definition pages of the user tables, in the order they were given to
// the writer (it places them after the catalogue's, one page each for
// tables of few columns).
inline std::vector<std::uint32_t> definitionPages(const std::string& image)
{
    std::vector<std::uint32_t> pages;
    for (std::uint32_t pg = CataloguePage + 1; (pg + 1) * PageSize <= image.size(); ++pg) {
        const std::size_t at = pg * PageSize;
        if (image[at] == jet::layout::PageTableDefinition &&
            std::uint8_t(image[at + jet::layout::Jet4.tableTypeOffset]) == jet::layout::UserTable)
            pages.push_back(pg);
    }
    return pages;
}

// Byte offsets of the data pages of the table defined on page owner.
inline std::vector<std::size_t> dataPages(const std::string& image, std::uint32_t owner)
{
    std::vector<std::size_t> pages;
    for (std::size_t at = PageSize; at + PageSize <= image.size(); at += PageSize)
        if (image[at] == jet::layout::PageData && le32(image, at + jet::layout::OwnerOffset) == owner)
            pages.push_back(at);
    return pages;
}

// The row count a table's definition keeps, moved by delta.
inline void shiftStoredRowCount(std::string& image, std::uint32_t tdef, int delta)
{
    const std::size_t at = tdef * PageSize + jet::layout::Jet4.tdefRowCountOffset;
    put32(image, at, le32(image, at) + static_cast<std::uint32_t>(delta));
}

// The number of rows a data page (at byte offset page) says it has, moved by delta.
inline void shiftPageRowCount(std::string& image, std::size_t page, int delta)
{
    const std::size_t at = page + jet::layout::Jet4.rowCountOffset;
    put16(image, at, le16(image, at) + static_cast<std::uint32_t>(delta));
}

// Sets the deleted flag of one row of a data page.
inline void markRowDeleted(std::string& image, std::size_t page, unsigned row)
{
    const std::size_t at = page + jet::layout::DataPageHeader + 2 * row;
    put16(image, at, le16(image, at) | jet::layout::RowDeleted);
}

// Marks a page free in the file's free-page map (row 0 of page 1, inline).
inline void markPageFree(std::string& image, std::uint32_t pg)
{
    const std::size_t map = jet::layout::FreePageMapPage * PageSize +
                            (le16(image, jet::layout::FreePageMapPage * PageSize + jet::layout::DataPageHeader) &
                             jet::layout::RowOffsetMask);
    const std::uint32_t bit = pg - le32(image, map + 1);
    image[map + 5 + bit / 8] = static_cast<char>(image[map + 5 + bit / 8] | (1 << (bit % 8)));
}

} // namespace jettest
