#pragma once
// The catalogue's media rows as a whole, for tools that check or export
// every item rather than show one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

class CatalogQuery;

// One "EntityEnData" row, in stored order. The texts are trimmed; a value
// that is no 32-bit integer leaves its number unset.
struct MediaLocationRow {
    std::string RefNoText;
    std::optional<std::int32_t> RefNo;
    std::string SerialNo;
    std::string BeginPText, EndPText;
    std::optional<std::int32_t> BeginP, EndP;
};

// One "EntityData" row's identity and reference number, in stored order.
struct EntryReference {
    std::string ID;
    std::string Caption;
    std::string RefNoText;
    std::optional<std::int32_t> RefNo;
};

// Every media location / every entry. Run on the data module's query like
// the other catalogue reads; errors (zandrel::Error) reach the caller.
std::vector<MediaLocationRow> ListMediaLocations(CatalogQuery& query);
std::vector<EntryReference> ListEntryReferences(CatalogQuery& query);

// The location LookupMediaLocation would use for RefNo (the first row
// stored), or nothing when there is no row. Unlike LookupMediaLocation, a
// failing query throws its message.
std::optional<MediaLocationRow> FindMediaLocation(CatalogQuery& query, std::int32_t RefNo);

} // namespace zandrel
