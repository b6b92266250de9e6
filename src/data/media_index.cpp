/*
 * Reads the catalogue's EntityEnData and EntityData tables into plain rows for whole-catalogue
 * tools. Each public function hands readRows a fixed SQL text, a row limit and a row reader.
 * readRows closes the shared query before and after, so the query is left closed for the next
 * user. readLocation and readEntry trim every field and keep each number's text beside its parsed
 * value, so a field that is not a number still shows what was stored.
 */
#include "data/media_index.h"

#include "data/catalog_connection.h"
#include "data/text_values.h"
#include "platform/error.h"

#include <cstdint>

namespace zandrel {

namespace {

std::optional<std::int32_t> integerOf(const std::string& text)
{
    // An Error thrown by StrToInt becomes an unset number; any other exception still reaches the
    // caller.
    try {
        return StrToInt(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

MediaLocationRow readLocation(const CatalogQuery& query)
{
    MediaLocationRow row;
    row.RefNoText = TrimText(query.fieldAsText("RefNo"));
    row.RefNo = integerOf(row.RefNoText);
    row.SerialNo = TrimText(query.fieldAsText("SerialNo"));
    row.BeginPText = TrimText(query.fieldAsText("BeginP"));
    row.EndPText = TrimText(query.fieldAsText("EndP"));
    row.BeginP = integerOf(row.BeginPText);
    row.EndP = integerOf(row.EndPText);
    return row;
}

EntryReference readEntry(const CatalogQuery& query)
{
    EntryReference entry;
    entry.ID = TrimText(query.fieldAsText("ID"));
    entry.Caption = TrimText(query.fieldAsText("Caption"));
    entry.RefNoText = TrimText(query.fieldAsText("RefNo"));
    entry.RefNo = integerOf(entry.RefNoText);
    return entry;
}

// At most limit rows of sql, each read by readRow.
template<typename Row>
std::vector<Row> readRows(CatalogQuery& query, const std::string& sql, std::size_t limit,
                          Row (*readRow)(const CatalogQuery&))
{
    // Closing first drops whatever the shared query had open before the new SQL is set.
    query.close();
    query.setSql(sql);
    query.open();
    std::vector<Row> rows;
    // With limit 1 only the first row is read, and the query is closed without stepping further.
    for (; !query.eof() && rows.size() < limit; query.next())
        rows.push_back(readRow(query));
    query.close();
    return rows;
}

} // namespace

std::vector<MediaLocationRow> ListMediaLocations(CatalogQuery& query)
{
    return readRows(query, "SELECT * FROM EntityEnData ORDER BY EntityEnData.rowid", SIZE_MAX, readLocation);
}

std::vector<EntryReference> ListEntryReferences(CatalogQuery& query)
{
    return readRows(query, "SELECT * FROM EntityData ORDER BY EntityData.rowid", SIZE_MAX, readEntry);
}

std::optional<MediaLocationRow> FindMediaLocation(CatalogQuery& query, std::int32_t RefNo)
{
    // RefNo is a 32-bit integer turned to decimal, so only digits and a minus sign enter the SQL.
    // Ordering by rowid makes the single row read the first one stored.
    std::vector<MediaLocationRow> rows = readRows(query,
        "SELECT * FROM EntityEnData WHERE RefNo = " + std::to_string(RefNo) + " ORDER BY EntityEnData.rowid", 1,
        readLocation);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace zandrel
