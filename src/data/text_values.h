#pragma once
// How the catalogue's values are read: text trimmed of blanks and control
// characters, integers as strict 32-bit decimal numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel {

// Removes leading and trailing bytes with codes 0 to 32. Bytes of UTF-8
// multi-byte characters are all above 127, so they are never removed.
std::string TrimText(std::string text);

// Reads text as a 32-bit signed decimal integer (digits with an optional
// sign, nothing else). Throws zandrel::Error
// "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view text);

} // namespace zandrel
