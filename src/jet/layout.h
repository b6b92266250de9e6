#pragma once
// Where Jet files keep what the reader, the writer and their tests use, so
// that each offset is written down once: page types, the fields of data and
// table-definition pages in both Jet versions, and the little-endian reads
// and writes of those fields. Page 0 (header mask, password) is in header.h.
#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

namespace jet::layout {

using platform::readLe16;
using platform::readLe32;
using platform::readLe64;
using platform::writeLe16;
using platform::writeLe32;

// The first byte of every page.
constexpr std::uint8_t PageData = 0x01;            // rows of one table or of long values
constexpr std::uint8_t PageTableDefinition = 0x02; // TDEF, with continuation pages
constexpr std::uint8_t PageUsageBitmap = 0x05;     // bitmap of a reference usage map

// Row 0 of page 1 maps the pages of the file that are free (a set bit),
// among them the pages of dropped tables.
constexpr std::uint32_t FreePageMapPage = 1;
// MSysObjects' table definition, where the catalogue starts.
constexpr std::uint32_t CatalogPage = 2;

// Both kinds of page give the next or owning page at byte 4: a data page
// the definition page of the table it belongs to, a definition page its
// continuation (0: none). Continuation pages carry an 8-byte header.
constexpr std::size_t OwnerOffset = 4;
constexpr std::size_t NextPageOffset = 4;
constexpr std::size_t ContinuationHeader = 8;

// Entries of a data page's row table: the row's start, and flags.
constexpr std::uint16_t RowDeleted = 0x4000;
constexpr std::uint16_t RowOffsetMask = 0x1FFF;

constexpr std::uint8_t UserTable = 0x4E;
constexpr std::uint8_t SystemTable = 0x53;

// The fields that lie elsewhere in Jet 3 files than in Jet 4 (and later)
// ones. Table-definition offsets count from the start of the definition
// with its continuation pages laid end to end; column offsets from the
// start of a column's entry.
struct Format {
    bool jet3 = false;
    std::size_t pageSize = 4096;
    // Data pages: the row count, followed by the row table.
    std::size_t rowCountOffset = 12;
    // Table definitions.
    std::size_t tdefRowCountOffset = 16;  // rows the table holds, kept up to date by Access
    std::size_t tableTypeOffset = 40;     // UserTable or SystemTable
    std::size_t numVarColsOffset = 43;
    std::size_t numColsOffset = 45;
    std::size_t numRealIdxOffset = 51;
    std::size_t usageMapOffset = 55;      // page and row of the owned-pages map
    std::size_t freeMapOffset = 59;       // page and row of the free-space map
    std::size_t colsStart = 63;           // after the real-index entries
    std::size_t realIdxEntry = 12;
    // Column entries.
    std::size_t colEntry = 25;
    std::size_t colNumOffset = 5;
    std::size_t varColOffset = 7;
    std::size_t flagsOffset = 15;
    std::size_t fixedOffsetOffset = 21;
    std::size_t sizeOffset = 23;
    std::size_t precisionOffset = 11;
    std::size_t scaleOffset = 12;
    std::size_t nameLengthSize = 2;       // column names: length, then the name
};

inline constexpr Format Jet4{};

inline constexpr Format Jet3{
    .jet3 = true,
    .pageSize = 2048,
    .rowCountOffset = 8,
    .tdefRowCountOffset = 12,
    .tableTypeOffset = 20,
    .numVarColsOffset = 23,
    .numColsOffset = 25,
    .numRealIdxOffset = 31,
    .usageMapOffset = 35,
    .freeMapOffset = 39,
    .colsStart = 43,
    .realIdxEntry = 8,
    .colEntry = 18,
    .colNumOffset = 1,
    .varColOffset = 3,
    .flagsOffset = 13,
    .fixedOffsetOffset = 14,
    .sizeOffset = 16,
    .precisionOffset = 9,
    .scaleOffset = 10,
    .nameLengthSize = 1,
};

// A Jet 4 data page starts with its type, 0x01, the free space (2 bytes),
// the owner (4), 4 bytes Access leaves alone and the row count (2); the
// row table follows.
constexpr std::size_t DataPageFreeSpaceOffset = 2;
constexpr std::size_t DataPageHeader = 14;
static_assert(DataPageHeader == Jet4.rowCountOffset + 2);

// Fields of a Jet 4 table definition that only the writer needs.
constexpr std::size_t TdefLengthOffset = 8;       // bytes of the definition, continuation headers not counted
constexpr std::size_t TdefNextColumnOffset = 41;  // the number a column added next would get
constexpr std::size_t ColumnRowNumberOffset = 9;  // column entry: its place in the row's null mask
constexpr std::size_t ColumnSortOrderOffset = Jet4.precisionOffset; // text columns: the collation

// Jet 4 and ACE files stop growing at 2 GiB, Jet 3 files at 1 GiB: no real
// database is larger, so the reader refuses a larger file without reading it.
constexpr std::uint64_t MaxFileSize = std::uint64_t(1) << 31;

} // namespace jet::layout
