// pack: an installation (catalogue database, containers, settings and, when
// asked for, a music program as Data/Playsound.exe) from a manifest of
// classes, paths, entries and their movies.
#include <iostream>

#include "authoring/installation_builder.h"
#include "cli/cli.h"

namespace {

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    const std::optional<std::string> music = cli::takeOption(args, "--playsound");
    cli::rejectUnknownOptions(args);
    if (args.size() != 2)
        throw cli::UsageError("pack needs MANIFEST.json and OUTDIR");
    authoring::Manifest manifest = authoring::readManifest(args[0]);
    if (music)
        manifest.musicProgram = *music; // no music program unless one is asked for
    authoring::packInstallation(manifest, args[1]);
    std::cout << "Packed " << manifest.entries.size() << (manifest.entries.size() == 1 ? " entry" : " entries")
              << " into " << args[1] << ".\n";
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "pack",
    "pack MANIFEST.json OUTDIR [--playsound PROGRAM]",
    "Build an installation (database, containers, settings) from a manifest and its movies",
    run,
});
