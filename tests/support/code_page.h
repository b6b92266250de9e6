#pragma once
// UTF-8 text in a Windows code page ("CP936" for GBK, "CP1252"), as a movie
// or a file made on such a Windows keeps it. Header only, without gtest, for
// the programs that make test and benchmark movies as well as the tests.
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// Nothing when the code page is unknown or a character has no place in it.
inline std::optional<std::string> inCodePage(const char* codePage, std::string_view utf8)
{
    iconv_t cd = iconv_open(codePage, "UTF-8");
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string in(utf8), out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size(), dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

} // namespace testsupport
