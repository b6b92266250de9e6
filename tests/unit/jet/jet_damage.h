#pragma once
// Small edits of Jet files the product's writer made, as a damaged copy or
// a hand edit would leave them: row counts, deleted flags, catalogue rows.
#include <cstdint>
#include <string>
#include <vector>

#include "jet/layout.h"

namespace jettest {

constexpr std::size_t PageSize = 4096;
constexpr std::uint32_t CataloguePage = 2; // MSysObjects' definition

inline std::uint32_t le16(const std::string& s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}

inline std::uint32_t le32(const std::string& s, std::size_t at)
{
    return le16(s, at) | le16(s, at + 2) << 16;
}

inline void put16(std::string& s, std::size_t at, std::uint32_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    put16(s, at, v);
    put16(s, at + 2, v >> 16);
}

// The definition pages of the user tables, in the order they were given to
// the writer (it places them after the catalogue's, one page each for
// tables of few columns).
inline std::vector<std::uint32_t> definitionPages(const std::string& image)
{
    std::vector<std::uint32_t> pages;
    for (std::uint32_t pg = CataloguePage + 1; (pg + 1) * PageSize <= image.size(); ++pg) {
        const std::size_t at = pg * PageSize;
        if (image[at] == 0x02 && std::uint8_t(image[at + jet::layout::TdefTableTypeOffset]) == jet::layout::UserTable)
            pages.push_back(pg);
    }
    return pages;
}

// Byte offsets of the data pages of the table defined on page owner.
inline std::vector<std::size_t> dataPages(const std::string& image, std::uint32_t owner)
{
    std::vector<std::size_t> pages;
    for (std::size_t at = PageSize; at + PageSize <= image.size(); at += PageSize)
        if (image[at] == 0x01 && le32(image, at + 4) == owner)
            pages.push_back(at);
    return pages;
}

// The row count a table's definition keeps, moved by delta.
inline void shiftStoredRowCount(std::string& image, std::uint32_t tdef, int delta)
{
    const std::size_t at = tdef * PageSize + jet::layout::TdefRowCountOffset;
    put32(image, at, le32(image, at) + static_cast<std::uint32_t>(delta));
}

// The number of rows a data page (at byte offset page) says it has, moved by delta.
inline void shiftPageRowCount(std::string& image, std::size_t page, int delta)
{
    put16(image, page + 12, le16(image, page + 12) + static_cast<std::uint32_t>(delta));
}

// Sets the deleted flag of one row of a data page.
inline void markRowDeleted(std::string& image, std::size_t page, unsigned row)
{
    put16(image, page + 14 + 2 * row, le16(image, page + 14 + 2 * row) | 0x4000);
}

// Marks a page free in the file's free-page map (row 0 of page 1, inline).
inline void markPageFree(std::string& image, std::uint32_t pg)
{
    const std::size_t map = jet::layout::FreePageMapPage * PageSize +
                            (le16(image, jet::layout::FreePageMapPage * PageSize + 14) & 0x1FFF);
    const std::uint32_t bit = pg - le32(image, map + 1);
    image[map + 5 + bit / 8] = static_cast<char>(image[map + 5 + bit / 8] | (1 << (bit % 8)));
}

} // namespace jettest
