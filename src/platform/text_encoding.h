#pragma once
// Text bytes from installation files: written on Chinese Windows (GBK, code
// page 936) or by newer tools (UTF-8). Everything inside the program is UTF-8.
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view bytes);

// GBK (code page 936) to UTF-8. Bytes that are not GBK become U+FFFD.
std::string gbkToUtf8(std::string_view bytes);

// The bytes themselves when they are valid UTF-8, else their GBK reading.
std::string decodeLocalText(std::string_view bytes);

// Length of the longest prefix of bytes[0, limit) that does not end inside
// a character of the given encoding (UTF-8 when utf8, else GBK).
size_t characterBoundary(std::string_view bytes, size_t limit, bool utf8);

// Whether two UTF-8 names are equal ignoring letter case, the way names on
// Windows media compare (ASCII quickly, other scripts through Unicode folding).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace platform
