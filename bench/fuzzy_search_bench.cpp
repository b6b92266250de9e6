// The search keys over a catalogue of 100,000 entries: building them (the
// entries read and every caption's and keywords' keys made), and a search
// with them against the documented search alone, in the same run. The keys
// come from tables generated from ICU; ICU's transliterators doing the same
// work at run time are measured on the first 2,000 entries for comparison.
// Prints the figures and ratios at the end.
#include "bench_catalogue.h"
#include "data/catalog_model.h"
#include "data/catalog_queries.h"
#include "data/database.h"
#include "data/search_index.h"
#include "data/search_keys.h"

#include <benchmark/benchmark.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>

#include <QDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Number of catalogue entries written to the temporary installation; the closing build line prints
// this same count.
constexpr int Entries = 100000;
// Number of leading entries sampled for the key comparisons. Each entry gives two texts, so the
// sample holds up to 4,000 strings, and the per-entry figures divide by this count.
constexpr int TransliteratorEntries = 2000;

// Holds the on-disk installation and the database opened over it. It is made once, on first use,
// and every benchmark shares it through installation().
struct Installation {
    fs::path dir;
    zandrel::TdmeDatabase database;

    Installation()
    {
        // The process id in the directory name keeps two concurrent runs from writing into, or
        // deleting, each other's catalogue.
        dir = fs::path(QDir::tempPath().toStdString()) / ("zandrel-fuzzy-bench-" + std::to_string(::getpid()));
        // Writing the catalogue must come before DataModuleCreate, which opens the files just
        // written.
        bench::writeInstallation(dir, bench::catalogue(Entries));
        database.DataModuleCreate(dir.string());
    }
    // Being held by a function-local static, this runs at program exit and removes the whole
    // temporary tree.
    ~Installation() { fs::remove_all(dir); }
};

Installation& installation()
{
    // The catalogue is written on the first call only. Each benchmark calls this before its timed
    // loop, so the write is never timed.
    static Installation i;
    return i;
}

// The query of the benchmark's catalogue.
zandrel::CatalogQuery& query()
{
    // Every call goes through installation(), so the catalogue exists before any query is made.
    return installation().database.query();
}

zandrel::SearchKeyIndex& builtKeys()
{
    // The keys are built once, on first use, and shared by all fuzzy searches. BM_FuzzySearch
    // calls this before its loop, so only searching is timed.
    static zandrel::SearchKeyIndex keys = [] {
        installation();
        zandrel::SearchKeyIndex k;
        k.build(query());
        return k;
    }();
    return keys;
}

void BM_BuildKeys(benchmark::State& state)
{
    installation();
    std::size_t entries = 0;
    for (auto _ : state) {
        // A fresh index in each iteration, so every pass times a full build from empty.
        zandrel::SearchKeyIndex keys;
        keys.build(query());
        // Every pass builds over the same catalogue, so the value from the last pass is the entry
        // count.
        entries = keys.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// The reading part of building: every entry's texts, no keys.
void BM_ReadEntries(benchmark::State& state)
{
    installation();
    std::size_t bytes = 0;
    for (auto _ : state) {
        zandrel::ReadEntryTexts(query(), [&](zandrel::EntryText& entry) {
            // Summing the sizes gives the loop a result, and DoNotOptimize keeps it, so the
            // reading cannot be dropped as unused.
            bytes += entry.caption.size() + entry.keywords.size();
        });
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_DocumentedSearch(benchmark::State& state, const char* keyword)
{
    installation();
    std::size_t found = 0;
    for (auto _ : state) {
        // The list starts empty in each iteration, so found counts the results of one search only.
        std::vector<zandrel::SearchItem> list;
        zandrel::FillSearchList(list, keyword, query());
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_FuzzySearch(benchmark::State& state, const char* keyword)
{
    zandrel::SearchKeyIndex& keys = builtKeys();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<zandrel::SearchItem> list;
        zandrel::FillFuzzySearchList(list, keyword, query(), keys);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

// The texts of the first entries, for the per-entry comparisons.
const std::vector<std::string>& sampleTexts()
{
    // The texts are collected once and shared by both comparison benchmarks, so the two convert
    // exactly the same strings.
    static const std::vector<std::string> texts = [] {
        installation();
        std::vector<std::string> out;
        int n = 0;
        zandrel::ReadEntryTexts(query(), [&](zandrel::EntryText& entry) {
            // ReadEntryTexts still visits every entry, but only the first ones are kept. The
            // comparison is made before n is incremented, so entry index 1999 is taken and 2000 is
            // not.
            if (n++ < TransliteratorEntries) {
                out.push_back(entry.caption);
                out.push_back(entry.keywords);
            }
        });
        return out;
    }();
    return texts;
}

// The keys of the sample from the generated tables.
void BM_TableKeys(benchmark::State& state)
{
    const auto& texts = sampleTexts();
    zandrel::SearchKeyMaker maker;
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(maker.make(text).initials.size());
    }
}

// The same keys from ICU at run time: NFKC_Casefold, then the simplified
// form, then its pinyin (the initials are cut from the pinyin's syllables).
void BM_TransliteratorKeys(benchmark::State& state)
{
    const auto& texts = sampleTexts();
    UErrorCode status = U_ZERO_ERROR;
    // One status is shared by all three ICU creations. ICU calls leave an already-failed status as
    // it is, so the single check below catches a failure in any of them.
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    std::unique_ptr<icu::Transliterator> simplify(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
    std::unique_ptr<icu::Transliterator> latin(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        // The benchmark is skipped, rather than run, when ICU cannot create the transliterators.
        state.SkipWithError("no ICU transliterator");
        return;
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            icu::UnicodeString folded = fold->normalize(icu::UnicodeString::fromUTF8(text), status);
            simplify->transliterate(folded);
            // The pinyin is made from a copy, so folded stays the simplified text.
            icu::UnicodeString pinyin(folded);
            latin->transliterate(pinyin);
            benchmark::DoNotOptimize(pinyin.length());
        }
    }
}

// Five repetitions give each benchmark a "median" aggregate. MedianReporter records only that
// aggregate, so without repetitions the closing lines would print nothing.
BENCHMARK(BM_BuildKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// The captured keyword becomes part of the run name, which main then looks up as
// "BM_DocumentedSearch/dragon".
BENCHMARK_CAPTURE(BM_DocumentedSearch, dragon, "dragon")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_FuzzySearch, dragon, "dragon")->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_DocumentedSearch, changcheng, "changcheng")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_FuzzySearch, changcheng, "changcheng")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TableKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_TransliteratorKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Median real and processor times of every benchmark, in milliseconds, and
// the median "found" counters.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Figures from one benchmark's median run, in the unit set at registration (milliseconds).
    // found stays 0 for benchmarks that set no such counter.
    struct Times {
        double real = 0;
        double cpu = 0;
        double found = 0;
    };
    // Keyed by function name, with "/args" appended when the run has arguments.
    std::map<std::string, Times> ms;
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Only median rows are stored. The other rows, such as single repetitions, mean and
            // standard deviation, go only to the console.
            if (run.aggregate_name != "median")
                continue;
            const auto found = run.counters.find("found");
            ms[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = {
                run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                found != run.counters.end() ? double(found->second) : 0.0};
        }
        // The base class still prints every row, so the console table is the usual one.
        ConsoleReporter::ReportRuns(runs);
    }
    const Times* find(const std::string& name) const
    {
        const auto it = ms.find(name);
        // Returns nullptr when a benchmark was filtered out or produced no median. main checks for
        // this before printing.
        return it == ms.end() ? nullptr : &it->second;
    }
};

double ratio(double a, double b)
{
    // Gives 0 instead of dividing by zero when the reference time is zero.
    return b > 0 ? a / b : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter r;
    try {
        // An exception from setting up the catalogue, which happens in the first benchmark to run,
        // ends here and exits with status 1.
        benchmark::RunSpecifiedBenchmarks(&r);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzzy_search_bench: %s\n", e.what());
        return 1;
    }
    const auto* build = r.find("BM_BuildKeys");
    const auto* read = r.find("BM_ReadEntries");
    // Each summary line is printed only when all the benchmarks it needs ran. With
    // --benchmark_filter=Fuzzy, for example, none of the lines is printed.
    if (build && read)
        std::printf("keys built for %d entries: real %.1f ms, processor %.1f ms (goal < 300 ms), of which %.1f ms "
                    "reading the entries\n",
                    Entries, build->real, build->cpu, read->real);
    for (const char* keyword : {"dragon", "changcheng"}) {
        const auto* documented = r.find(std::string("BM_DocumentedSearch/") + keyword);
        const auto* fuzzy = r.find(std::string("BM_FuzzySearch/") + keyword);
        if (documented && fuzzy)
            std::printf("search \"%s\": with keys real %.1f ms (%.0f found) against the documented search's %.1f ms "
                        "(%.0f found): ratio %.2f; processor %.1f ms against %.1f ms: ratio %.2f (goal <= 2.0)\n",
                        keyword, fuzzy->real, fuzzy->found, documented->real, documented->found,
                        ratio(fuzzy->real, documented->real), fuzzy->cpu, documented->cpu,
                        ratio(fuzzy->cpu, documented->cpu));
    }
    const auto* table = r.find("BM_TableKeys");
    const auto* icu = r.find("BM_TransliteratorKeys");
    if (table && icu)
        std::printf("keys of %d entries: generated tables %.2f ms (%.2f us an entry) against ICU's transliterators "
                    "%.1f ms (%.1f us an entry): ratio %.3f\n",
                    TransliteratorEntries, table->real, table->real * 1000 / TransliteratorEntries, icu->real,
                    icu->real * 1000 / TransliteratorEntries, ratio(table->real, icu->real));
    benchmark::Shutdown();
    return 0;
}
