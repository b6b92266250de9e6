// verify: every media location and every entry's reference number checked
// against the containers, and the catalogue's tables against the row counts
// and the table list the file keeps.
#include <iostream>
#include <optional>
#include <set>

#include "cli/cli.h"
#include "cli/json_writer.h"
#include "cli/media_location.h"
#include "data/database.h"
#include "media/movie_check.h"
#include "platform/error.h"

namespace {

// refNo is set only when the text parsed; refNoText keeps the raw value for display; serial is
// absent for problems found on entries.
struct Problem {
    std::optional<std::int32_t> refNo;
    std::string refNoText;
    std::optional<std::string> serial;
    std::string text;
};

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    const bool json = cli::takeFlag(args, "--json");
    if (!cli::positionalArguments(args).empty())
        throw cli::UsageError("too many arguments");

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    const std::vector<zandrel::MediaLocationRow> locations = zandrel::ListMediaLocations(database.query());
    const std::vector<zandrel::EntryReference> entries = zandrel::ListEntryReferences(database.query());

    std::vector<Problem> problems;
    // Every parsed RefNo of a location row goes in here, even when its container fails, so the
    // entry check below asks only whether a row exists.
    std::set<std::int32_t> located;
    for (const auto& row : locations) {
        // An unparsable RefNo is recorded and its container is not opened.
        if (!row.RefNo) {
            problems.push_back({std::nullopt, row.RefNoText, row.SerialNo,
                                "RefNo '" + row.RefNoText + "' is not a valid integer value"});
            continue;
        }
        located.insert(*row.RefNo);
        zandrel::media::MediaSource source;
        std::optional<std::string> problem;
        // An open failure and a problem reported by movieProblem end up the same way; an empty
        // result means the movie passed.
        try {
            cli::openMediaLocation(row, database.paths(), source);
            problem = zandrel::media::movieProblem(source);
        } catch (const zandrel::Error& e) {
            problem = e.what();
        }
        if (problem)
            problems.push_back({row.RefNo, row.RefNoText, row.SerialNo, *problem});
    }
    // Each entry is checked twice: its RefNo must parse, and some location row must carry that
    // RefNo.
    for (const auto& entry : entries) {
        if (!entry.RefNo)
            problems.push_back({std::nullopt, entry.RefNoText, std::nullopt,
                                "entry " + entry.ID + ": RefNo '" + entry.RefNoText + "' is not a valid integer value"});
        else if (!located.count(*entry.RefNo))
            problems.push_back({entry.RefNo, entry.RefNoText, std::nullopt,
                                "entry " + entry.ID + ": the catalogue has no media location for its RefNo"});
    }
    // This counts rows, not problems: 10 location rows and 12 entries give 22.
    const std::size_t checked = locations.size() + entries.size();
    // The data module has said so on standard error already; here it is a
    // problem like any other.
    const std::vector<jet::IntegrityWarning>& damaged = database.connection().warnings();
    // Catalogue integrity warnings count as problems, both in the summary and in the exit status.
    const std::size_t problemCount = problems.size() + damaged.size();

    if (json) {
        cli::JsonWriter writer(std::cout);
        writer.beginObject();
        writer.key("checked");
        writer.value(static_cast<std::int64_t>(checked));
        writer.key("problems");
        writer.beginArray();
        for (const Problem& p : problems) {
            writer.beginObject();
            // refno is a number when it parsed and otherwise the raw text as a string.
            writer.key("refno");
            if (p.refNo)
                writer.value(static_cast<std::int64_t>(*p.refNo));
            else
                writer.value(p.refNoText);
            writer.key("serial");
            if (p.serial)
                writer.value(*p.serial);
            else
                writer.null();
            writer.key("problem");
            writer.value(p.text);
            writer.endObject();
        }
        writer.endArray();
        // The "catalogue" key is present only when there are integrity warnings.
        if (!damaged.empty()) {
            writer.key("catalogue");
            writer.beginArray();
            for (const jet::IntegrityWarning& w : damaged) {
                writer.beginObject();
                writer.key("table");
                // A warning without a table name is written with table null.
                if (w.table.empty())
                    writer.null();
                else
                    writer.value(w.table);
                writer.key("problem");
                writer.value(w.text);
                writer.endObject();
            }
            writer.endArray();
        }
        writer.endObject();
        std::cout << '\n';
    } else {
        // In text mode, catalogue warnings are printed before the media problems.
        for (const jet::IntegrityWarning& w : damaged)
            std::cout << "Catalogue: " << w.text << '\n';
        for (const Problem& p : problems) {
            // An unparsed RefNo is shown in quotes, as 'abc', so that it stands apart from the
            // numbers.
            std::cout << "RefNo " << (p.refNo ? std::to_string(*p.refNo) : "'" + p.refNoText + "'");
            if (p.serial)
                std::cout << ", container \"" << *p.serial << "\"";
            std::cout << ": " << p.text << '\n';
        }
        // The summary counts both kinds of problems: three of them give "3 problems", and one
        // gives "1 problem".
        std::cout << "Checked " << locations.size() << " media locations and " << entries.size() << " entries: "
                  << (problemCount == 0 ? std::string("no problems")
                                        : std::to_string(problemCount) + (problemCount == 1 ? " problem" : " problems"))
                  << ".\n";
    }
    // The status is 1 when any problem, media or catalogue, was found.
    return problemCount == 0 ? 0 : 1;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "verify",
    "verify [--json]",
    "Check every media location and every entry's reference number against the containers",
    run,
});
