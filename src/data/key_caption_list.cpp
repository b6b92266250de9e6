#include "data/key_caption_list.h"

namespace zandrel {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint32_t hashName(std::string_view name)
{
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(lower(c))) * 16777619u;
    return h;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::ptrdiff_t KeyCaptionList::find(std::string_view name) const
{
    // A line's name never contains '=', so such a name matches no line.
    if (slots_.empty() || name.find('=') != std::string_view::npos)
        return -1;
    const std::uint32_t hash = hashName(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.line == 0)
            return -1;
        if (slot.hash == hash && sameName(lines_[slot.line - 1].name, name))
            return static_cast<std::ptrdiff_t>(slot.line - 1);
    }
}

// Enters lines_[line] unless an earlier line has the same name.
void KeyCaptionList::addToIndex(std::size_t line)
{
    // Kept at most three quarters full: the probes of a lookup then mostly
    // stay in one cache line, and the table stays small enough to be cached.
    if (4 * (line + 1) > 3 * slots_.size()) {
        reindex();
        return;
    }
    const std::string_view name = lines_[line].name;
    const std::uint32_t hash = hashName(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.line == 0) {
            slot = {static_cast<std::uint32_t>(line + 1), hash};
            return;
        }
        if (slot.hash == hash && sameName(lines_[slot.line - 1].name, name))
            return;
    }
}

void KeyCaptionList::reindex()
{
    std::size_t size = 16;
    while (size < 2 * lines_.size())
        size *= 2;
    slots_.assign(size, Slot());
    for (std::size_t line = 0; line < lines_.size(); ++line)
        addToIndex(line);
}

void KeyCaptionList::setValue(std::string name, std::string value)
{
    const std::ptrdiff_t at = find(name);
    if (value.empty()) {
        if (at >= 0) {
            lines_.erase(lines_.begin() + at);
            reindex();
        }
        return;
    }
    // The line is stored as the text name=value would split again: its name
    // ends at the first '=' of that text.
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
        value = name.substr(eq + 1) + "=" + value;
        name.erase(eq);
    }
    if (at >= 0) {
        // A found name holds no '=', so the line keeps the same name.
        lines_[at] = Line{std::move(name), std::move(value)};
        return;
    }
    lines_.push_back(Line{std::move(name), std::move(value)});
    addToIndex(lines_.size() - 1);
}

std::string KeyCaptionList::value(std::string_view name) const
{
    const std::ptrdiff_t at = find(name);
    return at >= 0 ? lines_[at].value : std::string();
}

bool KeyCaptionList::contains(std::string_view name) const
{
    return find(name) >= 0;
}

std::string KeyCaptionList::text(std::size_t i) const
{
    return lines_[i].name + "=" + lines_[i].value;
}

} // namespace zandrel
