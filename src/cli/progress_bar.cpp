/*
 * Draws one progress line on standard error and redraws it in place with a carriage return; every
 * call is a no-op when standard error is not a terminal.
 */
#include "cli/progress_bar.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace cli {

std::string megabytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

ProgressBar::ProgressBar(std::size_t items, std::int64_t bytes)
    : enabled_(::isatty(STDERR_FILENO))
    , items_(items)
    , bytes_(bytes)
{
}

void ProgressBar::update(std::size_t items, std::int64_t bytes, bool force)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // last_ starts at the clock's epoch, so the first update always draws.
    if (!force && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    constexpr int Width = 30;
    // The fraction comes from bytes when a byte total is known, else from items, else it counts as
    // full. For 3 MB of 12 MB, part = 0.25 and filled = int(7.5 + 0.5) = 8.
    const double part = bytes_ > 0 ? double(bytes) / double(bytes_) : (items_ ? double(items) / double(items_) : 1);
    const int filled = static_cast<int>(part * Width + 0.5);
    // The trailing spaces cover leftovers from a longer previous line.
    std::string bar = "\r[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(Width - filled), '-')
        + "] " + std::to_string(items) + "/" + std::to_string(items_) + " movies, " + megabytes(bytes) + " of "
        + megabytes(bytes_) + "  ";
    std::cerr << bar << std::flush;
}

void ProgressBar::done()
{
    if (enabled_)
        std::cerr << '\n';
}

} // namespace cli
