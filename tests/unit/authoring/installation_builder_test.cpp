// Installations from manifests: every table read back through our reader,
// mdb-export and mdb-reader, every movie extracted byte for byte, bad
// manifests refused with nothing left behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "authoring/demo_movie.h"
#include "authoring/installation_builder.h"
#include "jet/reader.h"
#include "media/media_item.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "swf/movie_writer.h"
#include "shell_command.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <map>

using namespace authoring;
namespace fs = std::filesystem;
using shelltest::Output;
using shelltest::quote;
using shelltest::run;

namespace {

// Rows of a table as "v1|v2|..." lines; NULL and empty text both as "".
using Rows = std::vector<std::string>;

// Opens the file through jet::Database with the password, then reads every column of the table
// through SQLite as text, ordered by rowid so the order is fixed. NULL and empty text both give
// "", so a row (8, "五十美元", NULL, -3) becomes "8|五十美元||-3". If prepare fails, the failure is
// recorded, s stays null, the loop is skipped and an empty list is returned.
Rows ourRows(const fs::path& mdb, const std::string& password, const std::string& table)
{
    const auto db = jet::Database::open(mdb, password);
    Rows rows;
    sqlite3_stmt* s = nullptr;
    // The table name is wrapped in double quotes but not escaped, so only names without a double
    // quote can be read this way.
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db->sqlite(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << table;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        std::string line;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            line += (c ? "|" : "") + std::string(text ? text : "");
        }
        rows.push_back(line);
    }
    sqlite3_finalize(s);
    return rows;
}

Rows mdbExportRows(const fs::path& mdb, const std::string& table)
{
    // No quoting: the test's values hold no separators or line breaks.
    const Output o = run("mdb-export -H -d '|' -q '' " + quote(mdb.string()) + " " + quote(table));
    EXPECT_EQ(o.status, 0) << o.text;
    Rows rows;
    size_t at = 0;
    // Each '\n' ends a row. A trailing newline adds no empty row, and any text after the last
    // newline becomes a final row. For example, "a\nb\n" gives "a" (at 0, end 1), then "b" (at 2,
    // end 3), then stops at 4.
    while (at < o.text.size()) {
        const size_t end = o.text.find('\n', at);
        rows.push_back(o.text.substr(at, end - at));
        at = end == std::string::npos ? o.text.size() : end + 1;
    }
    return rows;
}

// Runs mdb-dump.mjs under node and parses its {"tables":[{"name","rows"}]} output. String cells
// are kept, nulls become "", and any other value is printed as an integer through a double, so 501
// gives "501" and -3 gives "-3". Without the mdb-reader package it records one failure and returns
// an empty map, and every table then compares as empty.
std::map<std::string, Rows> mdbReaderTables(const fs::path& mdb, const std::string& password)
{
    const std::string root = ZANDREL_SOURCE_DIR "/tests/oracle";
    std::map<std::string, Rows> tables;
    if (!fs::exists(root + "/node_modules/mdb-reader/package.json")) {
        ADD_FAILURE() << "mdb-reader is missing: run scripts/setup";
        return tables;
    }
    const Output o = run("node " + quote(root + "/mdb-dump.mjs") + " " + quote(mdb.string()) + " " + quote(password));
    EXPECT_EQ(o.status, 0) << o.text;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(o.text)).object()["tables"].toArray();
    for (const QJsonValue& t : list) {
        Rows& rows = tables[t["name"].toString().toStdString()];
        for (const QJsonValue& r : t["rows"].toArray()) {
            std::string line;
            const QJsonArray cells = r.toArray();
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const QJsonValue v = cells[c];
                line += (c ? "|" : "") +
                        (v.isString() ? v.toString().toStdString()
                         : v.isNull() ? std::string()
                                      : std::to_string(int64_t(v.toDouble())));
            }
            rows.push_back(line);
        }
    }
    return tables;
}

// Sets (or, given Undefined, removes) a field of one item of a list.
void setIn(QJsonObject& manifest, const char* list, int index, const char* field, const QJsonValue& value)
{
    // Qt JSON values are copied out at each level, so the changed item and list must be written
    // back into their parents, or manifest stays unchanged.
    QJsonArray items = manifest[list].toArray();
    QJsonObject item = items[index].toObject();
    if (value.isUndefined())
        item.remove(field);
    else
        item[field] = value;
    items[index] = item;
    manifest[list] = items;
}

std::vector<uint8_t> tinyMovie()
{
    // Builds a minimal one-frame movie with MovieWriter. It serves as the third entry's file and,
    // cut short, as cut.swf.
    swf::MovieWriter writer(6, 100, 100, 12);
    writer.setBackgroundColor(0x336699);
    writer.showFrame();
    return writer.finish(false);
}

std::string bytesOf(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// Each test gets a fresh temporary directory holding six files: two demo movies (m1 with the
// default compression setting, m2 uncompressed), a tiny valid movie, plain text, a faulty LZMA
// movie and a truncated movie. Only the last three plus text.swf are meant to be refused.
class PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        MovieOptions options;
        options.narration = false;
        movies["m1.swf"] = bytesOf(makeDemoMovie({"人民币 壹圆", "1", 0x6A7A3A, 0xD9B44A, {}}, options));
        options.compress = false;
        movies["m2.swf"] = bytesOf(makeDemoMovie({"美元 五十", "50", 0x2F7A5A, 0xC0C0C0, {}}, options));
        movies["tiny.swf"] = bytesOf(tinyMovie());
        movies["text.swf"] = "this is not a movie";
        // An LZMA movie whose header gives 90 compressed bytes for the 40 it
        // holds, and a plain one cut short: verify would report both.
        movies["lzma.swf"] = std::string("ZWS\x0d\x64\0\0\0\x5a\0\0\0", 12) + std::string(5 + 40, '\x5d');
        // Dropping the last two bytes leaves the header's stated length larger than the file,
        // which is the "header gives" error the entry-9 case expects.
        movies["cut.swf"] = movies["tiny.swf"].substr(0, movies["tiny.swf"].size() - 2);
        for (const auto& [name, bytes] : movies)
            testsupport::writeFile(path(name), bytes);
    }

    // Every path, the installation output included, lies under the QTemporaryDir, which removes it
    // when the fixture is destroyed.
    fs::path path(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }

    // The small manifest the tests start from, as JSON.
    static QJsonObject manifestJson()
    {
        // There are four class levels. Path 3 uses -1 for its unused deeper levels. Entry 9 has no
        // paths, so it gets no EntityClassify row. Entry 8 has no keywords and entry 9 has empty
        // keywords, and both read back as "".
        auto cls = [](int id, const char* caption) { return QJsonObject{{"id", id}, {"caption", caption}}; };
        return QJsonObject{
            {"password", "Pa55wörd"},
            {"containerSizeLimit", 12000},
            {"classes",
             QJsonArray{QJsonArray{cls(1, "人民币"), cls(2, "美元")}, QJsonArray{cls(10, "第五套")},
                        QJsonArray{cls(100, "1999年版")}, QJsonArray{cls(1000, "壹圆")}}},
            {"paths",
             QJsonArray{QJsonObject{{"id", 1}, {"classes", QJsonArray{1, 10, 100, 1000}}},
                        QJsonObject{{"id", 2}, {"classes", QJsonArray{2}}},
                        QJsonObject{{"id", 3}, {"classes", QJsonArray{1, 10, -1, -1}}}}},
            {"entries",
             QJsonArray{QJsonObject{{"id", 7}, {"caption", "壹圆纸币"}, {"keywords", "人民币 绿色"}, {"refNo", 501},
                                    {"paths", QJsonArray{1, 3}}, {"movie", "m1.swf"}},
                        QJsonObject{{"id", 8}, {"caption", "五十美元"}, {"refNo", -3},
                                    {"paths", QJsonArray{2}}, {"movie", "m2.swf"}},
                        QJsonObject{{"id", 9}, {"caption", "未归类"}, {"keywords", ""}, {"refNo", 77},
                                    {"movie", "tiny.swf"}}}},
        };
    }

    // Writes manifest.json over any earlier one in the temporary directory, so each loop case
    // packs only its own changed manifest.
    fs::path writeManifest(const QJsonObject& json) const
    {
        const fs::path file = path("manifest.json");
        testsupport::writeFile(file, QJsonDocument(json).toJson().toStdString());
        return file;
    }

    QTemporaryDir dir;
    std::map<std::string, std::string> movies;
};

} // namespace

TEST_F(PackTest, TablesReadBackAndMoviesExtractByteForByte)
{
    const fs::path out = path("install");
    QJsonObject json = manifestJson();
    // Room for the largest movie only, so they spread over several containers.
    json["containerSizeLimit"] = qint64(std::max(movies["m1.swf"].size(), movies["m2.swf"].size()));
    packInstallation(readManifest(writeManifest(json)), out);
    const fs::path mdb = out / "Database" / "Configure.mdb";

    // In ClassRelation each row is the path id followed by one class id per level, with -1 filling
    // the unused levels. For example, path 2 with classes {2} gives "2|2|-1|-1|-1". EntityClassify
    // holds one row per entry and path pair.
    const std::map<std::string, Rows> expected = {
        {"ClassRelation", {"1|1|10|100|1000", "2|2|-1|-1|-1", "3|1|10|-1|-1"}},
        {"ClassData1", {"1|人民币", "2|美元"}},
        {"ClassData2", {"10|第五套"}},
        {"ClassData3", {"100|1999年版"}},
        {"ClassData4", {"1000|壹圆"}},
        {"EntityData", {"7|壹圆纸币|人民币 绿色|501", "8|五十美元||-3", "9|未归类||77"}},
        {"EntityClassify", {"7|1", "7|3", "8|2"}},
    };
    // The oracle is read once for all tables. A table it lacks compares as empty Rows, because
    // at() is called only after count().
    const auto oracle = mdbReaderTables(mdb, "Pa55wörd");
    for (const auto& [table, rows] : expected) {
        SCOPED_TRACE(table);
        EXPECT_EQ(ourRows(mdb, "Pa55wörd", table), rows);
        EXPECT_EQ(mdbExportRows(mdb, table), rows);
        EXPECT_EQ(oracle.count(table) ? oracle.at(table) : Rows{}, rows);
    }
    // Opening with a wrong password must throw jet::Error instead of reading garbage.
    EXPECT_THROW(jet::Database::open(mdb, "wrong"), jet::Error);

    // Settings.ini.def gives the password back as pss + mypi.
    const platform::IniFile settings((out / "Settings.ini.def").string());
    // The password is split over two keys of the DuVize section, and joining them restores it
    // whole.
    EXPECT_EQ(settings.readString("DuVize", "pss", "") + settings.readString("DuVize", "mypi", ""), "Pa55wörd");

    // Each RefNo's movie, extracted from its container, is the file packed.
    const Rows located = ourRows(mdb, "Pa55wörd", "EntityEnData");
    // Each EntityEnData row is RefNo, container name and two numbers handed to
    // ExtractMediaSegment. For example, "501|X|0|10" splits into "501", "X", "0" and "10".
    ASSERT_EQ(located.size(), 3u);
    const std::map<std::string, std::string> movieOf = {{"501", "m1.swf"}, {"-3", "m2.swf"}, {"77", "tiny.swf"}};
    std::set<std::string> containers;
    for (const std::string& row : located) {
        std::vector<std::string> f;
        // At the last field find returns npos, so substr takes the rest and at becomes npos, which
        // ends the loop after that field.
        for (size_t at = 0, bar; at != std::string::npos; at = bar == std::string::npos ? bar : bar + 1) {
            bar = row.find('|', at);
            f.push_back(row.substr(at, bar - at));
        }
        ASSERT_EQ(f.size(), 4u);
        containers.insert(f[1]);
        const fs::path extracted = path("out-" + f[0]);
        ASSERT_TRUE(zandrel::media::ExtractMediaSegment((out / "Data" / f[1]).string(), std::stoi(f[2]),
                                                        std::stoi(f[3]), extracted.string()));
        EXPECT_EQ(testsupport::readFile(extracted), movies.at(movieOf.at(f[0]))) << row;
    }
    // This only holds if the size limit above really forced the movies apart.
    EXPECT_GE(containers.size(), 2u);
    // Our reader and mdb-export must also agree on the location table.
    EXPECT_EQ(mdbExportRows(mdb, "EntityEnData"), located);
}

TEST_F(PackTest, BadManifestsAreRefusedWithNothingLeftBehind)
{
    // Each case changes the valid manifest in one place. The error must contain the given text,
    // which names the entry or path by its id and the field at fault.
    struct Case {
        std::function<void(QJsonObject&)> change;
        std::string message; // part of the error
    } cases[] = {
        {[](QJsonObject& m) { setIn(m, "entries", 0, "movie", "gone.swf"); }, "entry 7: field \"movie\": no such file"},
        {[](QJsonObject& m) { setIn(m, "entries", 0, "movie", "text.swf"); },
         "entry 7: field \"movie\": not a Flash movie: it starts with 74 68 69"},
        {[](QJsonObject& m) { setIn(m, "entries", 0, "movie", "lzma.swf"); },
         "entry 7: field \"movie\": the movie's header gives 90 compressed bytes but it holds 40"},
        {[](QJsonObject& m) { setIn(m, "entries", 2, "movie", "cut.swf"); },
         "entry 9: field \"movie\": the movie's header gives"},
        {[](QJsonObject& m) { setIn(m, "entries", 1, "refNo", 501); }, "entry 8: field \"refNo\" 501 is used by another entry"},
        {[](QJsonObject& m) { setIn(m, "entries", 2, "id", 7); }, "entry 7: field \"id\" is used twice"},
        {[](QJsonObject& m) { setIn(m, "paths", 1, "classes", QJsonArray{2, 99}); },
         "path 2: field \"classes\" names class 99, unknown on level 2"},
        {[](QJsonObject& m) { setIn(m, "entries", 0, "caption", QString(101, QChar(0x4E2D))); },
         "entry 7: field \"caption\" is too long for its column (101 characters, at most 100)"},
        {[](QJsonObject& m) { setIn(m, "entries", 1, "paths", QJsonArray{42}); }, "entry 8: field \"paths\" names path 42"},
        {[](QJsonObject& m) { setIn(m, "entries", 1, "refNo", QJsonValue::Undefined); }, "entry 8: field \"refNo\" is missing"},
        {[](QJsonObject& m) { m["password"] = QString(21, QChar('p')); }, "field \"password\" is longer than 20"},
    };
    const fs::path out = path("install");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        QJsonObject json = manifestJson();
        c.change(json);
        try {
            packInstallation(readManifest(writeManifest(json)), out);
            ADD_FAILURE() << "accepted";
        } catch (const zandrel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // After a refusal, the output directory must not exist and no name containing ".install"
        // may remain in the temporary directory, so any staging left over from packing is removed
        // on failure.
        EXPECT_FALSE(fs::exists(out));
        for (const auto& item : fs::directory_iterator(dir.path().toStdString()))
            EXPECT_EQ(item.path().filename().string().find(".install"), std::string::npos) << item.path();
    }

    // An existing installation is never written over.
    fs::create_directories(out / "Data");
    testsupport::writeFile(out / "keep.txt", "mine");
    EXPECT_THROW(packInstallation(readManifest(writeManifest(manifestJson())), out), zandrel::Error);
    EXPECT_EQ(testsupport::readFile(out / "keep.txt"), "mine");
}

TEST(Pack, PasswordSplitsBetweenCharacters)
{
    // An odd count gives the extra character to the first part ("abcde" becomes "abc" and "de").
    // The split counts characters, not bytes, so the 9-byte "密码好" gives "密码" and "好". An empty
    // password gives two empty parts.
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"", {"", ""}}, {"a", {"a", ""}}, {"abcd", {"ab", "cd"}}, {"abcde", {"abc", "de"}}, {"密码好", {"密码", "好"}},
    };
    for (const auto& [password, parts] : cases)
        EXPECT_EQ(splitPassword(password), parts) << password;
}
