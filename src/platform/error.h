#pragma once
// The one error type of the program: its message is what the user is shown.
#include <stdexcept>
#include <string>

namespace zandrel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace zandrel
