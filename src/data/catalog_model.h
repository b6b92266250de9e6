#pragma once
// The class tree and the search list as plain data: the main window fills
// its tree and list views from these, the command-line tool prints them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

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
// error of an entry query, or a RefNo that is not a decimal integer, ends
// building there and reaches the caller; the nodes added so far stay.
void BuildCatalogTree(CatalogNode& tree);

// Appends to classNode an entry node for every entry filed at classKey.
void AddEntryNodes(const std::string& classKey, CatalogNode& classNode);

struct SearchItem {
    std::string caption; // "[" + entry caption + "]"
    std::int32_t refNo = 0;
};

// The item of an entry with caption and RefNo text. Throws zandrel::Error
// for a RefNo that is not a decimal integer.
SearchItem MakeSearchItem(std::string_view caption, std::string_view refNo);

// Replaces list by the entries that SearchEntries finds for keyword, in
// result order. Errors reach the caller; the list then holds the items
// added before the error (none if the search itself failed).
void FillSearchList(std::vector<SearchItem>& list, const std::string& keyword);

} // namespace zandrel
