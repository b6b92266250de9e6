// The search list with and without the search keys, over a catalogue
// written with the product's Jet writer.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "data/catalog_model.h"
#include "data/database.h"
#include "data/search_index.h"

using namespace zandrel;
using datatest::Catalogue;
using datatest::errorOf;
using datatest::Installation;
using datatest::Null;

namespace {

using I = std::int64_t;
using S = std::string;

// The RefNos of the list, in order.
std::vector<std::int32_t> refNos(const std::vector<SearchItem>& list)
{
    std::vector<std::int32_t> out;
    for (const SearchItem& item : list)
        out.push_back(item.refNo);
    return out;
}

Catalogue notes()
{
    Catalogue c;
    c.path(1, I(5));
    c.classData(1, 5, S("纸币"));
    c.entry(10, S("第五套人民币 100元"), S("红色 毛泽东"), S("1001")).file(10, 1);
    c.entry(20, S("港币 20元"), S("香港上海汇丰银行"), S("1002")).file(20, 1);
    c.entry(30, S("港幣 伍佰圓"), S("渣打銀行"), S("1003")).file(30, 1);
    c.entry(40, S("美元 100"), S("USD 富兰克林"), S("1004")).file(40, 1);
    c.entry(50, S("ＵＳＤ ５０"), Null, S("1005")).file(50, 1);
    c.entry(60, S("中国银行 长城卡"), S(""), S("1006")).file(60, 1);
    c.entry(70, S("RMB specimen"), S("样票"), S("1007")).file(70, 1);
    c.entry(80, S("人民币　壹圆"), S("1960"), S("1008")).file(80, 1);
    return c;
}

class FuzzySearchTest : public ::testing::Test {
protected:
    void open(const Catalogue& catalogue)
    {
        installation.write(catalogue);
        database.DataModuleCreate(installation.dir());
    }
    std::vector<SearchItem> fuzzy(const std::string& keyword)
    {
        std::vector<SearchItem> list{{"[old]", 1}};
        FillFuzzySearchList(list, keyword, database.query(), keys);
        return list;
    }

    Installation installation;
    TdmeDatabase database;
    SearchKeyIndex keys;
};

} // namespace

TEST_F(FuzzySearchTest, FindsWhatPeopleTypeAfterTheDocumentedMatches)
{
    open(notes());
    const struct {
        const char* keyword;
        std::vector<std::int32_t> documented;
        std::vector<std::int32_t> withKeys;
    } cases[] = {
        {"renminbi", {}, {1001, 1008}},
        {"RMB", {1007}, {1007, 1001, 1008}},
        {"rmb", {1007}, {1007, 1001, 1008}},
        {"gangbi", {}, {1002, 1003}},
        {"港幣", {1003}, {1003, 1002}},
        {"１００元", {}, {1001}},
        {"ＵＳＤ", {1005}, {1005, 1004}},
        {"yinhang", {}, {1002, 1003, 1006}},
        {"人民币100", {}, {1001}},
        {"zgyhcc", {}, {1006}},
        // Found through the documented search alone: nothing is added twice.
        {"元", {1001, 1002, 1004}, {1001, 1002, 1004}},
        // A keyword of white space alone folds to nothing and adds nothing.
        {"　", {1008}, {1008}},
        {"no such note", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        std::vector<SearchItem> documented;
        FillSearchList(documented, c.keyword, database.query());
        EXPECT_EQ(refNos(documented), c.documented);
        const std::vector<SearchItem> withKeys = fuzzy(c.keyword);
        EXPECT_EQ(refNos(withKeys), c.withKeys);
        // The documented matches come first, exactly as the documented search lists them.
        ASSERT_GE(withKeys.size(), documented.size());
        for (std::size_t i = 0; i < documented.size(); ++i)
            EXPECT_EQ(withKeys[i].caption, documented[i].caption);
    }
    EXPECT_EQ(fuzzy("gangbi")[1].caption, "[港幣 伍佰圓]");
    EXPECT_EQ(keys.size(), 8u);
}

TEST_F(FuzzySearchTest, KeysListEntriesAsTheDocumentedSearchDoes)
{
    // An entry without a caption is not listed; a second row with the same
    // ID takes the place of the first.
    const struct {
        std::int64_t thirdId;
        std::string listed;
    } cases[] = {
        {40, "[港币 五元]=1 [港币 十元]=3 "},
        {10, "[港币 十元]=3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thirdId);
        Catalogue catalogue;
        catalogue.path(1, I(5)).classData(1, 5, S("纸币"));
        catalogue.entry(10, S("港币 五元"), Null, S("1")).file(10, 1);
        catalogue.entry(20, S(""), S("港币"), S("2")).file(20, 1);
        catalogue.entry(c.thirdId, S("港币 十元"), Null, S("3")).file(c.thirdId, 1);
        catalogue.entry(30, S("美元"), Null, S("4")).file(30, 1);
        open(catalogue);
        auto text = [](const std::vector<SearchItem>& list) {
            std::string out;
            for (const SearchItem& item : list)
                out += item.caption + "=" + std::to_string(item.refNo) + " ";
            return out;
        };
        std::vector<SearchItem> documented;
        FillSearchList(documented, "港币", database.query());
        EXPECT_EQ(text(documented), c.listed);
        EXPECT_EQ(text(fuzzy("gangbi")), c.listed);
        EXPECT_EQ(text(fuzzy("港币")), c.listed);
    }
}

TEST_F(FuzzySearchTest, KeysFollowTheCatalogueWhenTheConnectionOpensAgain)
{
    open(notes());
    EXPECT_EQ(refNos(fuzzy("gangbi")), (std::vector<std::int32_t>{1002, 1003}));
    Catalogue other;
    other.path(1, I(5)).classData(1, 5, S("纸币"));
    other.entry(1, S("澳門 拾圓"), S(""), S("7")).file(1, 1);
    other.entry(2, S("香港 拾圓"), S("港幣"), S("8")).file(2, 1);
    open(other);
    EXPECT_EQ(refNos(fuzzy("gangbi")), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(refNos(fuzzy("aomen")), (std::vector<std::int32_t>{7}));
}

TEST_F(FuzzySearchTest, EntriesWithoutAUsableRefNoAreLeftOutAndErrorsReachTheCaller)
{
    // A RefNo that is not a number, on an entry only the keys find: the
    // entry is left out, as the tree and the documented search leave it out.
    Catalogue bad = notes();
    bad.entry(90, S("人民币 5元"), Null, S("x9")).file(90, 1);
    open(bad);
    std::vector<SearchItem> list;
    EXPECT_EQ(errorOf([&] { FillFuzzySearchList(list, "RMB", database.query(), keys); }), "(no error)");
    EXPECT_EQ(refNos(list), (std::vector<std::int32_t>{1007, 1001, 1008}));

    open(notes().dropColumn("EntityData", "Keywords"));
    list = {{"[old]", 1}};
    EXPECT_EQ(errorOf([&] { FillFuzzySearchList(list, "rmb", database.query(), keys); }),
              "no such column: Keywords");
    EXPECT_TRUE(list.empty());
}
