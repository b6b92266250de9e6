#pragma once
// The progress line of the commands that write many movies (export, site):
// drawn in place on standard error when that is a terminal, nothing otherwise.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// "12.3 MB"
std::string megabytes(std::int64_t bytes);

class ProgressBar {
public:
    ProgressBar(std::size_t items, std::int64_t bytes);
    // At most ten redraws a second unless forced.
    void update(std::size_t items, std::int64_t bytes, bool force = false);
    // Ends the line.
    void done();

private:
    bool enabled_;
    std::size_t items_;
    std::int64_t bytes_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace cli
