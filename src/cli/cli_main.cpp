/*
 * Keeps the list of subcommands and runs the one named on the command line. Each
 * ZANDREL_CLI_COMMAND expansion calls registerCommand during static initialization, and runMain
 * later reads the same list to print help or to find a command by exact name. runMain consumes
 * global options up to the command name, passes the remaining arguments on in an Invocation, and
 * turns thrown errors into exit status 1 or 2. Commands use the take and reject helpers to pick
 * their own options out of those arguments, each helper stopping at a "--".
 */
#include "cli/cli_main.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "cli/cli.h"
#include "platform/error.h"
#include "platform/install_dir_option.h"

#ifndef ZANDREL_VERSION
#define ZANDREL_VERSION "0.0.0"
#endif

namespace cli {

namespace {

// A function-local static is built on its first call, so registrations from other files' static
// initializers find it ready, whatever order those files are initialized in.
std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}

void printHelp(std::ostream& out)
{
    out << "Usage: zandrel-cli [--install-dir DIR] COMMAND [ARGS...]\n\n"
           "Works on a catalogue installation (default: the directory of the program).\n\n"
           "Commands:\n";
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& c : sorted)
        out << "  " << c.usage << "\n      " << c.summary << "\n";
    out << "\nOptions:\n  --install-dir DIR   the installation to work on\n"
           "  --help              this text\n  --version           the program's version\n";
}

// The option zandrel takes too; a missing directory is a usage error.
bool takeInstallDir(const std::vector<std::string>& args, std::size_t& i, std::optional<std::string>& installDir)
{
    // Rethrows the option parser's zandrel::Error as a UsageError, so a bad --install-dir gives
    // status 2 rather than 1.
    try {
        return zandrel::TakeInstallDirOption(args, i, installDir);
    } catch (const zandrel::Error& e) {
        throw UsageError(e.what());
    }
}

} // namespace

bool registerCommand(Command command)
{
    registry().push_back(std::move(command));
    return true;
}

const std::vector<Command>& commands() { return registry(); }

std::optional<std::string> takeOption(std::vector<std::string>& args, const std::string& name)
{
    // Only the first occurrence is taken, and a repeated option stays in args. Example: {"in.mdb",
    // "--table=T"} returns "T" and leaves {"in.mdb"}, while a trailing bare "--table" throws.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            std::string value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return value;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            std::string value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return value;
        }
        if (args[i] == "--")
            break;
    }
    return std::nullopt;
}

bool takeFlag(std::vector<std::string>& args, const std::string& name)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--")
            break;
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void rejectUnknownOptions(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            break;
        // Any argument of two or more characters that starts with '-' counts as an option, so
        // single-dash ones are rejected too; a lone "-" passes as a positional argument.
        if (a.size() > 1 && a[0] == '-' && a != "-")
            throw UsageError("unknown option " + a);
    }
}

int runMain(int argc, char** argv)
{
    Invocation inv;
    inv.programPath = argc > 0 ? argv[0] : "zandrel-cli";
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);

    try {
        size_t i = 0;
        // --help and --version count only before the command name. The first argument that does
        // not start with '-', an empty one included, is taken as the command.
        for (; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--help" || a == "-h") {
                printHelp(std::cout);
                return 0;
            }
            if (a == "--version") {
                std::cout << "zandrel-cli " << ZANDREL_VERSION << "\n";
                return 0;
            }
            if (takeInstallDir(args, i, inv.installDir)) {
                continue;
            } else if (!a.empty() && a[0] == '-') {
                throw UsageError("unknown option " + a);
            } else {
                break;
            }
        }
        if (i >= args.size())
            throw UsageError("no command given (see --help)");
        const std::string name = args[i];
        inv.args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
        const auto& all = registry();
        auto it = std::find_if(all.begin(), all.end(), [&](const Command& c) { return c.name == name; });
        if (it == all.end())
            throw UsageError("unknown command '" + name + "' (see --help)");
        // A --help anywhere among the command's arguments, even after "--", prints that command's
        // usage instead of running it.
        if (std::find(inv.args.begin(), inv.args.end(), "--help") != inv.args.end()) {
            std::cout << "Usage: zandrel-cli [--install-dir DIR] " << it->usage << "\n" << it->summary << "\n";
            return 0;
        }
        // The inner handler adds the command's usage line to its own usage errors. Usage errors
        // from global parsing reach the outer handler, which prints only the message.
        try {
            return it->run(inv);
        } catch (const UsageError& e) {
            std::cerr << "zandrel-cli " << name << ": " << e.what() << "\nUsage: zandrel-cli " << it->usage << "\n";
            return 2;
        }
    } catch (const UsageError& e) {
        std::cerr << "zandrel-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zandrel-cli: " << e.what() << "\n";
        return 1;
    }
}

} // namespace cli
