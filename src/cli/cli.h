#pragma once
// zandrel-cli: the command-line tool. Each subcommand lives in its own
// cmd_<name>.cpp and registers itself with ZANDREL_CLI_COMMAND.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Thrown for a malformed command line: printed as one line, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Invocation {
    std::optional<std::string> installDir; // --install-dir DIR, given before the command
    std::string programPath;               // argv[0]
    std::vector<std::string> args;         // the command's own arguments
};

// A command returns the exit status; any zandrel::Error (or other
// std::exception) it throws is printed as one line and gives status 1.
using Runner = std::function<int(const Invocation&)>;

struct Command {
    std::string name;
    std::string usage;   // e.g. "db-export FILE [--password P] [--table NAME]"
    std::string summary; // one line
    Runner run;
};

bool registerCommand(Command command);
const std::vector<Command>& commands();

// Small argument helpers for commands.
// Removes "--name VALUE" (or "--name=VALUE") from args and returns VALUE.
std::optional<std::string> takeOption(std::vector<std::string>& args, const std::string& name);
// Removes a bare "--name" flag from args; true when it was there.
bool takeFlag(std::vector<std::string>& args, const std::string& name);
// Throws UsageError if any argument starting with "--" is left.
void rejectUnknownOptions(const std::vector<std::string>& args);

} // namespace cli

#define ZANDREL_CLI_CONCAT2(a, b) a##b
#define ZANDREL_CLI_CONCAT(a, b) ZANDREL_CLI_CONCAT2(a, b)
#define ZANDREL_CLI_COMMAND(...) \
    static const bool ZANDREL_CLI_CONCAT(zandrelCliRegistered_, __LINE__) = ::cli::registerCommand(__VA_ARGS__)
