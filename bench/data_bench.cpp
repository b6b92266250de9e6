// Catalogue queries: the whole class tree model of a catalogue with 2,000
// classes over four levels and 20,000 entries, and a keyword search over
// 100,000 entries. Each is compared, in the same run, with the sqlite3 shell
// running the very same statements on a SQLite copy of the same data (its
// start-up and the loading of the copy measured separately and taken off).
// Prints the ratios at the end.
#include "data/catalog_model.h"
#include "data/catalog_queries.h"
#include "data/database.h"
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

constexpr int ClassesPerLevel[4] = {10, 90, 400, 1500}; // 2,000 classes
constexpr int TreeEntries = 20000;
constexpr int SearchEntries = 100000;
constexpr const char* Keyword = "dragon";

// Texts of count words drawn from a small banknote vocabulary.
class Words {
public:
    explicit Words(std::uint32_t seed) : random_(seed) {}
    std::string operator()(int count)
    {
        static const std::vector<std::string> Vocabulary = {
            "banknote", "series", "dragon", "portrait", "watermark", "壹圆", "伍角", "中国人民银行", "specimen",
            "serial", "red", "blue", "1960", "pagoda", "長城", "harbour", "printing", "error", "美元", "100",
            "green", "brown", "violet", "signature", "prefix", "replacement", "star", "note", "bank", "treasury",
            "gold", "silver", "tower", "bridge", "ship", "train", "mountain", "river", "lion", "eagle"};
        std::uniform_int_distribution<std::size_t> pick(0, Vocabulary.size() - 1);
        std::string text = Vocabulary[pick(random_)];
        for (int i = 1; i < count; ++i)
            text += " " + Vocabulary[pick(random_)];
        return text;
    }
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

// Four class levels, one classification path per class, entries filed at
// random classes (every tenth at a second one too).
std::vector<TableData> catalogue(int entries)
{
    Words words(11);
    std::vector<TableData> tables;
    TableData relation{"ClassRelation",
                       {{"ID", ColumnType::Long}, {"Class1", ColumnType::Long}, {"Class2", ColumnType::Long},
                        {"Class3", ColumnType::Long}, {"Class4", ColumnType::Long}},
                       {}};
    std::vector<std::vector<std::int64_t>> paths[4]; // per level, per class: its path
    for (int level = 0; level < 4; ++level) {
        TableData data{"ClassData" + std::to_string(level + 1),
                       {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, 100}}, {}};
        for (int i = 0; i < ClassesPerLevel[level]; ++i) {
            std::vector<std::int64_t> path;
            if (level > 0)
                path = paths[level - 1][words.below(paths[level - 1].size())];
            path.push_back(i + 1);
            paths[level].push_back(path);
            data.rows.push_back({std::int64_t(i + 1), words(2) + " " + std::to_string(i)});
        }
        tables.push_back(std::move(data));
    }
    std::vector<std::int64_t> pathIds;
    for (const auto& level : paths) {
        for (const auto& path : level) {
            std::vector<Cell> row{std::int64_t(relation.rows.size() + 1)};
            for (std::size_t l = 0; l < 4; ++l)
                row.push_back(l < path.size() ? path[l] : std::int64_t(-1));
            pathIds.push_back(std::get<std::int64_t>(row[0]));
            relation.rows.push_back(std::move(row));
        }
    }
    tables.push_back(std::move(relation));

    TableData entity{"EntityData",
                     {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, 100},
                      {"Keywords", ColumnType::Memo}, {"RefNo", ColumnType::Text, 20}},
                     {}};
    TableData classify{"EntityClassify", {{"Entity", ColumnType::Long}, {"ClassR", ColumnType::Long}}, {}};
    for (int i = 0; i < entries; ++i) {
        const std::int64_t id = 100000 + i;
        entity.rows.push_back({id, words(3), i % 10 == 0 ? Cell{} : Cell{words(5)}, std::to_string(i * 3)});
        classify.rows.push_back({id, pathIds[words.below(pathIds.size())]});
        if (i % 10 == 5)
            classify.rows.push_back({id, pathIds[words.below(pathIds.size())]});
    }
    tables.push_back(std::move(entity));
    tables.push_back(std::move(classify));
    tables.push_back({"EntityEnData",
                      {{"RefNo", ColumnType::Long}, {"SerialNo", ColumnType::Text, 50}, {"BeginP", ColumnType::Long},
                       {"EndP", ColumnType::Long}},
                      {{std::int64_t(0), std::string("Data0.dat"), std::int64_t(0), std::int64_t(100)}}});
    return tables;
}

// An installation with its catalogue, and a SQLite copy of what the data
// module loaded (indexes included) for the sqlite3 shell.
struct Installation {
    fs::path dir;
    fs::path copy;

    explicit Installation(int entries)
    {
        dir = fs::path(QDir::tempPath().toStdString()) /
              ("zandrel-data-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries));
        fs::create_directories(dir / "Database");
        jet::writeDatabase(dir / "Database" / "Configure.mdb", catalogue(entries));
        use();
        copy = dir / "copy.sqlite";
        sqlite3* file = nullptr;
        sqlite3_open(copy.c_str(), &file);
        sqlite3_backup* backup = sqlite3_backup_init(file, "main", zandrel::dmeDatabase.ADOConnection1.handle(), "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        sqlite3_close(file);
    }
    ~Installation() { fs::remove_all(dir); }

    void use() const { zandrel::dmeDatabase.DataModuleCreate(dir.string()); }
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
std::string lastStatement(const std::map<std::string, std::string>& literals)
{
    std::string sql = zandrel::dmeDatabase.ADOQuery1.sql();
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
        treeInstallation().use();
        std::string sql;
        zandrel::KeyCaptionList list;
        for (auto* load : {zandrel::LoadClassLevel1, zandrel::LoadClassLevel2, zandrel::LoadClassLevel3,
                           zandrel::LoadClassLevel4}) {
            load(list);
            sql += lastStatement({});
        }
        zandrel::CatalogNode tree;
        zandrel::BuildCatalogTree(tree);
        std::vector<std::string> keys;
        collectClassKeys(tree, keys);
        for (const std::string& key : keys) {
            std::int32_t c[4] = {-1, -1, -1, -1};
            zandrel::ParseClassKey(key, c[0], c[1], c[2], c[3]);
            zandrel::KeyCaptionList captions;
            zandrel::KeyCaptionList references;
            zandrel::LoadEntriesForClass(key, captions, references);
            sql += lastStatement({{"Class1", std::to_string(c[0])}, {"Class2", std::to_string(c[1])},
                                  {"Class3", std::to_string(c[2])}, {"Class4", std::to_string(c[3])}});
        }
        return sql;
    });
    return scripts;
}

const Scripts& searchScripts()
{
    static const Scripts scripts = writeScripts(searchInstallation(), "search", [] {
        searchInstallation().use();
        zandrel::KeyCaptionList captions;
        zandrel::KeyCaptionList references;
        zandrel::SearchEntries(Keyword, captions, references);
        return lastStatement({{"Keyword", std::string("'") + Keyword + "'"}});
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
    treeInstallation().use();
    std::size_t nodes = 0;
    for (auto _ : state) {
        zandrel::CatalogNode tree;
        zandrel::BuildCatalogTree(tree);
        nodes = tree.children.size();
    }
    if (nodes == 0)
        state.SkipWithError("empty tree");
}

void BM_Search(benchmark::State& state)
{
    searchInstallation().use();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<zandrel::SearchItem> list;
        zandrel::FillSearchList(list, Keyword);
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
