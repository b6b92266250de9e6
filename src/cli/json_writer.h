#pragma once
// A small streaming JSON writer: values go straight to the stream, so
// exporting a large table never holds the whole document in memory.
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);   // inside an object, before its value
    void value(std::string_view text); // UTF-8 text; invalid bytes become U+FFFD
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(double number);         // shortest text that reads back the same; NaN/Inf as null
    void value(bool flag);
    void null();
    // A number or other JSON text written as it is.
    void raw(std::string_view json);

private:
    void separate();
    std::ostream& out_;
    std::vector<bool> first_; // per open container: nothing written yet
    bool afterKey_ = false;
};

void writeJsonString(std::ostream& out, std::string_view utf8);

} // namespace cli
