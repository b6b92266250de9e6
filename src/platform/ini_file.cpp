/*
 * Reads and edits profile text of [section] headers and name=value lines, held as bytes whose
 * names and values may be UTF-8 or GBK. lookup scans the content once, line by line. It finds the
 * first matching key in any section of the wanted name, and the place where a new key would go in
 * the first such section. findValue and withValue then work from those byte offsets without
 * parsing again. The readers convert UTF-16 content and cut values to a buffer size. writeString
 * checks the entry, reads the current file under the installation checks and replaces it whole,
 * and parseProfileInteger reads decimal or 0x hexadecimal text.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/careful_file.h"
#include "platform/error.h"
#include "platform/text_encoding.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Line endings are not blanks, because lines are split on \r and \n before they are trimmed.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A name from the file (bytes in either encoding) against a UTF-8 name.
bool nameMatches(std::string_view fromFile, std::string_view wanted)
{
    // Valid UTF-8 is compared as it is; other bytes are taken as GBK and converted first, so a GBK
    // name in the file can still match its UTF-8 spelling.
    if (isValidUtf8(fromFile))
        return equalsIgnoringCase(fromFile, wanted);
    return equalsIgnoringCase(gbkToUtf8(fromFile), wanted);
}

std::string_view unquote(std::string_view v)
{
    // Only a matching pair is removed: 'abc' gives abc, but "abc' stays as it is, and so does a
    // lone quote character.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool hasUtf8Bom(std::string_view c)
{
    return c.size() >= 3 && c.substr(0, 3) == "\xEF\xBB\xBF";
}

bool hasUtf16Bom(std::string_view c)
{
    return c.size() >= 2 && (c.substr(0, 2) == "\xFF\xFE" || c.substr(0, 2) == "\xFE\xFF");
}

// Where a key was found or would go, in byte offsets into the content.
struct Lookup {
    bool keyFound = false;
    size_t lineBegin = 0;  // the key's line, without its line ending
    size_t lineEnd = 0;
    size_t equals = 0;     // offset of '='
    size_t valueBegin = 0; // the trimmed value, quotes included
    size_t valueEnd = 0;

    bool sectionFound = false;
    size_t insertAt = 0;          // just after the section's last non-blank line
    bool insertNeedsBreak = false; // that line is the last one and has no line ending

    std::string_view lineBreak; // the first line ending in the file, if any
};

Lookup lookup(std::string_view c, std::string_view section, std::string_view key)
{
    Lookup r;
    const size_t n = c.size();
    // A UTF-8 byte order mark is skipped so that it does not become part of the first line's text.
    size_t pos = hasUtf8Bom(c) ? 3 : 0;
    bool inWanted = false;      // inside a section named `section`
    bool inFirstWanted = false; // inside the first of them

    while (pos < n) {
        size_t end = pos;
        while (end < n && c[end] != '\n' && c[end] != '\r')
            ++end;
        size_t next = end;
        // \r\n counts as one ending, and so does a lone \r or \n; next equals end only for a last
        // line without an ending.
        if (next < n)
            next += (c[next] == '\r' && next + 1 < n && c[next + 1] == '\n') ? 2 : 1;
        // Only the first ending is kept, so that inserted lines follow the file's own style.
        if (r.lineBreak.empty() && next > end)
            r.lineBreak = c.substr(end, next - end);

        const std::string_view raw = c.substr(pos, end - pos);
        const std::string_view line = trim(raw);
        // The trimmed line's offset in content, from which equals and valueEnd are worked out.
        const size_t lineOffset = pos + static_cast<size_t>(line.data() - raw.data());

        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            if (close != std::string_view::npos) {
                // Each header sets inWanted again, so a later section of the same name is searched
                // for the key too, but only the first one receives inserted keys.
                inWanted = nameMatches(trim(line.substr(1, close - 1)), section);
                inFirstWanted = inWanted && !r.sectionFound;
                if (inFirstWanted) {
                    r.sectionFound = true;
                    // The insertion point starts right after the header, for a section that has no
                    // lines yet.
                    r.insertAt = next;
                    r.insertNeedsBreak = next == end;
                }
                pos = next;
                continue;
            }
            // A header without its closing bracket names nothing; skip the line.
        } else if (!line.empty() && line.front() != ';' && inWanted && !r.keyFound) {
            // Reached only for a non-comment line in a wanted section while no key has been found,
            // so the first match wins.
            const size_t eq = line.find('=');
            if (eq != std::string_view::npos) {
                const std::string_view name = trim(line.substr(0, eq));
                if (!name.empty() && nameMatches(name, key)) {
                    r.keyFound = true;
                    r.lineBegin = pos;
                    r.lineEnd = end;
                    // Example: the line "  Size = 42 " at pos 10 gives lineOffset 12, eq 5, equals
                    // 17 and valueEnd 21; vb skips the blank and valueBegin is 19.
                    r.equals = lineOffset + eq;
                    r.valueEnd = lineOffset + line.size();
                    size_t vb = r.equals + 1;
                    while (vb < r.valueEnd && isBlank(c[vb]))
                        ++vb;
                    r.valueBegin = vb;
                }
            }
        }
        // Every non-blank line of the first wanted section moves the insertion point past it,
        // comments and unclosed headers included. A new key therefore goes after the section's
        // last line, before any blank lines that follow.
        if (inFirstWanted && !line.empty()) {
            r.insertAt = next;
            r.insertNeedsBreak = next == end;
        }
        pos = next;
    }
    return r;
}

std::optional<std::string> invalidEntry(std::string_view section, std::string_view key, std::string_view value)
{
    auto hasLineBreakOrNul = [](std::string_view s) {
        // The set is given length 3 so that the NUL is part of it; a plain literal would end
        // before the NUL.
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    // A section name must come back unchanged through trimming and header parsing: no outer
    // blanks, and no ']' that would end the header early.
    if (section.empty() || trim(section) != section || section.find(']') != std::string_view::npos
        || hasLineBreakOrNul(section))
        return "invalid section name \"" + std::string(section) + "\"";
    // A key may not begin like a comment or a header, nor contain '=', or its line would not read
    // back as this key.
    if (key.empty() || trim(key) != key || key.find('=') != std::string_view::npos || key.front() == ';'
        || key.front() == '[' || hasLineBreakOrNul(key))
        return "invalid key name \"" + std::string(key) + "\"";
    if (hasLineBreakOrNul(value))
        return "the value of \"" + std::string(key) + "\" contains a line break or NUL";
    // Reading decodes invalid UTF-8 as GBK, so anything else would not read back.
    if (!isValidUtf8(section) || !isValidUtf8(key) || !isValidUtf8(value))
        return "the entry \"" + std::string(key) + "\" is not UTF-8 text";
    return std::nullopt;
}

// The text to write for value so that reading gives value back: quoted when
// its ends are blanks or a pair of quotes that reading would remove.
std::string encodeValue(std::string_view value)
{
    // Example: " a" and 'x' are written inside double quotes, so trimming and unquote on reading
    // give them back, while a b stays bare.
    if (trim(value) != value || unquote(value).size() != value.size())
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

// Windows reads UTF-16 profile files too; they are converted for reading only.
std::string utf16ToUtf8(std::string_view c)
{
    // Called only after hasUtf16Bom, so c holds at least the two-byte mark; FF FE means
    // little-endian, and a trailing odd byte is dropped.
    const bool little = c[0] == '\xFF';
    std::u16string units;
    for (size_t i = 2; i + 1 < c.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(c[i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(c[i + (little ? 1 : 0)]);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    // QString decodes the collected units, and toStdString gives them as UTF-8.
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

} // namespace

IniFile::IniFile(std::string path)
    : path_(std::move(path))
{
}

IniFile::IniFile(std::string path, std::string installDir)
    : path_(std::move(path))
    , installDir_(std::move(installDir))
{
}

std::optional<std::string> IniFile::read(FileProblem* problem) const
{
    // Read under the installation checks when installDir is set, and refused when larger than
    // ProfileFileLimit.
    return readRegularFile(path_, installDir_, ProfileFileLimit, problem);
}

std::optional<std::string_view> IniFile::findValue(
    std::string_view content, std::string_view section, std::string_view key)
{
    const Lookup r = lookup(content, section, key);
    if (!r.keyFound)
        return std::nullopt;
    // The value keeps its inner blanks and loses only an outer pair of quotes; a key with an empty
    // value gives an empty view, not nothing.
    return unquote(content.substr(r.valueBegin, r.valueEnd - r.valueBegin));
}

std::string IniFile::withValue(
    std::string_view content, std::string_view section, std::string_view key, std::string_view value)
{
    if (const auto why = invalidEntry(section, key, value))
        throw zandrel::Error("Cannot write profile entry: " + *why);
    const std::string text = encodeValue(value);
    const Lookup r = lookup(content, section, key);
    std::string out;
    out.reserve(content.size() + section.size() + key.size() + text.size() + 8);
    if (r.keyFound) {
        // An empty value: the new one goes right after '='.
        const size_t from = r.valueBegin < r.valueEnd ? r.valueBegin : r.equals + 1;
        // When there is a value, blanks after it are kept; when there is none, the replaced span
        // runs to lineEnd, so blanks after '=' are dropped.
        const size_t to = r.valueBegin < r.valueEnd ? r.valueEnd : r.lineEnd;
        out.append(content.substr(0, from));
        out.append(text);
        out.append(content.substr(to));
        return out;
    }
    // A file with no line ending at all gets \r\n.
    const std::string_view lineBreak = r.lineBreak.empty() ? std::string_view("\r\n") : r.lineBreak;
    const std::string entry = std::string(key) + "=" + text + std::string(lineBreak);
    if (r.sectionFound) {
        out.append(content.substr(0, r.insertAt));
        // The section's last line ends the file without a line break, so one is added and the
        // entry starts a line of its own.
        if (r.insertNeedsBreak)
            out.append(lineBreak);
        out.append(entry);
        out.append(content.substr(r.insertAt));
        return out;
    }
    out.append(content);
    // Content that ends in mid-line gets a break before the new header; empty content, or content
    // that is only the byte order mark, does not.
    if (!content.empty() && content.back() != '\n' && content.back() != '\r' && !(content == "\xEF\xBB\xBF"))
        out.append(lineBreak);
    out.append("[").append(section).append("]").append(lineBreak);
    out.append(entry);
    return out;
}

std::string IniFile::stringIn(std::string_view content, std::string_view section, std::string_view key,
    std::string_view def, size_t bufferSize)
{
    // One byte is kept back as in a C buffer, so at most bufferSize - 1 bytes are kept; 0 returns
    // empty before anything is looked up.
    if (bufferSize == 0)
        return {};
    const size_t limit = bufferSize - 1;
    std::string converted;
    if (hasUtf16Bom(content)) {
        // converted owns the text that content now views, so it must outlive raw and kept below.
        converted = utf16ToUtf8(content);
        content = converted;
    }
    const auto raw = findValue(content, section, key);
    if (!raw)
        return std::string(def.substr(0, characterBoundary(def, limit, true)));
    const bool utf8 = isValidUtf8(*raw);
    // Cut by characterBoundary before any conversion, so the limit applies to the bytes as stored,
    // not to the converted text.
    const std::string_view kept = raw->substr(0, characterBoundary(*raw, limit, utf8));
    return utf8 ? std::string(kept) : gbkToUtf8(kept);
}

int IniFile::integerIn(std::string_view content, std::string_view section, std::string_view key, int def)
{
    // A missing key gives empty text, and parseProfileInteger answers that with def.
    return parseProfileInteger(stringIn(content, section, key, {}), def);
}

std::string IniFile::readString(
    std::string_view section, std::string_view key, std::string_view def, size_t bufferSize) const
{
    const auto content = read();
    // A missing or unreadable file reads as empty content, so every lookup falls back to def.
    return stringIn(content ? std::string_view(*content) : std::string_view(), section, key, def, bufferSize);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const
{
    return parseProfileInteger(readString(section, key, {}), def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    auto fail = [&](const std::string& why) {
        return zandrel::Error("Cannot write \"" + path_ + "\": " + why);
    };
    if (const auto why = invalidEntry(section, key, value))
        throw fail(*why);
    FileProblem problem;
    auto content = read(&problem);
    if (!content) {
        // A file we cannot read must not be replaced by one made from nothing.
        if (problem.kind != FileProblem::Missing)
            throw fail(problem.reason());
        // Only a missing file starts from empty content.
        content.emplace();
    }
    // Refused after reading, because withValue would put UTF-8 bytes into UTF-16 text.
    if (hasUtf16Bom(*content))
        throw fail("UTF-16 profile files are read but not rewritten");
    // withValue checks the entry again. writeFileAtomically refuses links and read-only files and
    // leaves the old file untouched when it fails.
    writeFileAtomically(path_, withValue(*content, section, key, value));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeString(section, key, std::to_string(value));
}

int parseProfileInteger(std::string_view s, int def)
{
    // At least one digit must follow 0x: "0x" alone falls through to the decimal parse and gives
    // def there.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Up to 32 bits, as the 32-bit original read them: 0xFFFFFFFF is -1.
        unsigned long long v = 0;
        for (const char ch : s.substr(2)) {
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else
                return def;
            v = v * 16 + static_cast<unsigned>(d);
            // Checked at each digit, so v never overflows: 0x100000000 gives def, while leading
            // zeros as in 0x0000000001 are accepted.
            if (v > 0xFFFFFFFFull)
                return def;
        }
        // Values from 0x80000000 upward come out as negative ints.
        return static_cast<int>(static_cast<unsigned int>(v));
    }
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // A lone sign or empty text has no digits and gives def.
    if (i == s.size())
        return def;
    long long v = 0;
    for (; i < s.size(); ++i) {
        // No blanks are allowed anywhere: " 5" and "5 " both give def.
        if (s[i] < '0' || s[i] > '9')
            return def;
        v = v * 10 + (s[i] - '0');
        // One past INT_MAX is allowed so that -2147483648 parses; a positive 2147483648 is
        // rejected by the check below.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return def;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return def;
    return static_cast<int>(v);
}

} // namespace platform
