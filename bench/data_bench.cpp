// Catalogue queries: the whole class tree model of a catalogue with 2,000
// classes over four levels and 20,000 entries, and a keyword search over
// 100,000 entries. Each is compared, in the same run, with the sqlite3 shell
// running the very same statements on a SQLite copy of the same data (its
// start-up and the loading of the copy measured separately and taken off).
// Prints the ratios at the end.
#include "data/catalog_model.h"
#include "data/catalog_queries.h"
#include "data/database.h"
#include "bench_catalogue.h"
#include "jet/writer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using jet::Cell;
using jet::ColumnType;
using jet::TableData;

constexpr int TreeEntries = 20000;
constexpr int SearchEntries = 100000;
constexpr const char* Keyword = "dragon";

// An installation with its catalogue, and a SQLite copy of what the data
// module loaded (indexes included) for the sqlite3 shell.
struct Installation {
    fs::path dir;
    fs::path copy;
    zandrel::TdmeDatabase database;

    explicit Installation(int entries)
    {
        dir = fs::path(QDir::tempPath().toStdString()) /
              ("zandrel-data-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries));
        bench::writeInstallation(dir, bench::catalogue(entries));
        use();
        copy = dir / "copy.sqlite";
        sqlite3* file = nullptr;
        sqlite3_open(copy.c_str(), &file);
        sqlite3_backup* backup = sqlite3_backup_init(file, "main", database.connection().handle(), "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        sqlite3_close(file);
    }
    ~Installation() { fs::remove_all(dir); }

    // Opens the catalogue anew; returns the query every read runs on.
    zandrel::CatalogQuery& use()
    {
        database.DataModuleCreate(dir.string());
        return database.query();
    }
};

Installation& treeInstallation()
{
    static Installation installation(TreeEntries);
    return installation;
}

Installation& searchInstallation()
{
    static Installation installation(SearchEntries);
    return installation;
}

// The statement the query object ran last, with its parameters written in.
std::string lastStatement(const zandrel::CatalogQuery& query, const std::map<std::string, std::string>& literals)
{
    std::string sql = query.sql();
    for (const auto& [name, literal] : literals) {
        for (std::size_t at; (at = sql.find(":" + name)) != std::string::npos;)
            sql.replace(at, name.size() + 1, literal);
    }
    return sql + ";\n";
}

void collectClassKeys(const zandrel::CatalogNode& node, std::vector<std::string>& keys)
{
    if (node.kind == zandrel::CatalogNode::Kind::Class)
        keys.push_back(node.classKey);
    for (const auto& child : node.children)
        collectClassKeys(child, keys);
}

// Scripts for the shell: the copy restored into memory alone, and followed
// by the statements the tree model (or the search) runs.
struct Scripts {
    fs::path baseline;
    fs::path statements;
};

Scripts writeScripts(const Installation& installation, const std::string& name,
                     const std::function<std::string()>& statements)
{
    Scripts scripts{installation.dir / (name + "-baseline.sql"), installation.dir / (name + ".sql")};
    const std::string restore = ".restore '" + installation.copy.string() + "'\n";
    std::ofstream(scripts.baseline) << restore;
    std::ofstream(scripts.statements) << restore << statements();
    return scripts;
}

const Scripts& treeScripts()
{
    static const Scripts scripts = writeScripts(treeInstallation(), "tree", [] {
        zandrel::CatalogQuery& query = treeInstallation().use();
        std::string sql;
        zandrel::KeyCaptionList list;
        for (auto* load : {zandrel::LoadClassLevel1, zandrel::LoadClassLevel2, zandrel::LoadClassLevel3,
                           zandrel::LoadClassLevel4}) {
            load(query, list);
            sql += lastStatement(query, {});
        }
        zandrel::CatalogNode tree;
        zandrel::BuildCatalogTree(tree, query);
        std::vector<std::string> keys;
        collectClassKeys(tree, keys);
        for (const std::string& key : keys) {
            std::int32_t c[4] = {-1, -1, -1, -1};
            zandrel::ParseClassKey(key, c[0], c[1], c[2], c[3]);
            zandrel::KeyCaptionList captions;
            zandrel::KeyCaptionList references;
            zandrel::LoadEntriesForClass(query, key, captions, references);
            sql += lastStatement(query, {{"Class1", std::to_string(c[0])}, {"Class2", std::to_string(c[1])},
                                  {"Class3", std::to_string(c[2])}, {"Class4", std::to_string(c[3])}});
        }
        return sql;
    });
    return scripts;
}

const Scripts& searchScripts()
{
    static const Scripts scripts = writeScripts(searchInstallation(), "search", [] {
        zandrel::CatalogQuery& query = searchInstallation().use();
        zandrel::KeyCaptionList captions;
        zandrel::KeyCaptionList references;
        zandrel::SearchEntries(query, Keyword, captions, references);
        return lastStatement(query, {{"Keyword", std::string("'") + Keyword + "'"}});
    });
    return scripts;
}

// Runs `sqlite3 -batch` with the script on its input and nothing shown;
// adds the processor time the shell used to cpuSeconds.
bool runShell(const fs::path& script, double& cpuSeconds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-batch"), nullptr};
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const bool ok = ::posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) == 0 &&
                    ::wait4(pid, &status, 0, &usage) == pid && status == 0;
    posix_spawn_file_actions_destroy(&actions);
    cpuSeconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return ok;
}

void BM_TreeModel(benchmark::State& state)
{
    zandrel::CatalogQuery& query = treeInstallation().use();
    std::size_t nodes = 0;
    for (auto _ : state) {
        zandrel::CatalogNode tree;
        zandrel::BuildCatalogTree(tree, query);
        nodes = tree.children.size();
    }
    if (nodes == 0)
        state.SkipWithError("empty tree");
}

void BM_Search(benchmark::State& state)
{
    zandrel::CatalogQuery& query = searchInstallation().use();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<zandrel::SearchItem> list;
        zandrel::FillSearchList(list, Keyword, query);
        found = list.size();
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_Shell(benchmark::State& state, const Scripts& (*scripts)(), bool withStatements)
{
    const Scripts& s = scripts();
    double cpuSeconds = 0;
    for (auto _ : state) {
        if (!runShell(withStatements ? s.statements : s.baseline, cpuSeconds))
            state.SkipWithError("sqlite3 failed");
    }
    // The shell's own processor time: this process only waits for it.
    state.counters["shell_cpu_ms"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TreeModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_Shell, TreeStatements, treeScripts, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_Shell, TreeStartup, treeScripts, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_Shell, SearchStatements, searchScripts, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK_CAPTURE(BM_Shell, SearchStartup, searchScripts, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Median real and processor times of every benchmark, in milliseconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, Times> ms;
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const auto shellCpu = run.counters.find("shell_cpu_ms");
            ms[run.run_name.function_name] = {run.GetAdjustedRealTime(), shellCpu != run.counters.end()
                                                                             ? double(shellCpu->second)
                                                                             : run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Ours against the shell's statements less its start-up and loading, in
// real time and in processor time (the fairer measure on a busy machine).
void printRatio(const MedianReporter& r, const char* what, const std::string& ours, const std::string& shell,
                const std::string& startup, double goal)
{
    const auto a = r.ms.find(ours);
    const auto b = r.ms.find(shell);
    const auto c = r.ms.find(startup);
    if (a == r.ms.end() || b == r.ms.end() || c == r.ms.end())
        return;
    const double realFloor = b->second.real - c->second.real;
    const double cpuFloor = b->second.cpu - c->second.cpu;
    std::printf("%s: real %.1f ms against the sqlite3 shell's %.1f ms (%.1f - %.1f start-up and loading): ratio %.2f;"
                " processor %.1f ms against %.1f ms (%.1f - %.1f): ratio %.2f (goal <= %.1f)\n",
                what, a->second.real, realFloor, b->second.real, c->second.real,
                realFloor > 0 ? a->second.real / realFloor : 0.0, a->second.cpu, cpuFloor, b->second.cpu,
                c->second.cpu, cpuFloor > 0 ? a->second.cpu / cpuFloor : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data_bench: %s\n", e.what());
        return 1;
    }
    printRatio(reporter, "tree model", "BM_TreeModel", "BM_Shell/TreeStatements", "BM_Shell/TreeStartup", 1.5);
    printRatio(reporter, "search", "BM_Search", "BM_Shell/SearchStatements", "BM_Shell/SearchStartup", 1.2);
    benchmark::Shutdown();
    return 0;
}
