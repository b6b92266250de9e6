#pragma once
// The option both programs take to name the installation they work on.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

// When args[i] is "--install-dir DIR" or "--install-dir=DIR", stores DIR in
// installDir, leaves i on the last argument the option used and returns
// true; returns false for any other argument. Throws zandrel::Error
// ("--install-dir needs a directory") when DIR is missing or empty.
bool TakeInstallDirOption(const std::vector<std::string>& args, std::size_t& i,
                          std::optional<std::string>& installDir);

} // namespace zandrel
