// Profile reading and editing over arbitrary bytes: never crash, and a write
// must read back and change nothing but the one line it concerns.
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(16);
    const std::string key = in.ConsumeRandomLengthString(16);
    const std::string value = in.ConsumeRandomLengthString(32);
    const size_t limit = in.ConsumeIntegralInRange<size_t>(0, 64);
    const std::string content = in.ConsumeRemainingBytesAsString();

    if (const auto raw = platform::IniFile::findValue(content, section, key)) {
        const bool utf8 = platform::isValidUtf8(*raw);
        const size_t cut = platform::characterBoundary(*raw, limit, utf8);
        if (cut > raw->size() || cut > limit)
            std::abort();
        const std::string text = utf8 ? std::string(raw->substr(0, cut)) : platform::gbkToUtf8(raw->substr(0, cut));
        if (!platform::isValidUtf8(text))
            std::abort();
        (void)platform::parseProfileInteger(*raw, 0);
    }

    // Reading as the settings are read: any bytes give valid UTF-8 text.
    const std::string read = platform::IniFile::stringIn(content, section, key, "", limit + 1);
    if (!platform::isValidUtf8(read))
        std::abort();

    std::string after;
    try {
        after = platform::IniFile::withValue(content, section, key, value);
    } catch (const zandrel::Error&) {
        return 0;
    }
    const auto back = platform::IniFile::findValue(after, section, key);
    if (!back || *back != value)
        std::abort();
    // Only one line of the old content may differ: what lies between the
    // common head and tail holds no line ending.
    size_t head = 0;
    while (head < content.size() && head < after.size() && content[head] == after[head])
        ++head;
    size_t tail = 0;
    while (tail < content.size() - head && tail < after.size() - head
        && content[content.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    for (size_t i = head; i < content.size() - tail; ++i)
        if (content[i] == '\n' || content[i] == '\r')
            std::abort();
    return 0;
}
