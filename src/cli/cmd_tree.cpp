// tree: the catalogue's class tree, as the viewer shows it.
#include <iostream>

#include "cli/cli.h"
#include "cli/json_writer.h"
#include "data/catalog_model.h"
#include "data/database.h"

namespace {

using zandrel::CatalogNode;

// The final "" covers values outside the three listed kinds.
const char* kindName(CatalogNode::Kind kind)
{
    switch (kind) {
    case CatalogNode::Kind::Root: return "root";
    case CatalogNode::Kind::Class: return "class";
    case CatalogNode::Kind::Entry: return "entry";
    }
    return "";
}

// Class nodes add their key; entry nodes add their refno and no children; root and class nodes
// always carry a children array, even an empty one.
void writeJson(cli::JsonWriter& json, const CatalogNode& node)
{
    json.beginObject();
    json.key("kind");
    json.value(kindName(node.kind));
    json.key("caption");
    json.value(node.caption);
    // Root nodes carry neither key nor refno.
    if (node.kind == CatalogNode::Kind::Class) {
        json.key("key");
        json.value(node.classKey);
    }
    if (node.kind == CatalogNode::Kind::Entry) {
        json.key("refno");
        json.value(static_cast<std::int64_t>(node.refNo));
    } else {
        json.key("children");
        json.beginArray();
        for (const CatalogNode& child : node.children)
            writeJson(json, child);
        json.endArray();
    }
    json.endObject();
}

// Each level indents two spaces: at depth 2 the caption starts after four spaces, and the root at
// depth 0 prints its caption alone.
void writeText(std::ostream& out, const CatalogNode& node, int depth)
{
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.caption;
    if (node.kind == CatalogNode::Kind::Class)
        out << " (key " << node.classKey << ")";
    else if (node.kind == CatalogNode::Kind::Entry)
        out << " (RefNo " << node.refNo << ")";
    out << '\n';
    for (const CatalogNode& child : node.children)
        writeText(out, child, depth + 1);
}

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    const bool json = cli::takeFlag(args, "--json");
    cli::rejectUnknownOptions(args);
    // No positional words are accepted; the first one left is named in the error.
    if (!args.empty())
        throw cli::UsageError("unexpected argument '" + args.front() + "'");

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    CatalogNode tree;
    zandrel::BuildCatalogTree(tree, database.query());
    if (json) {
        cli::JsonWriter writer(std::cout);
        writeJson(writer, tree);
        // The writer writes no trailing newline, so one is added here.
        std::cout << '\n';
    } else {
        writeText(std::cout, tree, 0);
    }
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "tree",
    "tree [--json]",
    "Print the catalogue's class tree: classes, sub-classes and the entries filed at each",
    run,
});
