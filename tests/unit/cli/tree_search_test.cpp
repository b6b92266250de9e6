// zandrel-cli tree and search, run on a catalogue installation.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

#include "catalogue_fixture.h"
#include "jet_damage.h"
#include "shell_command.h"
#include "test_support.h"

using datatest::Catalogue;
using datatest::Installation;

namespace {

using shelltest::CliRun;
using shelltest::runCli;

// The JSON text in one canonical form (object keys sorted, no spaces).
std::string json(const std::string& text)
{
    // A parse error is reported but not fatal, so the comparison still runs on whatever the
    // document held.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    // QJsonObject keeps its keys sorted, so compact output gives one text for any key order or
    // spacing.
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

class DataCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using I = std::int64_t;
        using S = std::string;
        Catalogue c;
        // Path 1 is class 5 then 12 (key 5#12), path 2 is class 5, path 3 is class 7; the names
        // come from classData by level and class ID.
        c.path(1, I(5), I(12)).path(2, I(5)).path(3, I(7));
        c.classData(1, 5, S("人民币")).classData(1, 7, S("美元")).classData(2, 12, S("第五套"));
        // Entry 2 sits under path 1, entry 1 under path 2, and entry 3 under paths 1 and 3, so it
        // appears twice in the tree.
        c.entry(2, S("100元"), S("红色"), S("1001")).file(2, 1);
        // A negative RefNo and an apostrophe in the keywords check that neither is mangled in
        // output or in the search query.
        c.entry(1, S("1角"), S("It's"), S("-3")).file(1, 2);
        // Double quotes in the caption check JSON escaping against plain text output.
        c.entry(3, S("\"Dollar\""), S("美"), S("1003")).file(3, 1).file(3, 3);
        installation.write(c);
    }
    QString dir() const { return QString::fromStdString(installation.dir()); }

    Installation installation;
};

} // namespace

TEST_F(DataCliTest, TreeAsJson)
{
    const CliRun run = runCli({"--install-dir", dir(), "tree", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Under each class its sub-classes come before its own entries, and captions are shown in
    // square brackets.
    EXPECT_EQ(json(run.out), json(R"({"kind":"root","caption":"所有币种","children":[
        {"kind":"class","caption":"人民币","key":"5","children":[
            {"kind":"class","caption":"第五套","key":"5#12","children":[
                {"kind":"entry","caption":"[100元]","refno":1001},
                {"kind":"entry","caption":"[\"Dollar\"]","refno":1003}]},
            {"kind":"entry","caption":"[1角]","refno":-3}]},
        {"kind":"class","caption":"美元","key":"7","children":[
            {"kind":"entry","caption":"[\"Dollar\"]","refno":1003}]}]})"));
}

TEST_F(DataCliTest, TreeAsText)
{
    const CliRun run = runCli({"--install-dir", dir(), "tree"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "所有币种\n"
                       "  人民币 (key 5)\n"
                       "    第五套 (key 5#12)\n"
                       "      [100元] (RefNo 1001)\n"
                       "      [\"Dollar\"] (RefNo 1003)\n"
                       "    [1角] (RefNo -3)\n"
                       "  美元 (key 7)\n"
                       "    [\"Dollar\"] (RefNo 1003)\n");
}

TEST_F(DataCliTest, SearchAsJsonAndText)
{
    const struct {
        QStringList args;
        // For text cases the json field is left empty, which picks the text comparison below.
        std::string json; // empty: compare text
        std::string text;
    } cases[] = {
        {{"search", "1", "--json"}, R"([{"caption":"[100元]","refno":1001},{"caption":"[1角]","refno":-3}])", ""},
        {{"search", "--json", "  美 "}, R"([{"caption":"[\"Dollar\"]","refno":1003}])", ""},
        {{"search", "it's", "--json"}, R"([{"caption":"[1角]","refno":-3}])", ""},
        {{"search", "none", "--json"}, "[]", ""},
        {{"search", "1"}, "", "[100元] (RefNo 1001)\n[1角] (RefNo -3)\n"},
        {{"search", "none"}, "", "No entry matches \"none\".\n"},
        // With the search keys: pinyin, full-width digits; nothing found by either.
        {{"search", "--fuzzy", "hongse", "--json"}, R"([{"caption":"[100元]","refno":1001}])", ""},
        {{"search", "１"}, "", "No entry matches \"１\".\n"},
        {{"search", "１", "--fuzzy"}, "", "[100元] (RefNo 1001)\n[1角] (RefNo -3)\n"},
        {{"search", "--fuzzy", "它"}, "", "No entry matches \"它\".\n"},
        {{"search", "--fuzzy", "mei"}, "", "[\"Dollar\"] (RefNo 1003)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = runCli(QStringList{"--install-dir", dir()} << c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.json.empty())
            EXPECT_EQ(run.out, c.text);
        else
            EXPECT_EQ(json(run.out), json(c.json));
    }
}

TEST_F(DataCliTest, BlankKeywordsAndMissingDatabasesAreErrors)
{
    for (const QStringList& args : {QStringList{"search"}, QStringList{"search", " \t "}}) {
        const CliRun run = runCli(QStringList{"--install-dir", dir()} << args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("KEYWORD is missing or blank"), std::string::npos) << run.err;
    }
    // With the database gone, each command must fail on the missing file rather than print an
    // empty catalogue.
    std::filesystem::remove(installation.databaseFile());
    for (const char* command : {"tree", "search"}) {
        const CliRun run = runCli({"--install-dir", dir(), command, "元"});
        SCOPED_TRACE(command);
        if (std::string(command) == "tree") {
            // The stray keyword is rejected as a usage error before the database is ever looked
            // for.
            EXPECT_EQ(run.status, 2); // tree takes no keyword
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zandrel-cli: Could not find file '" + installation.databaseFile().string() + "'.\n");
    }
    const CliRun tree = runCli({"--install-dir", dir(), "tree", "--json"});
    EXPECT_EQ(tree.status, 1);
    // A failed tree --json prints nothing to standard output, so no partial JSON reaches a
    // consumer.
    EXPECT_EQ(tree.out, "");
    EXPECT_NE(tree.err.find("Could not find file"), std::string::npos);
}

// Tables that do not add up (rows lost, or only a stale count) do not stop
// the catalogue from opening: one line on standard error names the table,
// and a stale count with every row intact changes nothing else.
TEST_F(DataCliTest, DamagedTablesStillOpenWithOneLineNamingThem)
{
    const QStringList tree{"--install-dir", dir(), "tree"}, search{"--install-dir", dir(), "search", "1"};
    const CliRun soundTree = runCli(tree), soundSearch = runCli(search);
    ASSERT_EQ(soundTree.err + soundSearch.err, "");
    const std::string sound = testsupport::readFile(installation.databaseFile());
    // Index 6 of the definition pages is the one this fixture writes for EntityClassify.
    const std::uint32_t classify = jettest::definitionPages(sound).at(6); // EntityClassify, 4 rows
    const std::string line = "zandrel-cli: '" + installation.databaseFile().string() + "' may be damaged: table "
                             "'EntityClassify' holds ";

    std::string stale = sound;
    // One more than the real row count: the rows all survive, so output stays identical and only
    // the warning line is added.
    jettest::shiftStoredRowCount(stale, classify, +1);
    testsupport::writeFile(installation.databaseFile(), stale);
    for (const auto& [args, before] : {std::pair{tree, soundTree}, std::pair{search, soundSearch}}) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, before.out);
        EXPECT_EQ(run.err, line + "4 rows, but its definition counts 5.\n");
    }

    std::string lost = sound;
    // Deleting the first row of the table's first data page unfiles entry 2, so [100元] leaves the
    // tree and the count becomes 3 against 4.
    jettest::markRowDeleted(lost, jettest::dataPages(sound, classify).at(0), 0); // entry 2 filed under path 1
    testsupport::writeFile(installation.databaseFile(), lost);
    const CliRun run = runCli(tree);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "所有币种\n"
                       "  人民币 (key 5)\n"
                       "    第五套 (key 5#12)\n"
                       "      [\"Dollar\"] (RefNo 1003)\n"
                       "    [1角] (RefNo -3)\n"
                       "  美元 (key 7)\n"
                       "    [\"Dollar\"] (RefNo 1003)\n");
    EXPECT_EQ(run.err, line + "3 rows, but its definition counts 4.\n");
}

// The catalogue is the installation's own database: one it only links to
// elsewhere (the file, or the Database folder) is not opened; links that
// stay inside the installation are followed.
TEST_F(DataCliTest, ADatabaseLeadingOutOfTheInstallationIsRefused)
{
    namespace fs = std::filesystem;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path outside = elsewhere.path().toStdString();
    const fs::path install = installation.dir();
    const fs::path database = installation.databaseFile();
    const CliRun sound = runCli({"--install-dir", dir(), "tree"});
    ASSERT_EQ(sound.status, 0) << sound.err;
    // The copy outside is a sound database, so a refusal can only come from where the link leads.
    fs::copy_file(database, outside / "Configure.mdb");
    // Moving the real folder aside lets each case plant its own Database entry while a target for
    // the inside link remains.
    fs::rename(install / "Database", install / "Real");
    const struct {
        const char* what;
        std::function<void()> plant;
        bool opens;
    } cases[] = {
        {"a link to a database elsewhere",
            [&] {
                fs::create_directory(install / "Database");
                // Here the Database folder is real but the database file itself is a link leading
                // out.
                fs::create_symlink(outside / "Configure.mdb", database);
            },
            false},
        {"a Database folder linked from elsewhere", [&] { fs::create_directory_symlink(outside, install / "Database"); },
            false},
        {"a link to a database inside", [&] { fs::create_directory_symlink("Real", install / "Database"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a symlink itself without following it, so the copy outside and Real
        // survive each round.
        fs::remove_all(install / "Database");
        c.plant();
        const CliRun run = runCli({"--install-dir", dir(), "tree"});
        if (c.opens) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, sound.out);
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The message names the resolved file outside, even when the link is the folder rather
        // than the file.
        EXPECT_EQ(run.err, "zandrel-cli: Refusing the catalogue \"" + database.string()
                      + "\": it leads outside the installation (to \"" + (outside / "Configure.mdb").string() + "\")\n");
    }
}
