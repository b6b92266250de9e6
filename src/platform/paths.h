#pragma once
// Installation paths, computed once at start-up by whoever runs the
// program and handed to the parts that need them. Directories are absolute
// UTF-8 paths that end with '/', so names such as "Data/" or "System.ini"
// are appended without a separator.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

struct InstallationPaths {
    std::string ExeDir;       // the installation directory
    std::string DataDir;      // ExeDir + "Data/", in whatever letter case it has on disk
    std::string TempDir;      // where this run's movie files go (see RunFolder)
    std::string SettingsFile; // ExeDir + "Settings.ini"
};

// The four paths. ExeDir is the running executable's directory, or
// installDir (made absolute) when the program was given one. DataDir is
// resolved as ResolveInstallPath does, so "DATA/" or "data/" serve as well;
// TempDir is the system temporary directory until the viewer makes its own.
// Throws zandrel::Error when installDir cannot be made absolute.
InstallationPaths SetupPaths(const std::optional<std::string>& installDir = std::nullopt);

// Turns a name written the Windows way inside an installation
// ("Database\Configure.mdb", "Data\", a container name from the catalogue)
// into a path under base. '\' and '/' both separate components; each
// component is matched case-insensitively against what is on disk (an exact
// match wins), and components that do not exist are kept as written.
// Throws zandrel::Error for absolute names (leading separator, drive letter)
// and for names whose ".." would leave base.
std::filesystem::path ResolveInstallPath(const std::filesystem::path& base, std::string_view name);

} // namespace zandrel
