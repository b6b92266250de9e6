// The class tree and the search list built from the catalogue queries.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "data/catalog_model.h"
#include "data/database.h"

using namespace zandrel;
using datatest::errorOf;
using datatest::Installation;

namespace {

// The tree as indented lines: class nodes with their key, entry nodes with
// their RefNo.
std::string outline(const CatalogNode& node, int depth = 0)
{
    // Two spaces of indent per depth level, then the caption, then the class key in braces or the
    // RefNo after "=".
    std::string out = std::string(static_cast<std::size_t>(depth) * 2, ' ') + node.caption;
    if (node.kind == CatalogNode::Kind::Class)
        out += " {" + node.classKey + "}";
    if (node.kind == CatalogNode::Kind::Entry)
        out += " =" + std::to_string(node.refNo);
    out += "\n";
    for (const CatalogNode& child : node.children)
        out += outline(child, depth + 1);
    return out;
}

std::string items(const std::vector<SearchItem>& list)
{
    std::string out;
    for (const SearchItem& item : list)
        out += item.caption + "=" + std::to_string(item.refNo) + "\n";
    return out;
}

class CatalogModelTest : public ::testing::Test {
protected:
    Installation installation;
    TdmeDatabase database;
};

// Under every class its sub-classes come first, then its own entries.
constexpr const char* SampleTree = R"(所有币种
  人民币 {5}
    第五套 {5#12}
      1999年版 {5#12#3}
        AA冠 {5#12#3#9}
          [AA100] =1009
        [O'Brien note] =1006
      2005年版 {5#12#4}
        [二版] =1010
      [100元] =1001
      [50元] =1002
    第一套 {5#1}
    [1元] =1005
  美元 {7}
    [Dollar] =1008
  欧元 {9}
)";

} // namespace

TEST_F(CatalogModelTest, TheTreeNestsClassesAndTheirOwnEntries)
{
    for (const bool asText : {false, true}) {
        // The catalogue is written once with numeric columns stored as text and once as numbers,
        // and both must build the same tree.
        SCOPED_TRACE(asText ? "numbers stored as text" : "numbers stored as numbers");
        installation.write(datatest::sampleCatalogue(asText));
        database.DataModuleCreate(installation.dir());
        CatalogNode tree;
        // A stale child placed beforehand must be gone after the build, so BuildCatalogTree
        // replaces the children rather than appending to them.
        tree.children.push_back(CatalogNode()); // whatever was there before goes
        BuildCatalogTree(tree, database.query());
        EXPECT_EQ(tree.kind, CatalogNode::Kind::Root);
        EXPECT_EQ(outline(tree), SampleTree);
        // The third child of 第五套 is [100元], an entry placed after the two sub-classes.
        EXPECT_EQ(tree.children[0].children[0].children[2].kind, CatalogNode::Kind::Entry);
    }
}

TEST_F(CatalogModelTest, WithoutADatabaseTheTreeIsTheRootAlone)
{
    // Opening fails because nothing was written, yet the tree still gets its root caption.
    EXPECT_NE(errorOf([&] { database.DataModuleCreate(installation.dir()); }), "(no error)");
    CatalogNode tree;
    BuildCatalogTree(tree, database.query());
    EXPECT_EQ(outline(tree), "所有币种\n");
}

TEST_F(CatalogModelTest, EntriesWithoutAUsableRefNoAreLeftOutAndNamedOnce)
{
    // Entry 40 has an empty RefNo and is filed under two classes; entry 41's
    // RefNo is not a number. Everything else is built as usual.
    installation.write(datatest::sampleCatalogue()
                           .entry(40, std::string("20元"), datatest::Null, std::string(""))
                           .file(40, 3)
                           .file(40, 1)
                           .entry(41, std::string("10元"), datatest::Null, std::string("12a"))
                           .file(41, 4));
    database.DataModuleCreate(installation.dir());
    // Entry 40 is filed under two classes but named once, and the lines appear in entry order, 40
    // before 41.
    const std::string said40 = "Entry ID 40 is left out of the catalogue: its RefNo '' is not a valid integer value\n";
    const std::string said41
        = "Entry ID 41 is left out of the catalogue: its RefNo '12a' is not a valid integer value\n";

    CatalogNode tree;
    testing::internal::CaptureStderr();
    BuildCatalogTree(tree, database.query());
    const std::string treeSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outline(tree), SampleTree);
    EXPECT_EQ(treeSaid, said40 + said41);

    std::vector<SearchItem> list;
    testing::internal::CaptureStderr();
    // Search reports the same two entries and leaves them out of its results, so 20元 and 10元 never
    // appear though they contain 元.
    FillSearchList(list, "元", database.query());
    const std::string searchSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(items(list), "[100元]=1001\n[50元]=1002\n[1元]=1005\n");
    EXPECT_EQ(searchSaid, said40 + said41);
}

TEST_F(CatalogModelTest, TheSearchListKeepsResultOrder)
{
    installation.write(datatest::sampleCatalogue());
    database.DataModuleCreate(installation.dir());
    std::vector<SearchItem> list{{"[old]", 1}};
    // The old item is replaced, and results keep the order the query returns.
    FillSearchList(list, "元", database.query());
    EXPECT_EQ(items(list), "[100元]=1001\n[50元]=1002\n[1元]=1005\n");
    // A search with no matches leaves the list empty.
    FillSearchList(list, "no such thing", database.query());
    EXPECT_EQ(items(list), "");
}

TEST_F(CatalogModelTest, AFailedSearchLeavesTheListEmpty)
{
    installation.write(datatest::sampleCatalogue().dropColumn("EntityData", "Keywords"));
    database.DataModuleCreate(installation.dir());
    std::vector<SearchItem> list{{"[old]", 1}};
    // Dropping Keywords makes the query itself fail; the list is cleared even though the error
    // propagates.
    EXPECT_EQ(errorOf([&] { FillSearchList(list, "元", database.query()); }), "no such column: Keywords");
    EXPECT_TRUE(list.empty());
}
