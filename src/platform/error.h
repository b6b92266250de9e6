#pragma once
// The one error type of the program. Its message (what()) is English, for
// the command-line tool and standard error; its code and arguments let the
// viewer word the same failure in its own language, quoting the system's
// reason as given.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// What failed. The comment names the arguments, in order.
enum class ErrorCode {
    General,              // none: the message is all there is
    CannotRead,           // file, reason
    CannotWrite,          // file, reason
    CannotCreateFolder,   // folder, reason
    NotRewritable,        // file (a UTF-16 profile, read but never rewritten)
    InstallationUnusable, // folder, reason
    PathRefused,          // name inside the installation
    DatabaseMissing,      // file
    DatabaseUnreadable,   // file, reason
    NotADatabase,         // file, reason
    DatabaseDamaged,      // file, reason
    WrongPassword,        // none
    DatabaseEngine,       // reason (SQLite's)
    QueryFailed,          // reason (SQLite's)
    DatabaseNotOpen,      // none
    NotAnInteger,         // the text
    PreferencesNotKept,   // the installation's file, the user's copy; causes(): why each failed
    PlayerMissing,        // none
};

// Messages and arguments are kept whole: a NUL in them is shown as \0.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(withVisibleNul(message)) {}
    Error(ErrorCode code, std::vector<std::string> arguments, const std::string& message)
        : std::runtime_error(withVisibleNul(message))
        , code_(code)
        , arguments_(std::move(arguments))
    {
        for (std::string& a : arguments_)
            a = withVisibleNul(a);
    }

    ErrorCode code() const noexcept { return code_; }
    const std::vector<std::string>& arguments() const noexcept { return arguments_; }
    // The argument at index, or an empty text.
    std::string argument(std::size_t index) const { return index < arguments_.size() ? arguments_[index] : std::string(); }

    // The failures this one sums up, in order.
    const std::vector<Error>& causes() const noexcept { return causes_; }
    Error& withCauses(std::vector<Error> causes)
    {
        causes_ = std::move(causes);
        return *this;
    }

private:
    ErrorCode code_ = ErrorCode::General;
    std::vector<std::string> arguments_;
    std::vector<Error> causes_;
};

} // namespace zandrel
