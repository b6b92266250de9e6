#pragma once
// The search that also finds what people type rather than what the
// catalogue says: pinyin, initials, traditional or simplified characters,
// full-width letters and digits (see search_keys.h for the keys).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalog_model.h"

namespace zandrel {

class CatalogConnection;
class CatalogQuery;

// The search keys of every entry of one catalogue, built once and searched
// many times.
class SearchKeyIndex {
public:
    // Reads every entry through query and makes the keys of its caption and
    // keywords, replacing what the index held. Throws zandrel::Error as the
    // query does; the index is then empty and not current.
    void build(CatalogQuery& query);

    // True when built over query's connection as it is open now: a
    // connection opened again may hold another catalogue.
    bool isCurrent(const CatalogQuery& query) const noexcept;

    // Calls found for each entry with a key that contains keyword once
    // folded and simplified, in stored order, as SearchEntries lists its
    // rows (one line per ID, the last caption and RefNo given for it,
    // entries without a caption left out). A keyword that folds to nothing
    // finds nothing.
    void find(std::string_view keyword,
              const std::function<void(std::string_view id, std::string_view caption, std::string_view refNo)>&
                  found) const;

    std::size_t size() const noexcept { return rows_.size(); }

private:
    struct Row {
        std::string id;
        std::string caption;
        std::string refNo;
    };
    std::vector<Row> rows_;
    // Every row's keys, each followed by '\n' (a folded keyword holds no
    // white space, so no match spans two keys); row i's keys start at
    // starts_[i], and starts_ ends with the text's length.
    std::string keys_;
    std::vector<std::size_t> starts_;
    // No two IDs alike (letter case ignored) and none with '=': the rows
    // then are the list's lines as they are, without building the list.
    bool plainIds_ = false;
    const CatalogConnection* connection_ = nullptr;
    std::uint64_t generation_ = 0;
};

// The search list with the search keys: what FillSearchList gives for
// keyword, in its order, followed by the entries only the keys find, in
// stored order. The keys are built from query at the first call, and again
// when the connection has been opened anew since. Errors reach the caller;
// the list then holds the items added before the error.
void FillFuzzySearchList(std::vector<SearchItem>& list, const std::string& keyword, CatalogQuery& query,
                         SearchKeyIndex& keys);

} // namespace zandrel
