#include "data/media_index.h"

#include "data/database.h"
#include "data/text_values.h"
#include "platform/error.h"

namespace zandrel {

namespace {

std::optional<std::int32_t> integerOf(const std::string& text)
{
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

} // namespace

std::vector<MediaLocationRow> ListMediaLocations()
{
    CatalogQuery& query = dmeDatabase.ADOQuery1;
    query.close();
    query.setSql("SELECT * FROM EntityEnData ORDER BY EntityEnData.rowid");
    query.open();
    std::vector<MediaLocationRow> rows;
    for (; !query.eof(); query.next())
        rows.push_back(readLocation(query));
    query.close();
    return rows;
}

std::vector<EntryReference> ListEntryReferences()
{
    CatalogQuery& query = dmeDatabase.ADOQuery1;
    query.close();
    query.setSql("SELECT * FROM EntityData ORDER BY EntityData.rowid");
    query.open();
    std::vector<EntryReference> entries;
    for (; !query.eof(); query.next()) {
        EntryReference entry;
        entry.ID = TrimText(query.fieldAsText("ID"));
        entry.Caption = TrimText(query.fieldAsText("Caption"));
        entry.RefNoText = TrimText(query.fieldAsText("RefNo"));
        entry.RefNo = integerOf(entry.RefNoText);
        entries.push_back(std::move(entry));
    }
    query.close();
    return entries;
}

std::optional<MediaLocationRow> FindMediaLocation(std::int32_t RefNo)
{
    CatalogQuery& query = dmeDatabase.ADOQuery1;
    query.close();
    query.setSql("SELECT * FROM EntityEnData WHERE RefNo = " + std::to_string(RefNo)
                 + " ORDER BY EntityEnData.rowid");
    query.open();
    std::optional<MediaLocationRow> row;
    if (!query.eof())
        row = readLocation(query);
    query.close();
    return row;
}

} // namespace zandrel
