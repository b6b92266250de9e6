// The catalogue queries on catalogues written with the Jet writer.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "data/catalog_queries.h"
#include "data/database.h"
#include "platform/error.h"

using namespace zandrel;
using datatest::Catalogue;
using datatest::errorOf;
using datatest::Installation;
using datatest::linesOf;

namespace {

// Pairs the two lists that LoadEntriesForClass and SearchEntries fill, each flattened by linesOf,
// so that one EXPECT_EQ checks both; the defaulted == compares captions, then references.
struct EntryLists {
    std::string captions;
    std::string references;
    bool operator==(const EntryLists&) const = default;
};

// Lets gtest print an EntryLists in a failed comparison, with both strings in quotes so that an
// empty list shows as "".
std::ostream& operator<<(std::ostream& out, const EntryLists& lists)
{
    return out << "captions \"" << lists.captions << "\", references \"" << lists.references << "\"";
}

class CatalogQueriesTest : public ::testing::Test {
protected:
    // Writes the catalogue into the installation and starts the data module.
    void start(const Catalogue& catalogue)
    {
        installation.write(catalogue);
        // The catalogue is written before the module starts, so the looping tests call this once
        // per variant on the same installation and database.
        database.DataModuleCreate(installation.dir());
    }

    // Each helper asks the database for its query again on every call instead of keeping one.
    CatalogQuery& query() { return database.query(); }

    // Fresh empty lists on each call, so nothing from an earlier query can appear in the result.
    EntryLists entriesFor(const std::string& key)
    {
        KeyCaptionList captions;
        KeyCaptionList references;
        LoadEntriesForClass(query(), key, captions, references);
        return {linesOf(captions), linesOf(references)};
    }

    // Same as entriesFor, but fills the lists through SearchEntries by keyword.
    EntryLists search(const std::string& keyword)
    {
        KeyCaptionList captions;
        KeyCaptionList references;
        SearchEntries(query(), keyword, captions, references);
        return {linesOf(captions), linesOf(references)};
    }

    // Takes one of the LoadClassLevelN functions as a plain function pointer, so this single
    // helper serves all four levels.
    std::string classLevel(void (*load)(CatalogQuery&, KeyCaptionList&))
    {
        KeyCaptionList list;
        load(query(), list);
        return linesOf(list);
    }

    Installation installation;
    TdmeDatabase database;
};

} // namespace

// Runs the same expectations twice, with the sample's numbers stored as numbers and as text. A key
// joins the class numbers of a path with '#', e.g. path 5, 12, 3 gives 5#12#3.
TEST_F(CatalogQueriesTest, ClassLevelsHoldRealClassesInPathOrder)
{
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "numbers stored as text" : "numbers stored as numbers");
        start(datatest::sampleCatalogue(asText));
        EXPECT_EQ(classLevel(LoadClassLevel1), "5=人民币|7=美元|9=欧元");
        // (5,12,3), (5,12,4) and (5,12) give one 5#12 line in the place of the first.
        EXPECT_EQ(classLevel(LoadClassLevel2), "5#12=第五套|5#1=第一套");
        // The level 3 lines come from the same paths whose first two steps make the 5#12 line of
        // level 2.
        EXPECT_EQ(classLevel(LoadClassLevel3), "5#12#3=1999年版|5#12#4=2005年版");
        // Only one level 4 line is expected.
        EXPECT_EQ(classLevel(LoadClassLevel4), "5#12#3#9=AA冠");
    }
}

TEST_F(CatalogQueriesTest, ABlankCaptionRemovesTheClassLine)
{
    Catalogue c;
    // Paths 1 and 2 both start at class 5 and path 3 starts at 6, so level 2 could offer 5#12,
    // 5#13 and 6#12.
    c.path(1, std::int64_t(5), std::int64_t(12)).path(2, std::int64_t(5), std::int64_t(13));
    c.path(3, std::int64_t(6), std::int64_t(12));
    c.classData(1, 5, std::string("A")).classData(1, 6, std::string("B"));
    // Class 12 has two rows: the blank second one deletes the line the first made.
    c.classData(2, 12, std::string("twelve")).classData(2, 12, std::string(" \t"));
    c.classData(2, 13, std::string(" thirteen "));
    start(c);
    // Neither 5#12 nor 6#12 is listed, and the blanks around " thirteen " are trimmed from the
    // caption.
    EXPECT_EQ(classLevel(LoadClassLevel2), "5#13=thirteen");
}

// With the Caption column of ClassData2 dropped, level 2 comes back empty without throwing. Level
// 3 is still read in full, so the failure stays within the one level.
TEST_F(CatalogQueriesTest, AClassLevelThatCannotBeReadEndsQuietly)
{
    start(datatest::sampleCatalogue().dropColumn("ClassData2", "Caption"));
    EXPECT_EQ(classLevel(LoadClassLevel2), "");
    EXPECT_EQ(classLevel(LoadClassLevel3), "5#12#3=1999年版|5#12#4=2005年版");
}

TEST_F(CatalogQueriesTest, EntriesOfExactlyTheKeysClass)
{
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "numbers stored as text" : "numbers stored as numbers");
        // Entry 40 is added with an empty RefNo and filed with file(40, 3). It then appears among
        // the captions of 5#12 but not among its references.
        start(datatest::sampleCatalogue(asText).entry(40, std::string("20元"), std::string("棕色"), std::string(""))
                  .file(40, 3));
        const struct {
            const char* key;
            const char* captions;
            const char* references;
        } cases[] = {
            // Entry 10 is filed twice and comes once; entry 20 has no caption,
            // entry 40 no RefNo.
            {"5#12", "30=100元|10=50元|40=20元", "30=1001|10=1002|20=1003"},
            {"5", "50=1元", "50=1005"},
            {"5#", "50=1元", "50=1005"},
            {"5#-1", "50=1元", "50=1005"},
            {"#5", "", ""},
            {"5#12#3", "60=O'Brien note", "60=1006"},
            {"5#12#3#9", "90=AA100", "90=1009"},
            {"7", "80=Dollar", "70=1007|80=1008"},
            {"5#1", "", ""},
            {"6", "", ""},
        };
        // Each case lists only entries filed at exactly that key: 5#12 does not pull in entry 60
        // of 5#12#3. "5", "5#" and "5#-1" all give the class 5 result, "#5" gives nothing, and
        // entry 70 of class 7 appears only among the references.
        for (const auto& c : cases)
            EXPECT_EQ(entriesFor(c.key), (EntryLists{c.captions, c.references})) << c.key;
    }
}

// The key is checked before the query runs. "5##7" fails on its empty middle part. "5#12#3#7#1"
// fails on '7#1', so everything past the fourth '#' stays whole in the last part.
TEST_F(CatalogQueriesTest, AnInvalidClassKeyFailsBeforeTheQuery)
{
    start(datatest::sampleCatalogue());
    KeyCaptionList captions;
    KeyCaptionList references;
    EXPECT_EQ(errorOf([&] { LoadEntriesForClass(query(), "5##7", captions, references); }),
              "'' is not a valid integer value");
    EXPECT_EQ(errorOf([&] { LoadEntriesForClass(query(), "5#12#3#7#1", captions, references); }),
              "'7#1' is not a valid integer value");
    // A rejected key leaves the caller's lists untouched.
    EXPECT_TRUE(captions.empty());
    EXPECT_TRUE(references.empty());
    // The next query works as usual.
    EXPECT_EQ(search("Dollar").captions, "80=Dollar");
}

TEST_F(CatalogQueriesTest, SearchMatchesCaptionOrKeywordsOncePerEntry)
{
    // Only the variant with numbers stored as text is searched here.
    start(datatest::sampleCatalogue(true));
    const struct {
        const char* keyword;
        const char* captions;
        const char* references;
    } cases[] = {
        {"元", "30=100元|10=50元|50=1元", "30=1001|10=1002|20=1003|50=1005"},
        {"100", "30=100元|90=AA100", "30=1001|90=1009"}, // caption and keywords of 30 both match
        {"红色", "30=100元", "30=1001"},
        {"dollar", "80=Dollar", "80=1008"},
        // The apostrophe is a character like any other.
        {"O'Brien", "60=O'Brien note", "60=1006"},
        {"'", "60=O'Brien note", "60=1006"},
        {"' OR '1'='1", "", ""},
        // "%" and "_" keep their LIKE meaning.
        {"A_1", "90=AA100", "90=1009"},
        {"1%元", "30=100元|50=1元", "30=1001|50=1005"},
        {"nothing like it", "", ""},
        // Every entry whose caption or keywords hold a value, even empty text.
        {"", "30=100元|10=50元|50=1元|60=O'Brien note|80=Dollar|90=AA100|85=二版",
         "30=1001|10=1002|20=1003|50=1005|60=1006|80=1008|90=1009|85=1010"},
    };
    // "dollar" finding "Dollar" shows that letter case is ignored. "' OR '1'='1" is matched as
    // plain text and finds nothing. Entry 20 appears only among the references because it has
    // keywords but no caption.
    for (const auto& c : cases)
        EXPECT_EQ(search(c.keyword), (EntryLists{c.captions, c.references})) << c.keyword;
}

TEST_F(CatalogQueriesTest, AFailedQueryIsFollowedByWorkingOnes)
{
    // Dropping the Keywords column makes every search fail with the engine's own message.
    start(datatest::sampleCatalogue().dropColumn("EntityData", "Keywords"));
    KeyCaptionList captions;
    KeyCaptionList references;
    EXPECT_EQ(errorOf([&] { SearchEntries(query(), "元", captions, references); }), "no such column: Keywords");
    EXPECT_TRUE(captions.empty());
    // Between the two failing searches, an entry query still works.
    EXPECT_EQ(entriesFor("5").captions, "50=1元");
    // The same search fails again with the same text rather than with a different error.
    EXPECT_EQ(errorOf([&] { SearchEntries(query(), "元", captions, references); }), "no such column: Keywords");
    std::string serial;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    // A media lookup after the failures still finds its row.
    EXPECT_TRUE(LookupMediaLocation(query(), 1002, serial, begin, end));
    EXPECT_EQ(serial, "b.dat");
}

TEST_F(CatalogQueriesTest, MediaLocationOfARefNo)
{
    const struct {
        std::int32_t refNo;
        std::string serial;
        std::int32_t begin;
        std::int32_t end;
    } cases[] = {
        {1001, "a.dat", 0, 5000},  // blanks around the name removed
        {1002, "b.dat", 100, 200}, // the first of two rows
        {-5, "neg.dat", 7, 8},
        {999, "untouched", -7, -8}, // no row: outputs keep the caller's values
    };
    // Every case runs against both storage forms of RefNo.
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "RefNo stored as text" : "RefNo stored as a number");
        start(datatest::sampleCatalogue(asText));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.refNo);
            // The outputs are seeded with sentinel values so that the no-row case can show they
            // were never written.
            std::string serial = "untouched";
            std::int32_t begin = -7;
            std::int32_t end = -8;
            // A RefNo with no row still returns true.
            EXPECT_TRUE(LookupMediaLocation(query(), c.refNo, serial, begin, end));
            EXPECT_EQ(serial, c.serial);
            EXPECT_EQ(begin, c.begin);
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST_F(CatalogQueriesTest, AMediaLookupErrorGivesFalseAndKeepsWhatWasWritten)
{
    // Dropping BeginP makes the media query fail partway through.
    start(datatest::sampleCatalogue().dropColumn("EntityEnData", "BeginP"));
    std::string serial = "untouched";
    std::int32_t begin = -7;
    std::int32_t end = -8;
    EXPECT_FALSE(LookupMediaLocation(query(), 1001, serial, begin, end));
    // The lookup returns false, yet serial already holds "a.dat" while begin and end keep their
    // sentinels. After false, the outputs cannot be trusted as a whole.
    EXPECT_EQ(serial, "a.dat");
    EXPECT_EQ(begin, -7);
    EXPECT_EQ(end, -8);
    // A class query still works after the failed lookup.
    EXPECT_EQ(entriesFor("7").captions, "80=Dollar");
}

TEST_F(CatalogQueriesTest, AnUnreachableDatabaseIsTriedAgainByEveryQuery)
{
    // No catalogue has been written, so starting the module fails and leaves no connection.
    EXPECT_EQ(errorOf([&] { database.DataModuleCreate(installation.dir()); }),
              "Could not find file '" + installation.databaseFile().string() + "'.");
    EXPECT_FALSE(database.connection().connected());

    std::string serial = "untouched";
    std::int32_t begin = 1;
    std::int32_t end = 2;
    // Each of the next three queries tries to connect again. The lookup gives false and leaves
    // serial alone, the class level gives an empty result, and the entry query throws the same
    // message.
    EXPECT_FALSE(LookupMediaLocation(query(), 1001, serial, begin, end));
    EXPECT_EQ(serial, "untouched");
    EXPECT_EQ(classLevel(LoadClassLevel1), "");
    EXPECT_EQ(errorOf([&] { entriesFor("5"); }),
              "Could not find file '" + installation.databaseFile().string() + "'.");

    // A database with another password is refused with the engine's message.
    installation.write(datatest::sampleCatalogue(), "other");
    // After a catalogue with another password is written, a search reaches the file and reports
    // the engine's message, and the connection stays closed.
    EXPECT_EQ(errorOf([&] { search("元"); }), "Not a valid password.");
    EXPECT_FALSE(database.connection().connected());

    installation.write(datatest::sampleCatalogue());
    // Once the right catalogue is in place, the next query connects by itself, without another
    // DataModuleCreate.
    EXPECT_EQ(entriesFor("5").captions, "50=1元");
    EXPECT_TRUE(database.connection().connected());
    EXPECT_TRUE(LookupMediaLocation(query(), 1001, serial, begin, end));
    EXPECT_EQ(serial, "a.dat");
}

TEST_F(CatalogQueriesTest, TheDatabaseNameIgnoresLetterCaseOnDisk)
{
    // The file is written in capitals, CONFIGURE.mdb, and the module must still find it.
    datatest::sampleCatalogue().write(std::filesystem::path(installation.dir()) / "database" / "CONFIGURE.mdb",
                                      Installation::Password);
    database.DataModuleCreate(installation.dir());
    EXPECT_EQ(classLevel(LoadClassLevel1), "5=人民币|7=美元|9=欧元");
}
