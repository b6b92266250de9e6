// demo: the built-in demo installation, movies generated on the spot.
#include <iostream>

#include <unistd.h>

#include <QTemporaryDir>

#include "authoring/demo_installation.h"
#include "cli/cli.h"
#include "platform/error.h"

namespace {

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    authoring::MovieOptions options;
    // Narration is on unless --no-narration is given. Flags and options are removed from args
    // before rejectUnknownOptions checks what is left.
    options.narration = !cli::takeFlag(args, "--no-narration");
    const std::optional<std::string> music = cli::takeOption(args, "--playsound");
    cli::rejectUnknownOptions(args);
    if (args.size() != 1)
        throw cli::UsageError("demo needs OUTDIR");
    // The output folder is checked before any movie is made.
    authoring::checkOutputFolder(args[0]);

    if (options.narration && !authoring::demoNarrationAvailable(options))
        std::cerr << "espeak-ng is not installed: the demo movies are made without narration.\n";
    // QTemporaryDir removes the folder and the generated movies when run returns or throws, which
    // is after packInstallation has used them.
    QTemporaryDir movies;
    if (!movies.isValid())
        throw zandrel::Error("cannot create a temporary folder: " + movies.errorString().toStdString());
    // The count is drawn in place on a terminal; a log gets nothing of it.
    const bool terminal = ::isatty(STDERR_FILENO);
    authoring::Manifest manifest = authoring::makeDemoManifest(
        movies.path().toStdString(), options, [terminal](size_t done, size_t total) {
            // \r returns to the start of the line, so each count overwrites the last one; the
            // final count ends the line.
            if (terminal)
                std::cerr << "\rMaking movie " << done << " of " << total << (done == total ? "\n" : "") << std::flush;
        });
    if (music)
        manifest.musicProgram = *music; // no music program unless one is asked for
    authoring::packInstallation(manifest, args[0]);
    std::cout << "Demo installation with " << manifest.entries.size() << " entries written to " << args[0]
              << " (database password \"" << manifest.password << "\").\n";
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "demo",
    "demo OUTDIR [--no-narration] [--playsound PROGRAM]",
    "Build the demo installation, with a generated movie for every note",
    run,
});
