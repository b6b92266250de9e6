// Writing Jet 4.0 files: every file is read back by three readers that
// share no code with the writer: our reader (libmdb underneath), Debian's
// mdb-export and the npm package mdb-reader (tests/oracle).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "jet/layout.h"
#include "jet/reader.h"
#include "jet/writer.h"
#include "shell_command.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using jet::Cell;
using jet::ColumnType;
using jet::OleDate;
using jet::TableData;

using shelltest::Output;
using shelltest::quote;
using shelltest::run;

// "YYYY-MM-DDTHH:MM:SS" of an OLE date (before 1899-12-30 the fraction
// counts away from zero).
std::string isoDate(double days)
{
    using namespace std::chrono;
    // std::trunc rounds toward zero, so a negative date keeps its whole day and the absolute value
    // of the rest becomes the time of day. For -1.25 the whole day is -1 and the time is 0.25 of a
    // day.
    const double whole = std::trunc(days);
    // Rounding to whole seconds absorbs floating-point noise. 0.25 × 86400 gives 21600 seconds
    // (06:00:00). The fraction in 73050.99998842592 gives 86399 seconds (23:59:59) rather than
    // 86398.
    const auto seconds = std::llround(std::fabs(days - whole) * 86400.0);
    // sys_days{} is the chrono epoch, 1970-01-01. Subtracting 25569 places OLE day 0 on
    // 1899-12-30, so day -1 prints as 1899-12-29, which the test below checks.
    const sys_days day{sys_days{} + std::chrono::days{static_cast<long long>(whole) - 25569}};
    const year_month_day ymd{day};
    char text[64];
    // The seconds of the day are split into hours, minutes and seconds. The date part comes from
    // year_month_day, which handles leap years and the proleptic calendar back to year 100.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// %.17g prints enough significant digits for any double to read back as the same value, so readers
// are compared exactly. For example, 0.1 becomes "0.10000000000000001".
std::string realText(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// One cell as comparable text: "null", a number, or "s:" and the text.
using Rows = std::vector<std::vector<std::string>>;

// Switches on the variant index, so the cases must follow the order of Cell's alternatives: NULL,
// whole number, double, boolean, text, and OleDate as the remaining one. Booleans become "1"/"0"
// and dates become "s:" with ISO text, the forms the readers' outputs are turned into for
// comparison.
std::string canonical(const Cell& cell)
{
    switch (cell.index()) {
    case 0: return "null";
    case 1: return std::to_string(std::get<std::int64_t>(cell));
    case 2: return realText(std::get<double>(cell));
    case 3: return std::get<bool>(cell) ? "1" : "0";
    case 4: return "s:" + std::get<std::string>(cell);
    default: return "s:" + isoDate(std::get<OleDate>(cell).days);
    }
}

// The canonical form of what was written, row by row, in table order. It is the reference every
// reader's output must equal.
Rows expectedRows(const TableData& t)
{
    Rows rows;
    for (const auto& row : t.rows) {
        auto& out = rows.emplace_back();
        for (const auto& cell : row)
            out.push_back(canonical(cell));
    }
    return rows;
}

// Through jet::Database: the SQLite copy the program queries.
Rows sqliteRows(const jet::Database& db, const std::string& table)
{
    // An empty result is returned if the statement fails to prepare, so the caller's comparison
    // fails on row count instead of crashing.
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    // ORDER BY rowid keeps the insertion order, so row r here lines up with row r of the
    // TableData.
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    if (sqlite3_prepare_v2(db.sqlite(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto& out = rows.emplace_back();
        // The column count is read from the prepared statement, so it matches the table's columns
        // without taking them from the schema.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // Maps SQLite storage classes onto the canonical strings. Integers and reals are
            // formatted exactly as canonical() does, and text (or anything else) gets the "s:"
            // prefix.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL: out.push_back("null"); break;
            case SQLITE_INTEGER: out.push_back(std::to_string(sqlite3_column_int64(stmt, c))); break;
            case SQLITE_FLOAT: out.push_back(realText(sqlite3_column_double(stmt, c))); break;
            default:
                // The length comes from sqlite3_column_bytes rather than the terminating NUL, so
                // text holding a U+0000 byte is kept whole.
                out.push_back("s:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                                 sqlite3_column_bytes(stmt, c)));
            }
        }
    }
    // The statement is finalized on every path that prepared it. An early return only happens when
    // prepare failed and the statement is null.
    sqlite3_finalize(stmt);
    return rows;
}

const std::string& oracleScript()
{
    // The path is built once, on first use, and the same string is returned by reference
    // afterwards.
    static const std::string script = std::string(ZANDREL_SOURCE_DIR) + "/tests/oracle/mdb-dump.mjs";
    return script;
}

bool oracleInstalled()
{
    // The mdb-reader package counts as installed when its package.json exists under the oracle's
    // node_modules.
    return fs::exists(std::string(ZANDREL_SOURCE_DIR) + "/tests/oracle/node_modules/mdb-reader/package.json");
}

// Through mdb-reader: tables as the node script prints them.
QJsonArray mdbReaderTables(const fs::path& file)
{
    // This is EXPECT, not ASSERT, so a failed run still reaches the parse. Invalid output then
    // yields an empty array, and the caller's size check reports it.
    const Output o = run("node " + quote(oracleScript()) + " " + quote(file.string()));
    EXPECT_EQ(o.status, 0) << o.text;
    // An unparsable document gives an empty object, and a missing "tables" key gives an empty
    // array. Neither case throws.
    return QJsonDocument::fromJson(QByteArray::fromStdString(o.text)).object().value("tables").toArray();
}

// JSON numbers do not say whether they are whole, so the written column type decides. Double
// columns go through realText, and other numbers are cast to int64. Strings, which include the
// dates, get "s:", and JSON booleans become "1"/"0".
Rows jsonRows(const QJsonArray& rows, const std::vector<jet::ColumnDef>& columns)
{
    Rows out;
    for (const auto& r : rows) {
        auto& row = out.emplace_back();
        const QJsonArray values = r.toArray();
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QJsonValue v = values[c];
            if (v.isNull())
                row.push_back("null");
            else if (v.isBool())
                row.push_back(v.toBool() ? "1" : "0");
            else if (v.isString())
                row.push_back("s:" + v.toString().toStdString());
            else if (columns[std::size_t(c)].type == ColumnType::Double)
                row.push_back(realText(v.toDouble()));
            else
                row.push_back(std::to_string(static_cast<std::int64_t>(v.toDouble())));
        }
    }
    return out;
}

// Through Debian's mdb-export, one line per row: tab-separated, text quoted,
// control characters escaped, NULL as an unquoted N.
Rows mdbExportRows(const fs::path& file, const std::string& table)
{
    // Each flag matches a rule in the parser below: no header line, tab delimiter, escapes in
    // quoted text, N for NULL, and dates in the same ISO form isoDate prints. stderr is merged so
    // a failure message shows it.
    const Output o = run("mdb-export -H -e -d '\t' -0 N -T '%Y-%m-%dT%H:%M:%S' " + quote(file.string()) + " " +
                         quote(table) + " 2>&1");
    EXPECT_EQ(o.status, 0) << o.text;
    Rows rows;
    // One index walks the whole output. Each pass of the outer loop reads one row, and each pass
    // of the inner loop reads one field.
    std::size_t at = 0;
    while (at < o.text.size()) {
        auto& row = rows.emplace_back();
        for (;;) {
            std::string field;
            // A quoted field is always text. A doubled quote stands for one quote, and a backslash
            // before n, t or r gives that control character. Any other escaped character is kept
            // as is, so "\\" yields one backslash.
            if (o.text[at] == '"') {
                for (++at; at < o.text.size(); ++at) {
                    const char c = o.text[at];
                    if (c == '"' && at + 1 < o.text.size() && o.text[at + 1] == '"') {
                        field += '"';
                        ++at;
                    } else if (c == '"') {
                        ++at;
                        break;
                    } else if (c == '\\' && at + 1 < o.text.size()) {
                        const char e = o.text[++at];
                        field += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                    } else {
                        field += c;
                    }
                }
                // An empty quoted field still becomes "s:", which is distinct from the NULL
                // marker.
                row.push_back("s:" + field);
            } else {
                // An unquoted field runs to the next tab or newline. Numbers, booleans and the
                // NULL marker appear in this form.
                while (at < o.text.size() && o.text[at] != '\t' && o.text[at] != '\n')
                    field += o.text[at++];
                // Only an unquoted N means NULL. A text cell holding "N" comes quoted and stays
                // "s:N".
                row.push_back(field == "N" ? "null" : field);
            }
            // at++ both tests and consumes the separator. A tab continues the row, while a newline
            // or the end of the text ends it.
            if (at >= o.text.size() || o.text[at++] == '\n')
                break;
        }
    }
    return rows;
}

// mdb-export prints an empty string as NULL and doubles with 15 digits.
void expectSameAsMdbExport(const Rows& expected, const Rows& actual, const std::string& table)
{
    // ASSERT inside a void helper returns only from this helper. The caller goes on to check the
    // next table.
    ASSERT_EQ(actual.size(), expected.size()) << table;
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << table << " row " << r;
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            const std::string& e = expected[r][c];
            const std::string& a = actual[r][c];
            // An empty string shown as NULL is accepted only in this direction. An expected NULL
            // must still read back as NULL.
            if (e == "s:" && a == "null")
                continue;
            // Cells that are neither text nor NULL and differ as strings are compared as numbers.
            // For example, "0.10000000000000001" against a 15-digit "0.1" is accepted when the
            // relative difference is at most 1e-14.
            if (a != e && !a.empty() && !e.empty() && e[0] != 's' && e != "null") {
                const double x = std::strtod(e.c_str(), nullptr), y = std::strtod(a.c_str(), nullptr);
                // The tolerance is relative to the expected value, so an expected 0 must read back
                // as exactly 0.
                if (std::fabs(x - y) <= 1e-14 * std::fabs(x))
                    continue;
            }
            ASSERT_EQ(a, e) << table << " row " << r << " column " << c;
        }
    }
}

// Bit flags, combined with | to choose which readers a test runs. AllReaders is all three bits.
enum Readers { OurReader = 1, MdbExport = 2, MdbReader = 4, AllReaders = 7 };

// Every chosen reader is compared against the same canonical rows. Our reader and mdb-reader also
// check table and column names, with types checked as enum values and as typeName strings. For
// mdb-export only the rows are compared.
void expectReadBack(const fs::path& file, const std::vector<TableData>& tables, const std::string& password = {},
                    int readers = AllReaders)
{
    if (readers & OurReader) {
        // The password is passed on unchanged. An empty one stands for a file without a password.
        const auto db = jet::Database::open(file, password);
        ASSERT_EQ(db->tables().size(), tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const auto& schema = db->tables()[t];
            EXPECT_EQ(schema.name, tables[t].name);
            ASSERT_EQ(schema.columns.size(), tables[t].columns.size());
            for (std::size_t c = 0; c < schema.columns.size(); ++c) {
                EXPECT_EQ(schema.columns[c].name, tables[t].columns[c].name);
                EXPECT_EQ(schema.columns[c].type, tables[t].columns[c].type);
            }
            EXPECT_EQ(sqliteRows(*db, tables[t].name), expectedRows(tables[t])) << tables[t].name;
        }
    }
    if (readers & MdbExport) {
        for (const auto& t : tables)
            expectSameAsMdbExport(expectedRows(t), mdbExportRows(file, t.name), t.name);
    }
    if (readers & MdbReader) {
        // A missing package fails the test instead of skipping it, so the third reader is never
        // silently left out.
        ASSERT_TRUE(oracleInstalled()) << "mdb-reader is missing: run scripts/setup";
        const QJsonArray dumped = mdbReaderTables(file);
        // Tables are matched by position, so the dump must list them in the order they were
        // written.
        ASSERT_EQ(std::size_t(dumped.size()), tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const QJsonObject o = dumped[qsizetype(t)].toObject();
            EXPECT_EQ(o.value("name").toString().toStdString(), tables[t].name);
            const QJsonArray columns = o.value("columns").toArray();
            ASSERT_EQ(std::size_t(columns.size()), tables[t].columns.size());
            for (std::size_t c = 0; c < tables[t].columns.size(); ++c) {
                EXPECT_EQ(columns[qsizetype(c)].toObject().value("name").toString().toStdString(),
                          tables[t].columns[c].name);
                EXPECT_EQ(columns[qsizetype(c)].toObject().value("type").toString().toStdString(),
                          jet::typeName(tables[t].columns[c].type));
            }
            EXPECT_EQ(jsonRows(o.value("rows").toArray(), tables[t].columns), expectedRows(tables[t]))
                << tables[t].name;
        }
    }
}

// Covers the limits of each writable type: the long and integer minimum and maximum, text filling
// all 40 characters, quotes, tabs, newlines and backslashes, and memos from short to 20000
// characters. NULL appears in every column except the boolean one, which refuses NULL.
TableData allTypesTable()
{
    TableData t{"AllTypes",
                {{"ID", ColumnType::Long},
                 {"Small", ColumnType::Integer},
                 {"Caption", ColumnType::Text, 40},
                 {"Amount", ColumnType::Double},
                 {"Added", ColumnType::DateTime},
                 {"Shown", ColumnType::Boolean},
                 {"Notes", ColumnType::Memo}},
                {}};
    // Cell{} is the NULL cell. Row four is NULL everywhere except the boolean, and OleDate{2.0}
    // and 73050.99998842592 test both ends of the day.
    t.rows = {
        {std::int64_t(1), std::int64_t(7), std::string("一圆 banknote"), 3.25, OleDate{36526.5}, true,
         std::string("short memo")},
        {std::int64_t(-2147483648LL), std::int64_t(-32768), std::string("min \"quoted\", tab\there"), -1e-7,
         OleDate{2.0}, false, Cell{}},
        {std::int64_t(2147483647), std::int64_t(32767), Cell{}, 1e300, OleDate{73050.99998842592},
         true, std::string(3000, 'x')},
        {Cell{}, Cell{}, std::string("line\nbreak\\backslash"), Cell{}, Cell{}, false, std::string(20000, 'z')},
        {std::int64_t(0), std::int64_t(0), std::string(40, 'w'), 0.1, OleDate{44927.25}, true,
         std::string("多行\n备注") + std::string(1500, 'y')},
    };
    return t;
}

// Each test gets its own QTemporaryDir, so file names can repeat across tests. The directory and
// its contents go away with the fixture.
class JetWriter : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    // Lists the bare file names in the temporary directory, used to prove that refused writes
    // leave no stray or temporary file behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path().toStdString()))
            names.push_back(e.path().filename().string());
        return names;
    }

    QTemporaryDir dir_;
};

TEST_F(JetWriter, AllTypesNullsAndMemosReadBackThroughEveryReader)
{
    // A table with a column and no rows is written beside the full one. Both must read back,
    // including the empty row list.
    const std::vector<TableData> tables{allTypesTable(), TableData{"Empty", {{"Name", ColumnType::Text}}, {}}};
    jet::writeDatabase(file("all.mdb"), tables);
    expectReadBack(file("all.mdb"), tables);
}

TEST_F(JetWriter, ValuesStayExactWhereMdbExportCannotTell)
{
    // mdb-export shows '' as NULL, non-BMP characters as "??" and dates
    // outside 1899..4637 wrongly; the other two readers must get them exact.
    TableData t{"Exact", {{"Text", ColumnType::Text}, {"Memo", ColumnType::Memo}, {"When", ColumnType::DateTime}}, {}};
    // -657434.0 and 2958465 plus 86399/86400 are the earliest and latest dates the writer accepts.
    // The refusal cases below use -657435.0 and 2958466.0, one day beyond each, and expect
    // "outside the years 100 to 9999".
    t.rows = {
        {std::string(""), std::string(""), OleDate{-657434.0}},
        {Cell{}, Cell{}, OleDate{2958465.0 + 86399.0 / 86400.0}},
        {std::string("\xF0\xA0\x80\x80 rare 𪚥"), std::string(700, '\x41') + "\xF0\xA0\x80\x80", OleDate{-36522.0}},
        {std::string("\xE4\xB8\x80\xE5\x80\x80\xE6\x9C\x80"), std::string("U+4E00 U+5000 U+6700: 一倀最"),
         OleDate{0.0}},
    };
    jet::writeDatabase(file("exact.mdb"), {t});
    // mdb-export is left out of the reader mask because of the display limits listed above.
    expectReadBack(file("exact.mdb"), {t}, {}, OurReader | MdbReader);

    // Before 1899-12-30 the time of day counts away from zero; mdb-reader
    // does not know that, so only our reader checks it.
    TableData before{"Before", {{"When", ColumnType::DateTime}}, {{OleDate{-1.25}}, {OleDate{-657434.75}}}};
    jet::writeDatabase(file("before.mdb"), {before});
    expectReadBack(file("before.mdb"), {before}, {}, OurReader);
    // Also checks the isoDate helper: whole day -1 and fraction 0.25 give 06:00:00 on the day
    // before OLE day zero.
    EXPECT_EQ(isoDate(-1.25), "1899-12-29T06:00:00");
}

TEST_F(JetWriter, TwoHundredThousandRowsUseReferenceUsageMaps)
{
    TableData t{"EntityData",
                {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, 100}, {"Keywords", ColumnType::Text},
                 {"Note", ColumnType::Memo}},
                {}};
    // Reserving avoids repeated reallocation while 200000 rows are built.
    t.rows.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        // Keywords is NULL on every fifth row. Note holds a 5000-plus character memo on every row
        // where i % 1000 == 7, and is otherwise NULL on multiples of three or a short memo.
        t.rows.push_back({std::int64_t(i), "钞票 " + std::to_string(i), i % 5 == 0 ? Cell{} : Cell{"kw" + std::to_string(i % 97)},
                          i % 1000 == 7 ? Cell{std::string(5000, 'n') + std::to_string(i)}
                                        : i % 3 == 0 ? Cell{} : Cell{std::string("memo ") + std::to_string(i)}});
    }
    // A small table comes first, so the large one is not the first table in the file. The password
    // is non-ASCII to cover encoding.
    const std::vector<TableData> tables{TableData{"Small", {{"A", ColumnType::Long}}, {{std::int64_t(1)}}}, t};
    jet::writeDatabase(file("big.mdb"), tables, "密码");
    // 512 × 4096 is 2097152 bytes, so the file must be larger than 512 pages of Jet 4 size.
    EXPECT_GT(fs::file_size(file("big.mdb")), 512 * 4096u); // more pages than one inline map holds
    expectReadBack(file("big.mdb"), tables, "密码");
}

TEST_F(JetWriter, ManyTablesAndTheWidestTable)
{
    std::vector<TableData> tables;
    // Seventy two-column tables, each with one row whose key and caption carry the table's number.
    for (int i = 0; i < 70; ++i) // more usage-map rows than one page holds
        tables.push_back(TableData{"Class" + std::to_string(i), {{"Key", ColumnType::Long}, {"Caption", ColumnType::Text}},
                                   {{std::int64_t(i), "caption " + std::to_string(i)}}});
    // 255 columns is the maximum, since 256 is refused below. Both rows start as 255 NULL cells.
    // Only the first is filled, so the second row is entirely NULL.
    TableData wide{"Wide", {}, {std::vector<Cell>(255), std::vector<Cell>(255)}};
    for (int c = 0; c < 255; ++c) { // a definition spanning several pages
        // The names are "Column N" plus 50 'c', at most 60 characters and under the 64 limit. Even
        // columns are text of size 4, which fits the up to three digits stored.
        wide.columns.push_back({"Column " + std::to_string(c) + std::string(50, 'c'),
                                c % 2 ? ColumnType::Long : ColumnType::Text, 4});
        wide.rows[0][std::size_t(c)] = c % 2 ? Cell{std::int64_t(c)} : Cell{std::to_string(c)};
    }
    tables.push_back(wide);
    jet::writeDatabase(file("many.mdb"), tables);
    expectReadBack(file("many.mdb"), tables);
}

// No reader looks at page 1, but Access and Jackcess allocate new pages from
// it: every page of the file must be marked used, the rest of the map free.
TEST_F(JetWriter, FreePageMapMarksOnlyPagesPastTheEndFree)
{
    // Runs twice: once for a table with no rows, and once for one large enough to spread over many
    // pages. The map is checked for each resulting file size.
    for (const int rows : {0, 30000}) {
        TableData t{"T", {{"Caption", ColumnType::Text}}, {}};
        for (int i = 0; i < rows; ++i)
            t.rows.push_back({"row " + std::to_string(i)});
        jet::writeDatabase(file("map.mdb"), {t});
        const std::string bytes = testsupport::readFile(file("map.mdb"));
        constexpr std::size_t PageSize = jet::layout::Jet4.pageSize;
        // The file must consist of whole pages, or the page count below would be wrong.
        ASSERT_EQ(bytes.size() % PageSize, 0u);
        const std::size_t pages = bytes.size() / PageSize;
        const auto* page1 = reinterpret_cast<const std::uint8_t*>(bytes.data()) + jet::layout::FreePageMapPage * PageSize;
        // The first byte of the map page is the page type and must mark a data page.
        ASSERT_EQ(page1[0], jet::layout::PageData);
        ASSERT_EQ(jet::layout::readLe16(page1 + jet::layout::Jet4.rowCountOffset), 2); // the map and Access's empty second row
        // The 16-bit entry right after the data page header gives the offset of the map row within
        // the page.
        const std::size_t start = jet::layout::readLe16(page1 + jet::layout::DataPageHeader);
        const std::uint8_t* row = page1 + start;
        // Byte 0 of the map row is its type (0 for inline). Bytes 1 to 4 are the first page the
        // bitmap covers, which must be page 0.
        ASSERT_EQ(row[0], 0x00) << "inline map";
        ASSERT_EQ(row[1] | row[2] | row[3] | row[4], 0) << "from page 0";
        // All bytes after the 5-byte map header are bitmap, eight pages per byte. Bit p % 8 of
        // byte p / 8 stands for page p.
        const std::size_t bits = (PageSize - start - 5) * 8;
        ASSERT_GE(bits, pages);
        // A set bit means free. With a 10-page file, bits 0 to 9 must be clear and every later bit
        // in the row set.
        for (std::size_t p = 0; p < bits; ++p)
            ASSERT_EQ((row[5 + p / 8] >> (p % 8)) & 1, p >= pages ? 1 : 0) << "page " << p << " of " << pages;
    }
}

TEST_F(JetWriter, StoresThePasswordAccessWouldCheck)
{
    const std::vector<TableData> tables{TableData{"T", {{"A", ColumnType::Text}}, {{std::string("x")}}}};
    // Cases are: no password, ASCII, non-ASCII, and 20 characters, the longest accepted (21 is
    // refused below).
    for (const std::string password : {"", "password", "中文密码", "12345678901234567890"}) {
        jet::writeDatabase(file("pw.mdb"), tables, password);
        // Our own extraction of the stored password must give back exactly what was written,
        // including the empty string.
        EXPECT_EQ(jet::storedPassword(file("pw.mdb")), password);
        ASSERT_TRUE(oracleInstalled()) << "mdb-reader is missing: run scripts/setup";
        const Output o = run("node " + quote(oracleScript()) + " " + quote(file("pw.mdb").string()) +
                             " --stored-password");
        // The script prints a bare JSON string. Wrapping it in brackets makes an array document
        // whose first element is that string.
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString("[" + o.text + "]")).array()[0].toString(),
                  QString::fromStdString(password));
        expectReadBack(file("pw.mdb"), tables, password);
        if (!password.empty()) {
            try {
                // Appending "x" gives a password that is certainly different. Opening must throw
                // jet::Error with the exact message instead of returning a database.
                jet::Database::open(file("pw.mdb"), password + "x");
                ADD_FAILURE() << "opened with a wrong password";
            } catch (const jet::Error& e) {
                EXPECT_STREQ(e.what(), "Not a valid password.");
            }
        }
    }
}

TEST_F(JetWriter, RefusesBadInputAndLeavesNoFile)
{
    // Builds a one-table input. The name defaults to "T", which is why most expected messages
    // start with "Table 'T'".
    const auto table = [](std::vector<jet::ColumnDef> columns, std::vector<std::vector<Cell>> rows,
                          std::string name = "T") { return TableData{std::move(name), std::move(columns), std::move(rows)}; };
    const jet::ColumnDef id{"ID", ColumnType::Long};
    // 256 columns with distinct names C0 to C255, so the column count is the only thing wrong.
    std::vector<jet::ColumnDef> tooMany(256, jet::ColumnDef{"C", ColumnType::Long});
    for (std::size_t i = 0; i < tooMany.size(); ++i)
        tooMany[i].name += std::to_string(i);
    std::vector<jet::ColumnDef> texts;
    // Nine full 255-character text columns make one row larger than a row can hold, while each
    // column on its own is valid.
    for (int i = 0; i < 9; ++i)
        texts.push_back({"T" + std::to_string(i), ColumnType::Text, 255});

    struct Case {
        std::vector<TableData> tables;
        std::string password;
        std::string message;
    };
    // Each case holds the input, the password and the exact message. Messages count rows and
    // columns from 1, and table names compare without regard to case, so "ITEMS" clashes with
    // "Items" and a user table named MSysObjects is refused.
    const std::vector<Case> cases{
        {{table({id}, {{std::string("7")}})}, "",
         "Table 'T', row 1, column 'ID': expected a whole number for a long column, got text."},
        {{table({id}, {{std::int64_t(1)}, {2.5}})}, "",
         "Table 'T', row 2, column 'ID': expected a whole number for a long column, got a number."},
        {{table({id}, {{std::int64_t(1LL << 31)}})}, "",
         "Table 'T', row 1, column 'ID': 2147483648 is outside the range of a long column (-2147483648 to 2147483647)."},
        {{table({{"N", ColumnType::Integer}}, {{std::int64_t(40000)}})}, "",
         "Table 'T', row 1, column 'N': 40000 is outside the range of a integer column (-32768 to 32767)."},
        {{table({{"S", ColumnType::Text, 3}}, {{std::string("abcd")}})}, "",
         "Table 'T', row 1, column 'S': text of 4 characters is longer than the column's size of 3."},
        {{table({{"S", ColumnType::Text}}, {{std::string("a\xFF")}})}, "",
         "Table 'T', row 1, column 'S': the text is not valid UTF-8."},
        {{table({{"B", ColumnType::Boolean}}, {{Cell{}}})}, "", "Table 'T', row 1, column 'B': a boolean column cannot hold NULL."},
        {{table({{"D", ColumnType::Double}}, {{std::nan("")}})}, "", "Table 'T', row 1, column 'D': the number is not finite."},
        {{table({{"W", ColumnType::DateTime}}, {{OleDate{2958466.0}}})}, "",
         "Table 'T', row 1, column 'W': the date lies outside the years 100 to 9999."},
        {{table({{"W", ColumnType::DateTime}}, {{OleDate{-657435.0}}})}, "",
         "Table 'T', row 1, column 'W': the date lies outside the years 100 to 9999."},
        {{table({id, {"S", ColumnType::Text}}, {{std::int64_t(1)}})}, "", "Table 'T', row 1: 1 values for 2 columns."},
        {{table(texts, {std::vector<Cell>(9, Cell{std::string(255, 'x')})})}, "",
         "Table 'T', row 1: the row needs 4616 bytes, more than the 4060 a row can hold."},
        {{table(tooMany, {})}, "", "Table 'T': 256 columns, more than the 255 a table can have."},
        {{table({}, {})}, "", "Table 'T': a table needs at least one column."},
        {{table({{"S", ColumnType::Text, 256}}, {})}, "",
         "Table 'T', column 'S': a text column holds 1 to 255 characters, not 256."},
        {{table({{"M", ColumnType::Currency}}, {})}, "",
         "Table 'T', column 'M': columns of type 'currency' cannot be written (only long, integer, double, datetime, "
         "boolean, text and memo)."},
        {{table({id, {"id", ColumnType::Text}}, {})}, "", "Table 'T': more than one column is named 'id'."},
        {{table({id}, {}, "Items"), table({id}, {}, "ITEMS")}, "", "Table 'ITEMS': more than one table has this name."},
        {{table({id}, {}, "MSysObjects")}, "", "Table 'MSysObjects': more than one table has this name."},
        {{table({id}, {}, "")}, "", "Table '': the name is empty."},
        {{table({id}, {}, "a.b")}, "", "Table 'a.b': the name must not contain . ! ` [ ] or control characters."},
        {{table({{std::string(65, 'n'), ColumnType::Long}}, {})}, "",
         "Table 'T', column '" + std::string(65, 'n') + "': the name is longer than 64 characters."},
        {{table({id}, {})}, "123456789012345678901", "The password is longer than 20 characters."},
        {{table({id}, {})}, std::string("a\0b", 3), "The password must not contain the character U+0000."},
    };
    // A valid file is written first. Every bad case is also aimed at it, and its bytes must be
    // unchanged afterwards.
    jet::writeDatabase(file("keep.mdb"), {table({id}, {{std::int64_t(42)}})});
    const std::string before = testsupport::readFile(file("keep.mdb"));
    for (const auto& c : cases) {
        // Each bad case targets a path that does not exist and one that does. Neither may be
        // created, replaced or changed.
        for (const std::string target : {"new.mdb", "keep.mdb"}) {
            try {
                jet::writeDatabase(file(target), c.tables, c.password);
                ADD_FAILURE() << "accepted: " << c.message;
            } catch (const jet::Error& e) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
    // Only the file written before the cases may remain. No new.mdb and no temporary file from any
    // refused write.
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.mdb"});
    EXPECT_EQ(testsupport::readFile(file("keep.mdb")), before);

    try {
        // Valid tables into a directory that does not exist. The error must name the target path.
        jet::writeDatabase(file("missing/dir/x.mdb"), {table({id}, {})});
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const jet::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing/dir/x.mdb"), std::string::npos) << e.what();
    }
}

#ifdef ZANDREL_CLI_PATH
// Runs the command line tool with stderr merged into the text, so error messages can be checked.
Output cli(const std::string& arguments)
{
    return run(quote(ZANDREL_CLI_PATH) + " " + arguments + " 2>&1");
}

TEST_F(JetWriter, DbImportAndDbExportRoundTrip)
{
    const std::vector<TableData> tables{allTypesTable(), TableData{"Empty", {{"Name", ColumnType::Text}}, {}}};
    jet::writeDatabase(file("source.mdb"), tables, "口令");
    // db-export prints the database as JSON on stdout. That text becomes the input for db-import.
    const Output exported = cli("db-export " + quote(file("source.mdb").string()) + " --password 口令");
    ASSERT_EQ(exported.status, 0) << exported.text;
    testsupport::writeFile(file("in.json"), exported.text);

    const Output imported = cli("db-import " + quote(file("in.json").string()) + " " + quote(file("out.mdb").string()) +
                                " --password 口令");
    ASSERT_EQ(imported.status, 0) << imported.text;
    EXPECT_EQ(jet::storedPassword(file("out.mdb")), "口令");
    const Output again = cli("db-export " + quote(file("out.mdb").string()) + " --password 口令");
    // Exporting the imported file must give byte-identical JSON, so the round trip loses nothing.
    EXPECT_EQ(again.text, exported.text);
    expectReadBack(file("out.mdb"), tables, "口令");

    // Pre-1899 times, text sizes, whole seconds: exact through JSON too.
    const std::string json =
        R"({"tables":[{"name":"T","columns":[{"name":"S","type":"text","size":12},{"name":"W","type":"datetime"},)"
        R"({"name":"D","type":"double"}],"rows":[["a",  "1899-12-29T06:00:00",1.5],)"
        R"([null,"0100-01-01T00:00:01",null],["",  "9999-12-31T23:59:59",-0.001]]}]})";
    testsupport::writeFile(file("in2.json"), json);
    ASSERT_EQ(cli("db-import " + quote(file("in2.json").string()) + " " + quote(file("out2.mdb").string())).status, 0);
    const Output back = cli("db-export " + quote(file("out2.mdb").string()));
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(back.text)),
              QJsonDocument::fromJson(QByteArray::fromStdString(json)));
}

TEST_F(JetWriter, DbImportRefusesBadInputNamingTheCell)
{
    // Each pair is the input JSON and a fragment that must appear in the single error line.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"money"}],"rows":[]}]})",
         "Table 'T', column 'A': unknown type 'money'."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"long"}],"rows":[[1],["2"]]}]})",
         "Table 'T', row 2, column 'A': expected a whole number for a long column, got the text \"2\"."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"integer"}],"rows":[[1.5]]}]})",
         "Table 'T', row 1, column 'A': expected a whole number for a integer column, got 1.5."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"integer"}],"rows":[[99999]]}]})",
         "Table 'T', row 1, column 'A': 99999 is outside the range of a integer column (-32768 to 32767)."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"long"},{"name":"B","type":"text"}],"rows":[[1]]}]})",
         "Table 'T', row 1: 1 values for 2 columns."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"text","size":2}],"rows":[["abc"]]}]})",
         "Table 'T', row 1, column 'A': text of 3 characters is longer than the column's size of 2."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"datetime"}],"rows":[["2001-02-29T00:00:00"]]}]})",
         "Table 'T', row 1, column 'A': expected a date as YYYY-MM-DDTHH:MM:SS for a datetime column, got the text "
         "\"2001-02-29T00:00:00\"."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"boolean"}],"rows":[[1]]}]})",
         "Table 'T', row 1, column 'A': expected true or false for a boolean column, got 1."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"currency"}],"rows":[]}]})",
         "Table 'T', column 'A': columns of type 'currency' cannot be written (only long, integer, double, datetime, "
         "boolean, text and memo)."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"long","size":4}],"rows":[]}]})",
         "Table 'T', column 'A': \"size\" applies only to text columns."},
        {R"({"tables":[{"name":"T","columns":[],"rows":[]}],)", "at offset"},
        {R"({"tabels":[]})", "holds no \"tables\" array."},
        // Text that is not Unicode is refused where it is, not stored as "?".
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"text"}],"rows":[["ok"],["a\ud800b"]]}]})",
         "Table 'T', row 2, column 'A': the text holds the unpaired surrogate U+D800."},
        {R"({"tables":[{"name":"T","columns":[{"name":"A","type":"memo"}],"rows":[["\udfff"]]}]})",
         "Table 'T', row 1, column 'A': the text holds the unpaired surrogate U+DFFF."},
        {"{\"tables\":[{\"name\":\"T\",\"columns\":[{\"name\":\"A\",\"type\":\"text\"}],\"rows\":[[\"a\xFF\"]]}]}",
         "Table 'T', row 1, column 'A': the text is not valid UTF-8 (byte 0xFF)."},
        {"{\"tables\":[{\"name\":\"T\xE6\xBC\",\"columns\":[],\"rows\":[]}]}",
         "Table 1: the name is not valid UTF-8 (byte 0xE6)."},
        {R"({"tables":[{"name":"T","columns":[{"name":"\udc00","type":"long"}],"rows":[]}]})",
         "Table 'T', column 1: the name holds the unpaired surrogate U+DC00."},
        {"{\"tables\":[],\"note\":\"\xC0\xAF\"}", "is not valid JSON: invalid UTF8 string at offset 21."},
        // A NUL does not cut the message short.
        {R"({"tables":[{"name":"a\u0000b","columns":[{"name":"A","type":"long"}],"rows":[]}]})",
         "Table 'a\\0b': the name must not contain . ! ` [ ] or control characters."},
    };
    // For each bad input: exit status 1, exactly one line of output holding the message, and no
    // output file.
    for (const auto& [json, message] : cases) {
        testsupport::writeFile(file("bad.json"), json);
        const Output o = cli("db-import " + quote(file("bad.json").string()) + " " + quote(file("out.mdb").string()));
        EXPECT_EQ(o.status, 1) << json;
        EXPECT_NE(o.text.find(message), std::string::npos) << o.text;
        EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 1) << o.text;
        EXPECT_FALSE(fs::exists(file("out.mdb"))) << json;
    }
    // A wrong argument count, with one argument or three, gives status 2, which is distinct from
    // bad data.
    EXPECT_EQ(cli("db-import " + quote(file("bad.json").string())).status, 2);
    EXPECT_EQ(cli("db-import a.json b.mdb c").status, 2);
    // A missing input file is bad data, not bad usage: status 1, and the message names the file.
    const Output missing = cli("db-import " + quote(file("none.json").string()) + " " + quote(file("out.mdb").string()));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.text.find("none.json"), std::string::npos) << missing.text;
}

// The database is written as a new file renamed into place: never through a
// link under the output's name, nor over a read-only file, even as root.
TEST_F(JetWriter, DbImportWritesNothingThroughALinkNorOverAReadOnlyFile)
{
    testsupport::writeFile(file("in.json"), R"({"tables":[{"name":"T","columns":[{"name":"A","type":"long"}],"rows":[[1]]}]})");
    const fs::path out = file("out.mdb");
    const fs::path victim = file("victim.mdb");
    // Each case plants something at the output path before the run. why is the word the error
    // message must contain.
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"a link to a file", [&] { fs::create_symlink(victim, out); }, "symbolic link"},
        {"a link to nowhere", [&] { fs::create_symlink(file("new.mdb"), out); }, "symbolic link"},
        {"a read-only file",
            [&] {
                testsupport::writeFile(out, "mine");
                // Read-only for owner and group. Root ignores these bits when writing, so this
                // case also checks refusal when the test runs as root.
                fs::permissions(out, fs::perms::owner_read | fs::perms::group_read);
            },
            "read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // fs::remove deletes a link itself, not its target, so each case starts with nothing at
        // the output path.
        fs::remove(out);
        testsupport::writeFile(victim, "keep me");
        c.plant();
        // symlink_status does not follow links. The type seen before the run must still be there
        // after it, so a link stays a link.
        const auto type = fs::symlink_status(out).type();
        const Output o = cli("db-import " + quote(file("in.json").string()) + " " + quote(out.string()));
        EXPECT_EQ(o.status, 1) << o.text;
        // The message quotes the output path and then says what it is, such as a symbolic link or
        // read-only.
        EXPECT_NE(o.text.find(out.string() + "\": it is "), std::string::npos) << o.text;
        EXPECT_NE(o.text.find(c.why), std::string::npos) << o.text;
        EXPECT_EQ(fs::symlink_status(out).type(), type);
        // The link's target must keep its content, proving nothing was written through the link.
        EXPECT_EQ(testsupport::readFile(victim), "keep me");
        EXPECT_FALSE(fs::exists(file("new.mdb")));
    }
}
#endif

} // namespace
