#pragma once
// Running the command-line tool and the test oracles from the tests.
#include <QStringList>

#include <string>

namespace shelltest {

struct Output {
    int status = -1;
    std::string text; // standard output
};

// A shell command line (pipelines, redirections, limits).
Output run(const std::string& command);

// The text as one single-quoted shell word.
std::string quote(const std::string& s);

// What one run of zandrel-cli gave.
struct CliRun {
    int status = -1; // -1: it did not finish within its time, or crashed
    std::string out;
    std::string err;
};

struct CliOptions {
    // Standard output appended to this file instead of being read.
    QString appendOutputTo;
    int timeoutMs = 60000;
};

// Runs the product's zandrel-cli (built with the tests) with these
// arguments and no shell in between.
CliRun runCli(const QStringList& arguments, const CliOptions& options = {});

} // namespace shelltest
