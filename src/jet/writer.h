#pragma once
// Writes Jet 4.0 files that Access-compatible readers (libmdb, mdb-reader)
// read value for value.
#include <filesystem>
#include <string>
#include <vector>

#include "jet/types.h"

namespace jet {

// Supported column types: Long, Integer, Text(size), Memo, Double, DateTime
// and Boolean. Cells must match their column's type (monostate for NULL;
// std::int64_t for Long/Integer, double for Double, bool for Boolean,
// std::string for Text/Memo, OleDate for DateTime). password is UTF-8, at
// most 20 UTF-16 code units. Throws jet::Error naming table, row and column
// for a value that does not fit; no file is left behind on failure.
void writeDatabase(const std::filesystem::path& file, const std::vector<TableData>& tables,
                   const std::string& password = {});

} // namespace jet
