#include "data/catalog_queries.h"

#include "data/catalog_connection.h"
#include "data/text_values.h"

#include <exception>

namespace zandrel {
namespace {

// No statement of the catalogue asks for an order; the rows are taken in
// the order the file stores them (the rowid of the copy), whatever plan the
// engine picks.
const char* const ClassLevelSql[4] = {
    "SELECT DISTINCT Class1, ClassData1.* FROM ClassRelation LEFT JOIN ClassData1 ON ClassData1.ID = "
    "ClassRelation.Class1 ORDER BY ClassRelation.rowid",
    "SELECT Class1, Class2, ClassData2.* FROM ClassRelation LEFT JOIN ClassData2 ON ClassData2.ID = "
    "ClassRelation.Class2 ORDER BY ClassRelation.rowid",
    "SELECT Class1, Class2, Class3, ClassData3.* FROM ClassRelation LEFT JOIN ClassData3 ON ClassData3.ID = "
    "ClassRelation.Class3 ORDER BY ClassRelation.rowid",
    "SELECT Class1, Class2, Class3, Class4, ClassData4.* FROM ClassRelation LEFT JOIN ClassData4 ON "
    "ClassData4.ID = ClassRelation.Class4 ORDER BY ClassRelation.rowid",
};

const char* const ClassColumns[4] = {"Class1", "Class2", "Class3", "Class4"};

const char* const EntriesForClassSql =
    "SELECT * FROM EntityData WHERE ID IN (SELECT Entity FROM EntityClassify WHERE ClassR IN (SELECT ID FROM "
    "ClassRelation WHERE Class1 = :Class1 AND Class2 = :Class2 AND Class3 = :Class3 AND Class4 = :Class4)) "
    "ORDER BY EntityData.rowid";

// The keyword is a parameter, never part of the statement's text, so an
// apostrophe in it is just a character to look for.
const char* const SearchSql =
    "SELECT * FROM EntityData WHERE Caption LIKE '%' || :Keyword || '%' OR Keywords LIKE '%' || :Keyword || '%' "
    "ORDER BY EntityData.rowid";

const char* const AllEntriesSql = "SELECT * FROM EntityData ORDER BY EntityData.rowid";

void loadClassLevel(CatalogQuery& query, int level, KeyCaptionList& list)
{
    try {
        query.close();
        query.setSql(ClassLevelSql[level - 1]);
        query.open();
        while (!query.eof()) {
            std::string key;
            for (int i = 0; i < level; ++i) {
                if (i > 0)
                    key += '#';
                key += TrimText(query.fieldAsText(ClassColumns[i]));
            }
            list.setValue(key, TrimText(query.fieldAsText("Caption")));
            query.next();
        }
        query.close();
    } catch (const std::exception&) {
        // A class level that cannot be read leaves its list as far as it
        // got; the tree is built from what there is.
    }
}

void readEntryRows(CatalogQuery& query, KeyCaptionList& captions, KeyCaptionList& references)
{
    while (!query.eof()) {
        std::string id = TrimText(query.fieldAsText("ID"));
        captions.setValue(id, TrimText(query.fieldAsText("Caption")));
        references.setValue(std::move(id), TrimText(query.fieldAsText("RefNo")));
        query.next();
    }
}

} // namespace

bool LookupMediaLocation(CatalogQuery& query, std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP,
                         std::int32_t& EndP)
{
    try {
        query.close();
        query.setSql("SELECT * FROM EntityEnData WHERE RefNo = " + std::to_string(RefNo) +
                     " ORDER BY EntityEnData.rowid");
        query.open();
        if (!query.eof()) {
            SerialNo = TrimText(query.fieldAsText("SerialNo"));
            BeginP = query.fieldAsInteger("BeginP");
            EndP = query.fieldAsInteger("EndP");
        }
        query.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void LoadClassLevel1(CatalogQuery& query, KeyCaptionList& list)
{
    loadClassLevel(query, 1, list);
}

void LoadClassLevel2(CatalogQuery& query, KeyCaptionList& list)
{
    loadClassLevel(query, 2, list);
}

void LoadClassLevel3(CatalogQuery& query, KeyCaptionList& list)
{
    loadClassLevel(query, 3, list);
}

void LoadClassLevel4(CatalogQuery& query, KeyCaptionList& list)
{
    loadClassLevel(query, 4, list);
}

void LoadEntriesForClass(CatalogQuery& query, const std::string& classKey, KeyCaptionList& captions,
                         KeyCaptionList& references)
{
    query.close();
    query.setSql(EntriesForClassSql);
    std::int32_t c1 = -1;
    std::int32_t c2 = -1;
    std::int32_t c3 = -1;
    std::int32_t c4 = -1;
    ParseClassKey(classKey, c1, c2, c3, c4);
    query.setParameter("Class1", c1);
    query.setParameter("Class2", c2);
    query.setParameter("Class3", c3);
    query.setParameter("Class4", c4);
    query.open();
    readEntryRows(query, captions, references);
    // Left open, as the next routine closes it first.
}

void SearchEntries(CatalogQuery& query, const std::string& keyword, KeyCaptionList& captions,
                   KeyCaptionList& references)
{
    query.close();
    query.setSql(SearchSql);
    query.setParameter("Keyword", keyword);
    query.open();
    readEntryRows(query, captions, references);
}

void ReadEntryTexts(CatalogQuery& query, const std::function<void(EntryText&)>& row)
{
    query.close();
    query.setSql(AllEntriesSql);
    query.open();
    EntryText entry;
    while (!query.eof()) {
        entry.id = TrimText(query.fieldAsText("ID"));
        entry.caption = TrimText(query.fieldAsText("Caption"));
        entry.keywords = TrimText(query.fieldAsText("Keywords"));
        entry.refNo = TrimText(query.fieldAsText("RefNo"));
        row(entry);
        query.next();
    }
    query.close();
}

void ParseClassKey(std::string_view key, std::int32_t& c1, std::int32_t& c2, std::int32_t& c3, std::int32_t& c4)
{
    // Splits off the text before the first '#' of rest; rest keeps what
    // follows it (empty when there is no '#').
    auto takePiece = [](std::string_view& rest) {
        const std::size_t hash = rest.find('#');
        const std::string_view piece = rest.substr(0, hash);
        rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash + 1);
        return piece;
    };
    std::string_view rest = key;
    const std::string_view first = takePiece(rest);
    if (first.empty())
        return;
    c1 = StrToInt(first);
    if (rest.empty())
        return;
    c2 = StrToInt(takePiece(rest));
    if (rest.empty())
        return;
    c3 = StrToInt(takePiece(rest));
    if (rest.empty())
        return;
    c4 = StrToInt(rest); // the whole remainder, even if it holds another '#'
}

} // namespace zandrel
