#pragma once
// UTF-8 <-> UTF-16 conversion for Jet text. Invalid input never throws:
// malformed UTF-8 sequences and unpaired surrogates become U+FFFD.
#include <string>
#include <string_view>

namespace jet {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of utf16 to out (lets hot loops reuse one buffer).
void appendUtf16AsUtf8(std::string& out, std::u16string_view utf16);

} // namespace jet
