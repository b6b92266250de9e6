// export: every entry's movie as OUTDIR/REFNO.swf.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/media_location.h"
#include "data/database.h"
#include "media/media_item.h"
#include "platform/error.h"

namespace {

struct Job {
    std::int32_t refNo;
    const zandrel::MediaLocationRow* location; // nullptr: the catalogue has none
};

std::string megabytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// One line on the terminal, redrawn in place.
class ProgressBar {
public:
    ProgressBar(std::size_t items, std::int64_t bytes)
        : enabled_(::isatty(STDERR_FILENO))
        , items_(items)
        , bytes_(bytes)
    {
    }
    void update(std::size_t items, std::int64_t bytes, bool force = false)
    {
        if (!enabled_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        constexpr int Width = 30;
        const double part = bytes_ > 0 ? double(bytes) / double(bytes_) : (items_ ? double(items) / double(items_) : 1);
        const int filled = static_cast<int>(part * Width + 0.5);
        std::string bar = "\r[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(Width - filled), '-')
            + "] " + std::to_string(items) + "/" + std::to_string(items_) + " movies, " + megabytes(bytes) + " of "
            + megabytes(bytes_) + "  ";
        std::cerr << bar << std::flush;
    }
    void done()
    {
        if (enabled_)
            std::cerr << '\n';
    }

private:
    bool enabled_;
    std::size_t items_;
    std::int64_t bytes_;
    std::chrono::steady_clock::time_point last_{};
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
    for (const auto& row : locations)
        if (row.RefNo)
            firstRow.emplace(*row.RefNo, &row);

    std::vector<std::string> failures;
    std::vector<Job> jobs;
    std::set<std::int32_t> seen;
    std::int64_t totalBytes = 0;
    for (const auto& entry : entries) {
        if (!entry.RefNo) {
            failures.push_back(zandrel::withVisibleNul("entry " + entry.ID + ": RefNo '" + entry.RefNoText
                                                       + "' is not a valid integer value"));
            continue;
        }
        if (!seen.insert(*entry.RefNo).second)
            continue; // several entries may show the same movie
        const auto it = firstRow.find(*entry.RefNo);
        jobs.push_back({*entry.RefNo, it == firstRow.end() ? nullptr : it->second});
        if (it != firstRow.end() && it->second->BeginP && it->second->EndP && *it->second->EndP > *it->second->BeginP)
            totalBytes += std::int64_t(*it->second->EndP) - *it->second->BeginP;
    }

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir))
        throw zandrel::Error("Cannot create the directory \"" + outDir.string() + "\""
                             + (ec ? ": " + ec.message() : std::string()));

    // OUTDIR may be Data itself, or hold links to containers: none is ever written over.
    const zandrel::media::FileSet containers = cli::catalogueContainers(locations, database.paths());
    ProgressBar progress(jobs.size(), totalBytes);
    std::size_t done = 0, exported = 0;
    std::int64_t bytes = 0;
    progress.update(0, 0, true);
    for (const Job& job : jobs) {
        const std::string refNo = std::to_string(job.refNo);
        std::optional<std::string> problem;
        std::string serial;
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
        if (problem)
            failures.push_back(zandrel::withVisibleNul("RefNo " + refNo
                + (serial.empty() ? "" : " (container \"" + serial + "\")") + ": " + *problem));
        progress.update(++done, bytes);
    }
    progress.update(done, bytes, true);
    progress.done();

    std::cout << "Exported " << exported << " of " << jobs.size() << " movies (" << megabytes(bytes) << ") to "
              << outDir.string() << ".\n";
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
