#pragma once
// The entries the user has shown, in order, for Back and Forward.
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

namespace zandrel::app {

// One shown entry as Back and Forward re-show it.
struct THistoryEntry {
    std::int32_t Kind = -1;    // 0 tree, 1 search list, -1 no entry
    std::uint64_t Item = 0;    // serial of the chosen node or item; never reused
    std::int32_t RefNo = 0;
    QString Caption;           // shown when the node or item no longer exists
};

// A list of shown entries with a current one. Recording an entry drops
// those ahead of the current one; a full list drops its oldest entry.
class NavigationHistory {
public:
    static constexpr int Size = 1025;

    void reset();
    // Records entry after the current one and makes it current.
    void push(const THistoryEntry& entry);
    // The entry before (after) the current one, which becomes current;
    // nothing, and no change, at the oldest (newest) entry.
    std::optional<THistoryEntry> back();
    std::optional<THistoryEntry> forward();

    bool canGoBack() const { return m_current > 0; }
    bool canGoForward() const { return m_current + 1 < count(); }
    // Index of the current entry, -1 when there is none.
    int current() const { return m_current; }
    int count() const { return int(m_entries.size()); }

private:
    std::deque<THistoryEntry> m_entries;
    int m_current = -1;
};

} // namespace zandrel::app
