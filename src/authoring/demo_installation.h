#pragma once
// The built-in demo installation: five currencies with series, issues and
// denominations, and a generated movie for every note.
#include "authoring/demo_movie.h"
#include "authoring/installation_builder.h"

#include <filesystem>
#include <functional>

namespace authoring {

inline constexpr const char* kDemoPassword = "Zandrel2026Demo";

// Writes one movie per demo note into movieDir (which must exist) and
// returns the manifest that files them. `progress` hears about each movie.
Manifest makeDemoManifest(const std::filesystem::path& movieDir, const MovieOptions& options,
                          const std::function<void(size_t done, size_t total)>& progress = {});

} // namespace authoring
