// pack: an installation (catalogue database, containers, settings) from a
// manifest of classes, paths, entries and their movies.
#include <iostream>

#include "authoring/installation_builder.h"
#include "cli/cli.h"

namespace {

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    cli::rejectUnknownOptions(args);
    const std::vector<std::string> positional = args;
    if (positional.size() != 2)
        throw cli::UsageError("pack needs MANIFEST.json and OUTDIR");
    const authoring::Manifest manifest = authoring::readManifest(positional[0]);
    authoring::packInstallation(manifest, positional[1]);
    std::cout << "Packed " << manifest.entries.size() << (manifest.entries.size() == 1 ? " entry" : " entries")
              << " into " << positional[1] << ".\n";
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "pack",
    "pack MANIFEST.json OUTDIR",
    "Build an installation (database, containers, settings) from a manifest and its movies",
    run,
});
