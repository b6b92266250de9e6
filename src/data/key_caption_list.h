#pragma once
// An ordered list of "name=value" lines: class key = caption, entry ID =
// caption, entry ID = RefNo. Lines are only ever added through setValue.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

class KeyCaptionList {
public:
    struct Line {
        std::string name;  // text before the line's first '='
        std::string value; // text after it
    };

    // The set-by-name rule: finds the first line whose name equals name,
    // ignoring letter case. An empty value deletes that line (if any); any
    // other value replaces it in place, or is appended as name=value.
    void setValue(std::string name, std::string value);

    // The value of the first line called name (letter case ignored), or
    // empty text when there is none.
    std::string value(std::string_view name) const;
    bool contains(std::string_view name) const;

    const std::vector<Line>& lines() const noexcept { return lines_; }
    std::size_t size() const noexcept { return lines_.size(); }
    bool empty() const noexcept { return lines_.empty(); }
    const Line& operator[](std::size_t i) const { return lines_[i]; }
    // Line i as the text "name=value".
    std::string text(std::size_t i) const;

private:
    std::ptrdiff_t find(std::string_view name) const;
    void addToIndex(std::size_t line);
    void reindex();

    std::vector<Line> lines_;
    // Open-addressing table of the first line of each name, hashed on the
    // name without regard to case. Lists hold thousands of lines, so a
    // linear search per line would be quadratic.
    struct Slot {
        std::uint32_t line = 0; // position + 1; 0: free
        std::uint32_t hash = 0;
    };
    std::vector<Slot> slots_;
};

} // namespace zandrel
