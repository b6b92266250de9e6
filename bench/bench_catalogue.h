#pragma once
// The generated catalogue the benchmarks share: 2,000 classes over four
// levels (10, 90, 400, 1,500), one classification path per class, and the
// given number of entries filed at random classes (every tenth at a second
// one too). Captions and keywords come from a small banknote vocabulary,
// so keyword searches find a realistic share of the entries.
#include "jet/writer.h"

#include <filesystem>
#include <vector>

namespace bench {

// The tables of Configure.mdb; the same entries for the same count.
std::vector<jet::TableData> catalogue(int entries);

// The same tables with no rows: a catalogue that opens but shows nothing.
std::vector<jet::TableData> emptyCatalogue();

// Writes an installation with the tables: Database/Configure.mdb and
// Settings.ini.def (empty password), enough for the program to open it.
void writeInstallation(const std::filesystem::path& dir, const std::vector<jet::TableData>& tables);

} // namespace bench
