/*
 * Builds the catalogue tree and the search list from the query loaders. There are four levels of
 * classes, where a child's key is its parent's key followed by "#" and more; each class carries
 * entries whose RefNo must parse as an integer. BuildCatalogTree loads each level once and indexes
 * levels 2 to 4 by parent key. It then walks depth-first, so each class node holds its subclasses
 * followed by its own entries. Entries with an unusable RefNo are left out, and each ID is
 * reported once on standard error per LeftOutEntries object.
 */
#include "data/catalog_model.h"

#include "data/catalog_queries.h"
#include "data/key_caption_list.h"
#include "data/text_values.h"

#include "platform/error.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace zandrel {

const char* const CatalogRootCaption = "所有币种";

std::optional<std::int32_t> LeftOutEntries::refNo(std::string_view id, std::string_view text)
{
    try {
        return StrToInt(text);
    } catch (const Error& e) {
        // emplace fails for an ID already seen, so each object reports an ID once. AddEntryNodes
        // and FillSearchList each make a fresh object and report again.
        if (reported_.emplace(id).second)
            std::fprintf(stderr, "Entry ID %.*s is left out of the catalogue: its RefNo %s\n", int(id.size()), id.data(),
                         e.what());
        return std::nullopt;
    }
}

namespace {

// An entry's caption as the tree and the list show it.
std::string bracketed(std::string_view caption)
{
    std::string text;
    text.reserve(caption.size() + 2);
    text += '[';
    text += caption;
    text += ']';
    return text;
}

void addEntryNodes(CatalogQuery& query, const std::string& classKey, CatalogNode& classNode, LeftOutEntries& leftOut)
{
    KeyCaptionList captions;
    KeyCaptionList references;
    LoadEntriesForClass(query, classKey, captions, references);
    for (const KeyCaptionList::Line& line : captions.lines()) {
        // captions and references share their keys, the entry IDs; references gives the RefNo
        // text.
        const std::optional<std::int32_t> refNo = leftOut.refNo(line.name, references.value(line.name));
        if (!refNo)
            continue;
        CatalogNode node;
        node.kind = CatalogNode::Kind::Entry;
        node.refNo = *refNo;
        node.caption = bracketed(line.value);
        classNode.children.push_back(std::move(node));
    }
}

// For each key of the parent level, the lines of the next level whose key
// begins with that key and "#", in list order. The same lines a scan of the
// whole next-level list per parent would give, in one pass: every such
// key ends right before one of the child's "#".
class ChildIndex {
public:
    // Each index is filed under every prefix that ends just before a "#": a key "A#B#C" is listed
    // under "A" and "A#B". A parent's lookup then finds it only when its key is one of those
    // prefixes.
    explicit ChildIndex(const KeyCaptionList& next) : next_(next)
    {
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::string& key = next[i].name;
            for (std::size_t p = key.find('#'); p != std::string::npos; p = key.find('#', p + 1))
                children_[key.substr(0, p)].push_back(i);
        }
    }

    const std::vector<std::size_t>& of(const std::string& parentKey) const
    {
        // A static empty list lets an unknown parent get a reference back.
        static const std::vector<std::size_t> none;
        const auto it = children_.find(parentKey);
        return it == children_.end() ? none : it->second;
    }

    const KeyCaptionList& list() const { return next_; }

private:
    // Only a reference is kept, so the list must outlive the index; BuildCatalogTree keeps both in
    // one scope.
    const KeyCaptionList& next_;
    std::unordered_map<std::string, std::vector<std::size_t>> children_;
};

CatalogNode& addClassNode(CatalogNode& parent, const KeyCaptionList::Line& line)
{
    CatalogNode node;
    node.kind = CatalogNode::Kind::Class;
    node.caption = line.value;
    node.classKey = line.name;
    parent.children.push_back(std::move(node));
    // The reference stays valid until parent.children grows again; the callers use it only to fill
    // the node's own children first.
    return parent.children.back();
}

// Adds the classes below parentKey from levels[depth] on, each followed by
// its own entries, as the levels nest.
void addClassLevel(CatalogQuery& query, CatalogNode& parent, const std::string& parentKey,
                   const std::vector<ChildIndex>& levels, std::size_t depth, LeftOutEntries& leftOut)
{
    const ChildIndex& level = levels[depth];
    for (const std::size_t i : level.of(parentKey)) {
        const KeyCaptionList::Line& line = level.list()[i];
        CatalogNode& node = addClassNode(parent, line);
        // levels holds three indexes, so depth 0 is class level 2 and recursion stops after level
        // 4.
        if (depth + 1 < levels.size())
            addClassLevel(query, node, line.name, levels, depth + 1, leftOut);
        // Entries are added after the subclasses, so they follow them among the node's children.
        addEntryNodes(query, line.name, node, leftOut);
    }
}

} // namespace

void BuildCatalogTree(CatalogNode& tree, CatalogQuery& query)
{
    // Resetting the node means a rebuild replaces the old tree instead of adding to it.
    tree = CatalogNode();
    tree.kind = CatalogNode::Kind::Root;
    tree.caption = CatalogRootCaption;

    KeyCaptionList level1;
    KeyCaptionList level2;
    KeyCaptionList level3;
    KeyCaptionList level4;
    LoadClassLevel1(query, level1);
    LoadClassLevel2(query, level2);
    LoadClassLevel3(query, level3);
    LoadClassLevel4(query, level4);

    std::vector<ChildIndex> below;
    below.emplace_back(level2);
    below.emplace_back(level3);
    below.emplace_back(level4);
    LeftOutEntries leftOut;
    // Every level-1 class is a top-level node, with no parent filter.
    for (std::size_t i = 0; i < level1.size(); ++i) {
        CatalogNode& node = addClassNode(tree, level1[i]);
        addClassLevel(query, node, level1[i].name, below, 0, leftOut);
        addEntryNodes(query, level1[i].name, node, leftOut);
    }
}

void AddEntryNodes(const std::string& classKey, CatalogNode& classNode, CatalogQuery& query)
{
    LeftOutEntries leftOut;
    addEntryNodes(query, classKey, classNode, leftOut);
}

void FillSearchList(std::vector<SearchItem>& list, const std::string& keyword, CatalogQuery& query)
{
    list.clear();
    KeyCaptionList captions;
    KeyCaptionList references;
    SearchEntries(query, keyword, captions, references);
    // The caption count is an upper bound, because entries with a bad RefNo are skipped.
    list.reserve(captions.size());
    LeftOutEntries leftOut;
    for (const KeyCaptionList::Line& line : captions.lines()) {
        if (std::optional<SearchItem> item = MakeSearchItem(line.name, line.value, references.value(line.name), leftOut))
            list.push_back(std::move(*item));
    }
}

std::optional<SearchItem> MakeSearchItem(std::string_view id, std::string_view caption, std::string_view refNo,
                                         LeftOutEntries& leftOut)
{
    const std::optional<std::int32_t> number = leftOut.refNo(id, refNo);
    if (!number)
        return std::nullopt;
    // The caption is bracketed exactly as tree entries are.
    return SearchItem{bracketed(caption), *number};
}

} // namespace zandrel
