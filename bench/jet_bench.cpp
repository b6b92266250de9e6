// Jet files: writing and loading a catalogue-shaped database of 100,000
// rows. scripts/bench (bench/jet_load.sh) compares the load against Debian's
// mdb-export on the same file.
//
//   jet_bench --generate FILE   writes the catalogue file
//   jet_bench --load FILE       opens it and copies it into SQLite, once
//   jet_bench [benchmark flags] Google Benchmark: write and load
#include "jet/reader.h"
#include "jet/writer.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using jet::Cell;
using jet::ColumnType;
using jet::TableData;

// One linear congruential step over 32 bits, with the low eight bits dropped. x is advanced in
// place, so all callers share one repeatable stream.
std::uint32_t next(std::uint32_t& x)
{
    x = x * 1103515245u + 12345u;
    return x >> 8;
}

// Joins count words drawn from a fixed mix of English, years and Chinese, separated by single
// spaces. A count of 0 gives an empty string.
std::string words(std::uint32_t& x, int count)
{
    static const char* const Vocabulary[] = {"banknote", "series",  "dragon", "portrait", "watermark", "壹圆", "伍角",
                                             "中国人民银行", "specimen", "serial",  "red",      "blue",      "1960",
                                             "pagoda",   "長城",     "harbour", "printing", "error"};
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        s += Vocabulary[next(x) % (sizeof Vocabulary / sizeof *Vocabulary)];
    }
    return s;
}

// The tables and columns the catalogue queries use, 100,000 rows in all.
std::vector<TableData> catalogue()
{
    // The seed is fixed, so every call yields identical tables and generated files stay comparable
    // between runs.
    std::uint32_t x = 7;
    std::vector<TableData> tables;
    // Rows per class level: 10 + 100 + 1000 + 3000 = 4110 class rows in all.
    const int classes[4] = {10, 100, 1000, 3000};
    for (int level = 0; level < 4; ++level) {
        TableData t{"ClassData" + std::to_string(level + 1),
                    {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, 100}}, {}};
        for (int i = 0; i < classes[level]; ++i)
            t.rows.push_back({std::int64_t(i + 1), words(x, 2) + " " + std::to_string(i)});
        tables.push_back(std::move(t));
    }
    TableData relation{"ClassRelation",
                       {{"ID", ColumnType::Long}, {"Class1", ColumnType::Text, 20}, {"Class2", ColumnType::Text, 20},
                        {"Class3", ColumnType::Text, 20}, {"Class4", ColumnType::Text, 20}},
                       {}};
    for (int i = 0; i < 4000; ++i) {
        // Depth is 1 to 4. Levels below the depth get an in-range class ID and the rest get "-1";
        // for example, depth 2 gives two IDs followed by "-1", "-1".
        const int depth = 1 + int(next(x) % 4);
        std::vector<Cell> row{std::int64_t(i + 1)};
        for (int level = 0; level < 4; ++level)
            row.push_back(level < depth ? std::to_string(1 + next(x) % classes[level]) : std::string("-1"));
        relation.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(relation));

    constexpr int Entities = 40000;
    TableData entity{"EntityData",
                     {{"ID", ColumnType::Text, 20}, {"Caption", ColumnType::Text, 100},
                      {"Keywords", ColumnType::Text, 255}, {"RefNo", ColumnType::Text, 20}},
                     {}};
    TableData classify{"EntityClassify", {{"Entity", ColumnType::Text, 20}, {"ClassR", ColumnType::Long}}, {}};
    for (int i = 0; i < Entities; ++i) {
        const std::string id = std::string("E").append(std::to_string(100000 + i));
        // Every tenth entity, index 0 included, gets a null Keywords cell.
        entity.rows.push_back({id, words(x, 3), i % 10 == 0 ? Cell{} : Cell{words(x, 8)}, std::to_string(i * 3)});
        // Each entity links to a relation ID from 1 to 4000, the same range as the relation rows'
        // IDs.
        classify.rows.push_back({id, std::int64_t(1 + next(x) % 4000)});
    }
    tables.push_back(std::move(entity));
    tables.push_back(std::move(classify));

    TableData media{"EntityEnData",
                    {{"RefNo", ColumnType::Long}, {"SerialNo", ColumnType::Text, 50}, {"BeginP", ColumnType::Long},
                     {"EndP", ColumnType::Long}},
                    {}};
    // The media rows bring the total to 100,000: 100000 − 4110 class rows − 4000 relation rows − 2
    // × 40000 entity and classify rows = 11890.
    for (int i = 0; i < 100000 - 4110 - 4000 - 2 * Entities; ++i) {
        const std::int64_t begin = std::int64_t(next(x) % 100000000);
        media.rows.push_back({std::int64_t(i * 3), "Data" + std::to_string(i % 40) + ".dat", begin,
                              begin + std::int64_t(next(x) % 500000)});
    }
    tables.push_back(std::move(media));
    return tables;
}

// Stays empty until benchFile first writes the file. When it is set, main removes the file after
// the benchmarks.
std::filesystem::path loadedFile; // made by the first load benchmark, removed at exit

const std::filesystem::path& benchFile()
{
    // The file is written once per process, before any timed loop, so all load iterations and
    // repetitions read the same file.
    if (loadedFile.empty()) {
        const auto path = std::filesystem::path(QDir::tempPath().toStdString()) /
                          ("zandrel-jet-bench-" + std::to_string(::getpid()) + ".mdb");
        jet::writeDatabase(path, catalogue());
        loadedFile = path;
    }
    return loadedFile;
}

void BM_WriteCatalogue(benchmark::State& state)
{
    // The tables are generated outside the loop, so only writing is timed.
    const auto tables = catalogue();
    const auto path = std::filesystem::path(QDir::tempPath().toStdString()) /
                      ("zandrel-jet-bench-w-" + std::to_string(::getpid()) + ".mdb");
    // Each iteration overwrites the same path.
    for (auto _ : state)
        jet::writeDatabase(path, tables);
    std::filesystem::remove(path);
    // Counts rows as items, 100,000 per write, so the report shows rows per second.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_WriteCatalogue)->Unit(benchmark::kMillisecond);

void BM_OpenAndLoad(benchmark::State& state)
{
    const auto& path = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(jet::Database::open(path, ""));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    try {
        // The two two-argument forms are handled before Initialize, so their flags never reach
        // Google Benchmark.
        if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
            jet::writeDatabase(argv[2], catalogue());
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
            const auto db = jet::Database::open(argv[2], "");
            // A file that opens but yields no tables gives exit status 1.
            return db->tables().empty() ? 1 : 0;
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::error_code ec;
        // The error_code overload does not throw, so a failed removal does not turn a finished run
        // into an error.
        if (!loadedFile.empty())
            std::filesystem::remove(loadedFile, ec);
    } catch (const std::exception& e) {
        std::cerr << "jet_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
