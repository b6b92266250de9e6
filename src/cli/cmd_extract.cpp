// extract: one entry's plain movie, to a file or to standard output.
#include <iostream>
#include <unistd.h>

#include "cli/cli.h"
#include "cli/media_location.h"
#include "data/database.h"
#include "media/media_item.h"
#include "platform/error.h"

namespace {

int run(const cli::Invocation& inv)
{
    // The copy is needed because takeOption takes "-o" and its value out of the list, so only
    // positional words are left for positionalArguments.
    std::vector<std::string> args = inv.args;
    const std::optional<std::string> output = cli::takeOption(args, "-o");
    args = cli::positionalArguments(args);
    if (args.empty())
        throw cli::UsageError("REFNO is missing");
    if (args.size() > 1)
        throw cli::UsageError("too many arguments");
    const std::int32_t refNo = cli::parseRefNo(args.front());
    // Standard output is used when -o is absent or given as "-", so "extract 12 -o -" writes to
    // standard output just as "extract 12" does.
    const bool toStdout = !output || *output == "-";
    // An empty name is not "-", so toStdout is false here and the empty name is refused before any
    // file is opened.
    if (output && output->empty())
        throw cli::UsageError("-o needs a file name");
    // This refusal applies only to standard output: writing a movie to a file goes ahead whether
    // or not a terminal is attached.
    if (toStdout && ::isatty(STDOUT_FILENO))
        throw zandrel::Error("Refusing to write a movie to the terminal; give -o FILE or redirect the output");

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    const std::optional<zandrel::MediaLocationRow> row = zandrel::FindMediaLocation(database.query(), refNo);
    if (!row)
        throw zandrel::Error("RefNo " + std::to_string(refNo) + ": the catalogue has no media location for it");
    // Every later error carries this prefix, so a failure names both the reference number and its
    // container's serial.
    const std::string where = "RefNo " + std::to_string(refNo) + " (container \"" + row->SerialNo + "\"): ";

    // No container is ever written over, whatever name it goes by.
    const zandrel::media::FileSet containers = cli::catalogueContainers(zandrel::ListMediaLocations(database.query()), database.paths());
    // This catches a redirection such as "> container": the descriptor is compared against the
    // catalogue's containers before anything is read or written.
    if (toStdout && containers.holds(STDOUT_FILENO))
        throw zandrel::Error(where + "refusing to write standard output: it is a container of the catalogue");

    zandrel::media::MediaSource source;
    // Errors from opening the container are thrown again with the RefNo and container prefix
    // added.
    try {
        cli::openMediaLocation(*row, database.paths(), source);
    } catch (const zandrel::Error& e) {
        throw zandrel::Error(where + e.what());
    }
    // The file path gets the container set too, so saveMediaItem sees which files belong to the
    // catalogue.
    const zandrel::media::MediaStatus status = toStdout
        ? source.copyTo(STDOUT_FILENO, "standard output")
        : zandrel::media::saveMediaItem(source, *output, containers);
    if (!status.ok())
        throw zandrel::Error(where + status.message());
    // Any failure has thrown by now, so reaching here means the whole movie was written.
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "extract",
    "extract REFNO [-o FILE]",
    "Write the plain movie of reference number REFNO to FILE (default: standard output)",
    run,
});
