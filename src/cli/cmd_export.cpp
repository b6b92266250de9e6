// export: every entry's movie as OUTDIR/REFNO.swf.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "cli/cli.h"
#include "cli/media_location.h"
#include "cli/progress_bar.h"
#include "data/database.h"
#include "media/media_item.h"
#include "platform/error.h"

namespace {

// One movie to write: a reference number and the location row chosen for that number below.
struct Job {
    std::int32_t refNo;
    const zandrel::MediaLocationRow* location; // nullptr: the catalogue has none
};

int run(const cli::Invocation& inv)
{
    const std::vector<std::string> args = cli::positionalArguments(inv.args);
    if (args.empty())
        throw cli::UsageError("OUTDIR is missing");
    if (args.size() > 1)
        throw cli::UsageError("too many arguments");
    const std::filesystem::path outDir = args.front();

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    const std::vector<zandrel::MediaLocationRow> locations = zandrel::ListMediaLocations(database.query());
    const std::vector<zandrel::EntryReference> entries = zandrel::ListEntryReferences(database.query());

    // The first row of a reference number is the one the viewer plays.
    std::map<std::int32_t, const zandrel::MediaLocationRow*> firstRow;
    // emplace leaves an existing key alone, so the map keeps the earliest row in location order
    // for each RefNo. Rows without a RefNo are skipped.
    for (const auto& row : locations)
        if (row.RefNo)
            firstRow.emplace(*row.RefNo, &row);

    std::vector<std::string> failures;
    std::vector<Job> jobs;
    std::set<std::int32_t> seen;
    std::int64_t totalBytes = 0;
    for (const auto& entry : entries) {
        // An entry whose RefNo did not parse is recorded as a failure but does not stop the
        // export.
        if (!entry.RefNo) {
            failures.push_back(zandrel::withVisibleNul("entry " + entry.ID + ": RefNo '" + entry.RefNoText
                                                       + "' is not a valid integer value"));
            continue;
        }
        if (!seen.insert(*entry.RefNo).second)
            continue; // several entries may show the same movie
        const auto it = firstRow.find(*entry.RefNo);
        // Pointers into locations stay valid, because that vector is const and lives until run
        // returns.
        jobs.push_back({*entry.RefNo, it == firstRow.end() ? nullptr : it->second});
        // totalBytes adds EndP - BeginP only for locations whose end lies past their start. It is
        // the expected total given to the ProgressBar, while bytes counts what was actually saved.
        if (it != firstRow.end() && it->second->BeginP && it->second->EndP && *it->second->EndP > *it->second->BeginP)
            totalBytes += std::int64_t(*it->second->EndP) - *it->second->BeginP;
    }

    std::error_code ec;
    // Errors from create_directories are kept only for the message. An existing directory passes
    // the is_directory test even when ec is set.
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir))
        throw zandrel::Error("Cannot create the directory \"" + outDir.string() + "\""
                             + (ec ? ": " + ec.message() : std::string()));

    // OUTDIR may be Data itself, or hold links to containers: none is ever written over.
    const zandrel::media::FileSet containers = cli::catalogueContainers(locations, database.paths());
    cli::ProgressBar progress(jobs.size(), totalBytes);
    std::size_t done = 0, exported = 0;
    std::int64_t bytes = 0;
    progress.update(0, 0, true);
    for (const Job& job : jobs) {
        const std::string refNo = std::to_string(job.refNo);
        std::optional<std::string> problem;
        std::string serial;
        // Each job ends with at most one problem: no location, a failure to open it, or
        // saveMediaItem's status message. None of these stops the loop.
        if (!job.location) {
            problem = "the catalogue has no media location for it";
        } else {
            serial = job.location->SerialNo;
            zandrel::media::MediaSource source;
            try {
                cli::openMediaLocation(*job.location, database.paths(), source);
            } catch (const zandrel::Error& e) {
                problem = e.what();
            }
            if (!problem) {
                // The length is read before saving, and it is added to bytes only when the save
                // succeeds.
                const std::int64_t length = source.length();
                const auto status
                    = zandrel::media::saveMediaItem(source, (outDir / (refNo + ".swf")).string(), containers);
                if (status.ok()) {
                    ++exported;
                    bytes += length;
                } else {
                    problem = status.message();
                }
            }
        }
        // The container serial is added only when the job had a location with one.
        if (problem)
            failures.push_back(zandrel::withVisibleNul("RefNo " + refNo
                + (serial.empty() ? "" : " (container \"" + serial + "\")") + ": " + *problem));
        progress.update(++done, bytes);
    }
    progress.update(done, bytes, true);
    progress.done();

    std::cout << "Exported " << exported << " of " << jobs.size() << " movies (" << cli::megabytes(bytes) << ") to "
              << outDir.string() << ".\n";
    // The summary line comes first, then every failure. Any failure makes the exit status 1, even
    // when other movies were written.
    if (!failures.empty()) {
        std::cerr << failures.size() << (failures.size() == 1 ? " item" : " items") << " failed:\n";
        for (const auto& f : failures)
            std::cerr << "  " << f << '\n';
        return 1;
    }
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "export",
    "export OUTDIR",
    "Write every entry's plain movie as OUTDIR/REFNO.swf",
    run,
});
