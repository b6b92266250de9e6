// Extraction of one 64 MB item against cp of a 64 MB file, in the same run,
// same directory, page cache warm. Prints the throughput ratio at the end.
#include "media/container_writer.h"
#include "media/media_item.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// 64 shifted left 20 bits: 64 MiB.
constexpr std::int64_t ItemSize = 64 << 20;

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path container;
    std::filesystem::path plain;
    zandrel::media::ContainerItem item;

    Fixture()
    {
        dir = std::filesystem::path(QDir::tempPath().toStdString())
            / ("zandrel-media-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Filled with the top byte of each step of a linear congruential sequence, so the item is
        // not all zeros.
        std::string movie(ItemSize, '\0');
        std::uint32_t x = 1;
        for (auto& b : movie) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 24);
        }
        // A small item first, so the big one starts at an odd offset as in real containers.
        zandrel::media::ContainerWriter writer(dir);
        writer.add("FWS\x06 leading item");
        // add returns the item's place in the container. Its BeginP and EndP are the range handed
        // to ExtractMediaSegment.
        item = writer.add(movie);
        writer.finish();
        container = dir / item.SerialNo;
        plain = dir / "plain.swf";
        // The same bytes, written as a plain file, are cp's input, so both benchmarks move
        // identical content.
        FILE* f = std::fopen(plain.c_str(), "wb");
        std::fwrite(movie.data(), 1, movie.size(), f);
        std::fclose(f);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ExtractMediaSegment(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string out = (f.dir / "extracted.TMP").string();
    for (auto _ : state) {
        // Removing the previous output is not timed, so every timed extraction creates a new file.
        state.PauseTiming();
        std::filesystem::remove(out);
        state.ResumeTiming();
        if (!zandrel::media::ExtractMediaSegment(f.container.string(), f.item.BeginP, f.item.EndP, out))
            state.SkipWithError("extraction failed");
    }
    // Each iteration moves 64 MiB, which gives the throughput column.
    state.SetBytesProcessed(state.iterations() * ItemSize);
}

void BM_Cp(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string out = (f.dir / "copied.swf").string();
    std::string in = f.plain.string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(out);
        state.ResumeTiming();
        // posix_spawnp takes a non-const argv. The strings it points into outlive the spawned
        // process's wait.
        char* argv[] = {const_cast<char*>("cp"), in.data(), const_cast<char*>(out.c_str()), nullptr};
        pid_t pid = 0;
        int status = 0;
        // A failed spawn, a failed wait or a nonzero exit status from cp each end the benchmark
        // with an error.
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid
            || status != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * ItemSize);
}

// Warm-up fills the page cache with both inputs before anything is timed.
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_ExtractMediaSegment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Keeps each benchmark's time for the closing ratio: the median when
// repeated (--benchmark_repetitions), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            // With repetitions, only the median row is kept; without them, the single plain run is
            // kept.
            if (run.aggregate_name == "median")
                times[name] = run.GetAdjustedRealTime();
            else if (run.aggregate_name.empty() && run.repetitions <= 1)
                times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto cp = reporter.times.find("BM_Cp");
    const auto ex = reporter.times.find("BM_ExtractMediaSegment");
    // Times are per iteration, so cp time over extraction time equals extraction throughput over
    // cp throughput. For example, cp at 40 ms and extraction at 50 ms gives 0.80.
    if (cp != reporter.times.end() && ex != reporter.times.end() && ex->second > 0)
        std::printf("extraction throughput / cp throughput: %.2f (goal >= 0.80)\n", cp->second / ex->second);
    benchmark::Shutdown();
    return 0;
}
