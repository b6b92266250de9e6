#pragma once
// Every read of the catalogue. Each routine runs one statement on the query
// it is given (the data module's, TdmeDatabase::query()) and copies what it
// needs into the caller's lists or output values. Rows come in the order
// the catalogue file stores them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/key_caption_list.h"

namespace zandrel {

class CatalogQuery;

// The container file and byte range of media item RefNo. True when the
// query ran; the outputs are written only when a row exists (the first one
// stored). Any error gives false; outputs written before it stay written.
bool LookupMediaLocation(CatalogQuery& query, std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP, std::int32_t& EndP);

// The classes of one level: class key = caption, one line per captioned
// class. Errors end the routine quietly; lines added before them stay.
void LoadClassLevel1(CatalogQuery& query, KeyCaptionList& list);
void LoadClassLevel2(CatalogQuery& query, KeyCaptionList& list);
void LoadClassLevel3(CatalogQuery& query, KeyCaptionList& list);
void LoadClassLevel4(CatalogQuery& query, KeyCaptionList& list);

// The entries filed at exactly the class of classKey (not at its
// sub-classes): captions gets ID = caption, references ID = RefNo text.
// Errors reach the caller; lines added before them stay.
void LoadEntriesForClass(CatalogQuery& query, const std::string& classKey, KeyCaptionList& captions, KeyCaptionList& references);

// The entries whose caption or keywords contain keyword ("%" and "_" keep
// their LIKE meaning; letter case of ASCII letters is ignored). Same lists
// and errors as LoadEntriesForClass.
void SearchEntries(CatalogQuery& query, const std::string& keyword, KeyCaptionList& captions,
                   KeyCaptionList& references);

// One entry's texts, each trimmed as the lists above have them.
struct EntryText {
    std::string id;
    std::string caption;
    std::string keywords;
    std::string refNo;
};

// Every entry in stored order, one call of row each (row may take the
// texts: each row's are read anew). Errors reach the caller; the rows
// passed before them stay passed.
void ReadEntryTexts(CatalogQuery& query, const std::function<void(EntryText&)>& row);

// Splits a class key "c1#c2#c3#c4" into its levels; a level is set only
// when its piece is present. Throws zandrel::Error
// "'<piece>' is not a valid integer value"; levels set before it keep
// their new values.
void ParseClassKey(std::string_view key, std::int32_t& c1, std::int32_t& c2, std::int32_t& c3, std::int32_t& c4);

} // namespace zandrel
