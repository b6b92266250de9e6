#pragma once
// The one error type of the program: its message is what the user is shown.
#include <stdexcept>
#include <string>
#include <string_view>

namespace zandrel {

// text with every NUL written as the two characters \0. Names read from
// files and catalogues may hold one, and a message shown as a C string
// (what(), a line on standard error) would end there, losing the reason.
inline std::string withVisibleNul(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out.push_back(c);
    }
    return out;
}

class Error : public std::runtime_error {
public:
    // The message is kept whole: a NUL in it is shown as \0.
    explicit Error(const std::string& message) : std::runtime_error(withVisibleNul(message)) {}
};

} // namespace zandrel
