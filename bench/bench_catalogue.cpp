// The benchmarks' generated catalogue (see bench_catalogue.h).
#include "bench_catalogue.h"

#include <fstream>
#include <random>
#include <string>

namespace bench {

namespace {

using jet::Cell;
using jet::ColumnType;
using jet::TableData;

// Level sizes add up to 2,000 classes, and each level's classes hang under a randomly chosen class
// of the level above.
constexpr int ClassesPerLevel[4] = {10, 90, 400, 1500}; // 2,000 classes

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
    // Returns a uniform index in [0, n-1]; n must be at least 1, because n - 1 would wrap for
    // zero.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

} // namespace

std::vector<TableData> catalogue(int entries)
{
    // A fixed seed draws the same words and parents on every run, so equal entry counts give equal
    // tables.
    Words words(11);
    std::vector<TableData> tables;
    TableData relation{"ClassRelation",
                       {{"ID", ColumnType::Long}, {"Class1", ColumnType::Long}, {"Class2", ColumnType::Long},
                        {"Class3", ColumnType::Long}, {"Class4", ColumnType::Long}},
                       {}};
    // Entry paths[level][i] lists the 1-based class IDs from level 1 down to that class; for
    // example, a level-3 class could hold {4, 57, 12}.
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
            // A caption is two words plus the index, for example "dragon red 7", which keeps
            // captions distinct within a level.
            data.rows.push_back({std::int64_t(i + 1), words(2) + " " + std::to_string(i)});
        }
        tables.push_back(std::move(data));
    }
    // Relation IDs are numbered 1 upwards in level order: level 1 takes 1–10, level 2 takes
    // 11–100, and so on; pathIds keeps them for classifying entries.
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
        // When i % 10 == 0 the keywords cell is empty, or null. RefNo is i * 3 as text, so entry 7
        // gets "21".
        entity.rows.push_back({id, words(3), i % 10 == 0 ? Cell{} : Cell{words(5)}, std::to_string(i * 3)});
        classify.rows.push_back({id, pathIds[words.below(pathIds.size())]});
        // Entries with i % 10 == 5 get a second, independently drawn path, which may equal the
        // first.
        if (i % 10 == 5)
            classify.rows.push_back({id, pathIds[words.below(pathIds.size())]});
    }
    tables.push_back(std::move(entity));
    tables.push_back(std::move(classify));
    // A single media row pointing at bytes 0–100 of Data0.dat, whatever the entry count.
    tables.push_back({"EntityEnData",
                      {{"RefNo", ColumnType::Long}, {"SerialNo", ColumnType::Text, 50}, {"BeginP", ColumnType::Long},
                       {"EndP", ColumnType::Long}},
                      {{std::int64_t(0), std::string("Data0.dat"), std::int64_t(0), std::int64_t(100)}}});
    return tables;
}

std::vector<TableData> emptyCatalogue()
{
    // Building from catalogue(0) keeps the schemas identical to the full catalogue; the class rows
    // it generates are discarded here.
    std::vector<TableData> tables = catalogue(0);
    for (TableData& table : tables)
        table.rows.clear();
    return tables;
}

void writeInstallation(const std::filesystem::path& dir, const std::vector<TableData>& tables)
{
    std::filesystem::create_directories(dir / "Database");
    jet::writeDatabase(dir / "Database" / "Configure.mdb", tables);
    // Lines end in CRLF, and the two keys are left with empty values.
    std::ofstream(dir / "Settings.ini.def") << "[DuVize]\r\npss=\r\nmypi=\r\n";
}

} // namespace bench
