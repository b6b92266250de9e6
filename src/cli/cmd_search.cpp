// search: the entries whose caption or keywords contain a keyword; with
// --fuzzy, followed by the ones found through the search keys.
#include <iostream>

#include "cli/cli.h"
#include "cli/json_writer.h"
#include "data/catalog_model.h"
#include "data/database.h"
#include "data/search_index.h"
#include "data/text_values.h"

namespace {

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    // Both flags are taken out before the unknown-option check, so they may come in any order and
    // anywhere among the words.
    const bool json = cli::takeFlag(args, "--json");
    const bool fuzzy = cli::takeFlag(args, "--fuzzy");
    cli::rejectUnknownOptions(args);
    // A leading "--" separator is dropped, so in "search -- word" the keyword is "word".
    if (!args.empty() && args.front() == "--")
        args.erase(args.begin());
    if (args.size() > 1)
        throw cli::UsageError("too many arguments");
    // Blanks around the keyword are not part of it, as in the viewer.
    const std::string keyword = args.empty() ? std::string() : zandrel::TrimText(args.front());
    // A keyword made only of blanks trims to empty and is refused here, so "   " counts as
    // missing.
    if (keyword.empty())
        throw cli::UsageError("KEYWORD is missing or blank");

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    std::vector<zandrel::SearchItem> items;
    // The key index is created fresh for each run and lives only for this search.
    if (fuzzy) {
        zandrel::SearchKeyIndex keys;
        zandrel::FillFuzzySearchList(items, keyword, database.query(), keys);
    } else {
        zandrel::FillSearchList(items, keyword, database.query());
    }
    // JSON output is an array of {caption, refno} objects; the reference number is widened to 64
    // bits for the writer.
    if (json) {
        cli::JsonWriter writer(std::cout);
        writer.beginArray();
        for (const zandrel::SearchItem& item : items) {
            writer.beginObject();
            writer.key("caption");
            writer.value(item.caption);
            writer.key("refno");
            writer.value(static_cast<std::int64_t>(item.refNo));
            writer.endObject();
        }
        writer.endArray();
        std::cout << '\n';
    } else if (items.empty()) {
        std::cout << "No entry matches \"" << keyword << "\".\n";
    } else {
        for (const zandrel::SearchItem& item : items)
            std::cout << item.caption << " (RefNo " << item.refNo << ")\n";
    }
    // The exit status is 0 whether or not anything matched.
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "search",
    "search KEYWORD [--fuzzy] [--json]",
    "List the entries whose caption or keywords contain KEYWORD, in catalogue order; --fuzzy adds those "
    "whose pinyin, initials, simplified or folded text does",
    run,
});
