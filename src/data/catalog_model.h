#pragma once
// The class tree and the search list as plain data: the main window fills
// its tree and list views from these, the command-line tool prints them.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

class CatalogQuery;

struct CatalogNode {
    enum class Kind { Root, Class, Entry };

    Kind kind = Kind::Root;
    std::string caption;   // entries: "[" + entry caption + "]"
    std::string classKey;  // class nodes: c1, c1#c2, c1#c2#c3 or c1#c2#c3#c4
    std::int32_t refNo = 0; // entry nodes
    std::vector<CatalogNode> children; // in tree order: sub-classes, then entries
};

// The caption of the root node.
extern const char* const CatalogRootCaption; // "所有币种"

// Replaces tree by the root node and the whole catalogue under it. Class
// levels that cannot be read leave what was read before the error. An
// entry whose RefNo is empty or not a decimal integer is left out, with one
// line on standard error naming its ID; everything else is built. An error
// of an entry query ends building there and reaches the caller; the nodes
// added so far stay. Every read runs on query.
void BuildCatalogTree(CatalogNode& tree, CatalogQuery& query);

// Appends to classNode an entry node for every entry filed at classKey
// (entries without a usable RefNo left out, as above).
void AddEntryNodes(const std::string& classKey, CatalogNode& classNode, CatalogQuery& query);

struct SearchItem {
    std::string caption; // "[" + entry caption + "]"
    std::int32_t refNo = 0;
};

// Entries whose RefNo is not a decimal integer are left out of the tree and
// the search lists; each is named once on standard error, however often it
// comes up.
class LeftOutEntries {
public:
    // The entry's RefNo, or nothing when it is left out.
    std::optional<std::int32_t> refNo(std::string_view id, std::string_view text);

private:
    std::set<std::string, std::less<>> reported_;
};

// The item of entry id with caption and RefNo text, or nothing when the RefNo
// is not usable (then named through leftOut).
std::optional<SearchItem> MakeSearchItem(std::string_view id, std::string_view caption, std::string_view refNo,
                                         LeftOutEntries& leftOut);

// Replaces list by the entries that SearchEntries finds for keyword, in
// result order, leaving out entries without a usable RefNo as
// BuildCatalogTree does. Errors reach the caller; the list then holds the items
// added before the error (none if the search itself failed).
void FillSearchList(std::vector<SearchItem>& list, const std::string& keyword, CatalogQuery& query);

} // namespace zandrel
