/*
 * Writes JSON text straight to an output stream as the calls arrive, without building a document
 * tree. The first_ stack holds one flag per open object or array, and afterKey_ marks that a key
 * was just written. Every value, key and container opening calls separate() first, and that
 * decides whether a comma is needed. The caller must supply a balanced, well-formed sequence of
 * calls, because nothing here checks it. writeJsonString escapes text and replaces broken UTF-8,
 * byte by byte.
 */
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cli {

// Trace of beginObject, key("a"), value(1), key("b"): the key "a" meets a true flag, so it gets no
// comma and clears the flag; value(1) meets afterKey_ and only clears it; "b" meets a false flag
// and gets its comma. At top level the stack is empty and no comma is ever written.
void JsonWriter::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ << ',';
        first_.back() = false;
    }
}

void JsonWriter::beginObject() { separate(); out_ << '{'; first_.push_back(true); }
// No separate() here: this container's place in its parent was already claimed by beginObject.
void JsonWriter::endObject() { first_.pop_back(); out_ << '}'; }
void JsonWriter::beginArray() { separate(); out_ << '['; first_.push_back(true); }
void JsonWriter::endArray() { first_.pop_back(); out_ << ']'; }

void JsonWriter::key(std::string_view name)
{
    separate();
    writeJsonString(out_, name);
    out_ << ':';
    afterKey_ = true;
}

void JsonWriter::value(std::string_view text) { separate(); writeJsonString(out_, text); }

void JsonWriter::value(std::int64_t number) { separate(); out_ << number; }

void JsonWriter::value(double number)
{
    separate();
    // JSON has no spelling for NaN or infinities, so these are written as null.
    if (!std::isfinite(number)) {
        out_ << "null";
        return;
    }
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double, and 64
    // bytes is enough for any double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
    out_.write(buf, end - buf);
}

void JsonWriter::value(bool flag) { separate(); out_ << (flag ? "true" : "false"); }
void JsonWriter::null() { separate(); out_ << "null"; }
void JsonWriter::raw(std::string_view json) { separate(); out_ << json; }

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 if it is not valid.
size_t utf8Sequence(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n;
    std::uint32_t cp;
    // The lead byte gives the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx four.
    // A stray continuation byte or any other lead is invalid.
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is invalid, not read past the end.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // This rejects overlong forms, such as C0 80 for U+0000 (n=2 but cp=0 < 0x80), values above
    // U+10FFFF, and UTF-16 surrogate halves.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF
        || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

void writeJsonString(std::ostream& out, std::string_view s)
{
    out << '"';
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out << buf;
                } else {
                    out << static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const size_t n = utf8Sequence(s, i);
        // Only the one bad byte is consumed, so the next byte gets its own chance to start a valid
        // sequence.
        if (n == 0) {
            out << "\xEF\xBF\xBD";
            ++i;
        } else {
            out.write(s.data() + i, static_cast<std::streamsize>(n));
            i += n;
        }
    }
    out << '"';
}

} // namespace cli
