#pragma once
// Running the command-line tool and the test oracles from the tests.
#include <string>

namespace shelltest {

struct Output {
    int status = -1;
    std::string text; // standard output
};

Output run(const std::string& command);

// The text as one single-quoted shell word.
std::string quote(const std::string& s);

} // namespace shelltest
