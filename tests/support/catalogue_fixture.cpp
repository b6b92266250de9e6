/*
 * Builds catalogue tables in memory for the data tests and writes them out as a Jet database file.
 * The constructor lays out the fixed tables and columns. The chainable row methods all go through
 * addRow, which finds the table by name and turns numbers into text for Text columns. Installation
 * provides a temporary directory with a settings file, and its write puts the database at
 * Database/Configure.mdb. linesOf and errorOf turn lists and thrown errors into strings for
 * comparison.
 */
#include "catalogue_fixture.h"

#include "jet/writer.h"
#include "platform/error.h"

#include <algorithm>
#include <fstream>

namespace datatest {

using jet::ColumnDef;
using jet::ColumnType;

Catalogue::Catalogue(bool numbersAsText)
{
    // Only these key columns switch type. The ID columns of ClassRelation, ClassData and
    // EntityClassify stay Long either way.
    const ColumnType number = numbersAsText ? ColumnType::Text : ColumnType::Long;
    tables_.push_back({"ClassRelation",
                       {{"ID", ColumnType::Long},
                        {"Class1", number, 20},
                        {"Class2", number, 20},
                        {"Class3", number, 20},
                        {"Class4", number, 20}},
                       {}});
    for (int level = 1; level <= 4; ++level)
        tables_.push_back({"ClassData" + std::to_string(level),
                           {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, 100}},
                           {}});
    tables_.push_back({"EntityData",
                       {{"ID", number, 20},
                        {"Caption", ColumnType::Text, 100},
                        {"Keywords", ColumnType::Memo},
                        {"RefNo", ColumnType::Text, 20}},
                       {}});
    tables_.push_back({"EntityClassify", {{"Entity", ColumnType::Long}, {"ClassR", ColumnType::Long}}, {}});
    tables_.push_back({"EntityEnData",
                       {{"RefNo", number, 20},
                        {"SerialNo", ColumnType::Text, 100},
                        {"BeginP", ColumnType::Long},
                        {"EndP", ColumnType::Long}},
                       {}});
}

jet::TableData& Catalogue::table(const std::string& name)
{
    // Precondition: name is one of the tables the constructor made, because the found iterator is
    // dereferenced without a check.
    return *std::find_if(tables_.begin(), tables_.end(), [&](const jet::TableData& t) { return t.name == name; });
}

// Numbers given for a Text column are written as their decimal text.
void Catalogue::addRow(const std::string& name, std::vector<Cell> row)
{
    jet::TableData& t = table(name);
    // Cells match columns by index, so a row must not have more cells than its table has columns.
    // With numbersAsText, path(1, I(5)) stores Class1 as "5" and the default cells as "-1". NULL
    // and string cells pass through unchanged.
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (t.columns[i].type == ColumnType::Text && std::holds_alternative<std::int64_t>(row[i]))
            row[i] = std::to_string(std::get<std::int64_t>(row[i]));
    }
    t.rows.push_back(std::move(row));
}

Catalogue& Catalogue::path(std::int64_t id, Cell c1, Cell c2, Cell c3, Cell c4)
{
    // c2 to c4 default to -1, so a shorter path fills its remaining levels with -1.
    addRow("ClassRelation", {id, c1, c2, c3, c4});
    return *this;
}

Catalogue& Catalogue::classData(int level, std::int64_t id, Cell caption)
{
    addRow("ClassData" + std::to_string(level), {id, caption});
    return *this;
}

Catalogue& Catalogue::entry(std::int64_t id, Cell caption, Cell keywords, Cell refNo)
{
    addRow("EntityData", {id, caption, keywords, refNo});
    return *this;
}

Catalogue& Catalogue::file(std::int64_t entity, std::int64_t path)
{
    addRow("EntityClassify", {entity, path});
    return *this;
}

Catalogue& Catalogue::media(Cell refNo, Cell serialNo, std::int64_t beginP, std::int64_t endP)
{
    addRow("EntityEnData", {refNo, serialNo, beginP, endP});
    return *this;
}

Catalogue& Catalogue::dropColumn(const std::string& tableName, const std::string& column)
{
    jet::TableData& t = table(tableName);
    // Also removes the cell at the same index from rows already added, so they stay as wide as the
    // columns. A column name that is not found changes nothing.
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].name == column) {
            t.columns.erase(t.columns.begin() + static_cast<long>(i));
            for (auto& row : t.rows)
                row.erase(row.begin() + static_cast<long>(i));
            break;
        }
    }
    return *this;
}

std::vector<jet::TableData> Catalogue::tables() const
{
    // Returns a copy, so callers cannot change the catalogue through it.
    return tables_;
}

void Catalogue::write(const std::filesystem::path& file, const std::string& password) const
{
    // The parent directories are created first, for Installation's Database folder. Any old file
    // is removed so the writer starts from nothing.
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove(file);
    jet::writeDatabase(file, tables_, password);
}

Installation::Installation()
{
    // The settings file uses CRLF line endings. Joining its two keys' values gives
    // Installation::Password.
    std::ofstream(dir() + "/Settings.ini.def", std::ios::binary) << "[DuVize]\r\npss=Ab3\r\nmypi=Zx9\r\n";
}

std::string Installation::dir() const
{
    return temp_.path().toStdString();
}

std::filesystem::path Installation::databaseFile() const
{
    return std::filesystem::path(dir()) / "Database" / "Configure.mdb";
}

void Installation::write(const Catalogue& catalogue, const std::string& password) const
{
    catalogue.write(databaseFile(), password);
}

Catalogue sampleCatalogue(bool numbersAsText)
{
    using I = std::int64_t;
    using S = std::string;
    Catalogue c(numbersAsText);
    // Path 3 stops at level 2 and path 4 at level 1, with their other levels -1. Id 9 names a
    // class at level 1 and another at level 4.
    c.path(1, I(5), I(12), I(3))
        .path(2, I(5), I(12), I(4))
        .path(3, I(5), I(12))
        .path(4, I(5))
        .path(5, I(7))
        .path(6, I(5), I(1))
        .path(7, I(5), I(12), I(3), I(9))
        .path(8, I(9));
    c.classData(1, 5, S("人民币")).classData(1, 7, S("美元")).classData(1, 9, S("欧元"));
    c.classData(2, 12, S("第五套")).classData(2, 1, S("第一套"));
    c.classData(3, 3, S("1999年版")).classData(3, 4, S("2005年版"));
    c.classData(4, 9, S("AA冠"));
    c.entry(30, S("100元"), S("100 红色"), S("1001")).file(30, 3);
    // Entry 10 is filed at path 3 twice, which gives a duplicate EntityClassify row.
    c.entry(10, S("50元"), S("绿色"), S("1002")).file(10, 3).file(10, 3);
    // Edge cases in the entries: an empty caption (20), padded text (caption of 50, RefNo of 80),
    // an apostrophe (60), NULL caption and keywords (70), and empty keywords (85).
    c.entry(20, S(""), S("元"), S("1003")).file(20, 3);
    c.entry(50, S(" 1元 "), Null, S("1005")).file(50, 4);
    c.entry(60, S("O'Brien note"), S("apostrophe"), S("1006")).file(60, 1);
    c.entry(70, Null, Null, S("1007")).file(70, 5);
    c.entry(80, S("Dollar"), Null, S(" 1008 ")).file(80, 5);
    c.entry(90, S("AA100"), S("冠字"), S("1009")).file(90, 7);
    c.entry(85, S("二版"), S(""), S("1010")).file(85, 2);
    // The first SerialNo keeps its surrounding spaces.
    c.media(I(1001), S("  a.dat  "), 0, 5000)
        .media(I(1002), S("b.dat"), 100, 200)
        .media(I(1002), S("c.dat"), 1, 2)
        .media(I(-5), S("neg.dat"), 7, 8);
    return c;
}

std::string linesOf(const zandrel::KeyCaptionList& list)
{
    std::string out;
    // Puts "|" between the lines' texts; an empty list gives an empty string.
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? "|" : "") + list.text(i);
    return out;
}

std::string errorOf(const std::function<void()>& body)
{
    // Only zandrel::Error is caught; any other exception passes out of errorOf.
    try {
        body();
    } catch (const zandrel::Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace datatest
