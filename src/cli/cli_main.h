#pragma once
#include <iosfwd>

namespace cli {
// Parses the global options, runs the command and returns the exit status:
// 0 success, 1 failure (one line on standard error), 2 usage error.
int runMain(int argc, char** argv);
} // namespace cli
