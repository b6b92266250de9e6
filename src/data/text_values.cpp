#include "data/text_values.h"

#include "platform/error.h"

#include <charconv>
#include <utility>

namespace zandrel {

namespace {

// Where text begins and ends once bytes 0 to 32 are stripped from both ends.
std::pair<std::size_t, std::size_t> trimmedRange(std::string_view text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return {begin, end};
}

} // namespace

std::string TrimText(std::string text)
{
    const auto [begin, end] = trimmedRange(text);
    text.erase(end);
    text.erase(0, begin);
    return std::move(text);
}

std::int32_t StrToInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars alone would accept a leading '-' only and stop at the first
    // non-digit; the whole text must be the number.
    std::int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const bool allDigits = !digits.empty() && digits.front() != '-' && digits.front() != '+' &&
                           end == digits.data() + digits.size();
    const auto invalid = [&] {
        return Error(ErrorCode::NotAnInteger, {std::string(text)}, "'" + std::string(text) + "' is not a valid integer value");
    };
    if (ec != std::errc() || !allDigits)
        throw invalid();
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        throw invalid();
    return static_cast<std::int32_t>(value);
}

} // namespace zandrel
