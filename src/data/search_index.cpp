/*
 * Keeps the search keys of every catalogue entry in memory and merges the entries they find into
 * the fuzzy search list. build reads each entry once, appends its distinct keys to one
 * newline-separated text, records where each row's keys begin, and ties the index to the
 * connection and its generation. find scans that text with memmem and maps each hit back to its
 * row through starts_. FillFuzzySearchList lists SearchEntries' results first, rebuilds the index
 * when it is stale, then adds only those index hits whose ID is not listed yet.
 */
#include "data/search_index.h"

#include "data/catalog_connection.h"
#include "data/catalog_queries.h"
#include "data/key_caption_list.h"
#include "data/search_keys.h"

#include <algorithm>
#include <cstring>

namespace zandrel {
namespace {

// Whether the IDs name distinct list lines: none holds '=' (which would cut
// the line's name short) and no two are alike, ASCII letter case ignored.
bool plainIds(const std::vector<std::uint64_t>& hashes, bool anyEquals)
{
    if (anyEquals)
        return false;
    // Sorting a copy puts equal hashes next to each other, so one adjacent_find detects any
    // duplicate.
    std::vector<std::uint64_t> sorted = hashes;
    std::sort(sorted.begin(), sorted.end());
    // Equal hashes of different IDs only cost the slower way.
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

std::uint64_t idHash(std::string_view id)
{
    // Only ASCII capitals are lowered, so IDs that the list would treat as the same name always
    // hash alike.
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char c : id) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

} // namespace

void SearchKeyIndex::build(CatalogQuery& query)
{
    // Everything is reset first, so a build that throws leaves connection_ null and isCurrent
    // false.
    rows_.clear();
    keys_.clear();
    starts_.clear();
    connection_ = nullptr;
    plainIds_ = false;
    std::vector<std::uint64_t> idHashes;
    bool anyEquals = false;
    try {
        SearchKeyMaker maker;
        // Each field's keys once: for text without Han characters they are
        // often all alike.
        auto addKeys = [&](std::string_view text) {
            const TextKeys& k = maker.make(text);
            // There are at most four distinct pointers, one per key kind, all into maker's keys,
            // which stay valid until the next make call.
            const std::string* added[4];
            std::size_t count = 0;
            for (const std::string* key : {&k.simplified, &k.folded, &k.pinyin, &k.initials}) {
                if (key->empty() || std::any_of(added, added + count, [&](const std::string* a) { return *a == *key; }))
                    continue;
                added[count++] = key;
                keys_ += *key;
                keys_ += '\n';
            }
        };
        ReadEntryTexts(query, [&](EntryText& entry) {
            starts_.push_back(keys_.size());
            addKeys(entry.caption);
            addKeys(entry.keywords);
            idHashes.push_back(idHash(entry.id));
            anyEquals = anyEquals || entry.id.find('=') != std::string::npos;
            rows_.push_back(Row{std::move(entry.id), std::move(entry.caption), std::move(entry.refNo)});
        });
        // This closing entry lets starts_[index + 1] bound the last row too.
        starts_.push_back(keys_.size());
        plainIds_ = plainIds(idHashes, anyEquals);
    } catch (...) {
        rows_.clear();
        keys_.clear();
        starts_.clear();
        throw;
    }
    connection_ = &query.connection();
    generation_ = query.connection().generation();
}

bool SearchKeyIndex::isCurrent(const CatalogQuery& query) const noexcept
{
    return connection_ == &query.connection() && generation_ == query.connection().generation();
}

void SearchKeyIndex::find(
    std::string_view keyword,
    const std::function<void(std::string_view id, std::string_view caption, std::string_view refNo)>& found) const
{
    const std::string needle = SearchKeyword(keyword);
    if (needle.empty() || rows_.empty())
        return;
    KeyCaptionList captions;
    KeyCaptionList references;
    const char* const text = keys_.data();
    std::size_t at = 0;
    while (at < keys_.size()) {
        const void* hit = ::memmem(text + at, keys_.size() - at, needle.data(), needle.size());
        if (!hit)
            break;
        const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        // The row whose keys hold the hit; the search goes on after them.
        const std::size_t index =
            static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
        const Row& row = rows_[index];
        // Going through the lists keeps the first line of each ID, with the last caption and RefNo
        // set for it, and an empty caption deletes the line.
        if (!plainIds_) {
            captions.setValue(row.id, row.caption);
            references.setValue(row.id, row.refNo);
        } else if (!row.caption.empty()) {
            found(row.id, row.caption, row.refNo);
        }
        // Jumping to the next row's keys reports each row at most once per search.
        at = starts_[index + 1];
    }
    for (const KeyCaptionList::Line& line : captions.lines())
        found(line.name, line.value, references.value(line.name));
}

void FillFuzzySearchList(std::vector<SearchItem>& list, const std::string& keyword, CatalogQuery& query,
                         SearchKeyIndex& keys)
{
    list.clear();
    KeyCaptionList captions;
    KeyCaptionList references;
    SearchEntries(query, keyword, captions, references);
    // leftOut is shared by both passes, so they apply the same exclusions.
    LeftOutEntries leftOut;
    for (const KeyCaptionList::Line& line : captions.lines()) {
        if (std::optional<SearchItem> item = MakeSearchItem(line.name, line.value, references.value(line.name), leftOut))
            list.push_back(std::move(*item));
    }

    if (!keys.isCurrent(query))
        keys.build(query);
    keys.find(keyword, [&](std::string_view id, std::string_view caption, std::string_view refNo) {
        // contains ignores letter case here, as the list does, so an ID found by both searches
        // appears once.
        if (captions.contains(id))
            return;
        if (std::optional<SearchItem> item = MakeSearchItem(id, caption, refNo, leftOut))
            list.push_back(std::move(*item));
    });
}

} // namespace zandrel
