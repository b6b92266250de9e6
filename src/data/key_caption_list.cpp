#include "data/key_caption_list.h"

namespace zandrel {
namespace {

std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

std::ptrdiff_t KeyCaptionList::find(std::string_view name) const
{
    // A line's name never contains '=', so such a name matches no line.
    if (name.find('=') != std::string_view::npos)
        return -1;
    const auto it = index_.find(folded(name));
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

void KeyCaptionList::reindex()
{
    index_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        index_.emplace(folded(lines_[i].name), i); // keeps the first of equal names
}

void KeyCaptionList::setValue(std::string_view name, std::string_view value)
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
    const std::string text = std::string(name) + "=" + std::string(value);
    const std::size_t eq = text.find('=');
    Line line{text.substr(0, eq), text.substr(eq + 1)};
    if (at >= 0) {
        // A found name holds no '=', so the line keeps the same name.
        lines_[at] = std::move(line);
        return;
    }
    lines_.push_back(std::move(line));
    index_.emplace(folded(lines_.back().name), lines_.size() - 1);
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
