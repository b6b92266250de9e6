#pragma once
// Where Jet files keep the fields that both the reader and the writer use,
// so that each offset is written down once.
#include <cstddef>
#include <cstdint>

namespace jet::layout {

// Table definition (TDEF) page, Jet 4 and later.
constexpr std::size_t TdefRowCountOffset = 16;  // rows the table holds, kept up to date by Access
constexpr std::size_t TdefTableTypeOffset = 40; // UserTable or SystemTable
// The same fields in Jet 3 files.
constexpr std::size_t Jet3TdefRowCountOffset = 12;
constexpr std::size_t Jet3TdefTableTypeOffset = 20;

constexpr std::uint8_t UserTable = 0x4E;
constexpr std::uint8_t SystemTable = 0x53;

// Row 0 of page 1 maps the pages of the file that are free (a set bit),
// among them the pages of dropped tables.
constexpr std::uint32_t FreePageMapPage = 1;

// Jet 4 and ACE files stop growing at 2 GiB, Jet 3 files at 1 GiB: no real
// database is larger, so the reader refuses a larger file without reading it.
constexpr std::uint64_t MaxFileSize = std::uint64_t(1) << 31;

} // namespace jet::layout
