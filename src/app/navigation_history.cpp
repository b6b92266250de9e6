/*
 * Keeps shown entries in a deque with an index to the current one; back and forward move that
 * index by one.
 */
#include "app/navigation_history.h"

namespace zandrel::app {

void NavigationHistory::reset()
{
    m_entries.clear();
    m_current = -1;
}

void NavigationHistory::push(const THistoryEntry& entry)
{
    m_entries.erase(m_entries.begin() + (m_current + 1), m_entries.end());
    // At Size entries the oldest goes and the index follows it, so the append below still leaves
    // at most Size.
    if (count() == Size) {
        m_entries.pop_front();
        --m_current;
    }
    m_entries.push_back(entry);
    m_current = count() - 1;
}

std::optional<THistoryEntry> NavigationHistory::back()
{
    if (!canGoBack())
        return std::nullopt;
    return m_entries[std::size_t(--m_current)];
}

std::optional<THistoryEntry> NavigationHistory::forward()
{
    if (!canGoForward())
        return std::nullopt;
    return m_entries[std::size_t(++m_current)];
}

} // namespace zandrel::app
