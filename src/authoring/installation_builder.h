#pragma once
// Turns a publisher's movies and classification into an installation the
// viewer opens: Database/Configure.mdb, the containers in Data/ and
// Settings.ini.def holding the database password.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace authoring {

struct ClassItem {
    int32_t id = 0;
    std::string caption;
};

// One classification path: a class per level down to where it ends, -1 below.
struct ClassPath {
    int32_t id = 0;
    std::array<int32_t, 4> classes{-1, -1, -1, -1};
};

struct CatalogueItem {
    int32_t id = 0;
    std::string caption;
    std::string keywords;
    int32_t refNo = 0;
    std::vector<int32_t> paths;  // ClassPath ids it is filed under
    std::filesystem::path movie; // the Flash file
};

struct Manifest {
    std::string password;
    std::array<std::vector<ClassItem>, 4> classes; // ClassData1 .. ClassData4
    std::vector<ClassPath> paths;
    std::vector<CatalogueItem> entries;
    int64_t containerSizeLimit = 32 * 1024 * 1024; // bytes per container file
    // Shipped as Data/Playsound.exe; empty: none. The viewer plays its own
    // music and runs this only when the user allows it.
    std::filesystem::path musicProgram;
};

// Column sizes (characters) of the text columns the installation has.
inline constexpr int kClassCaptionSize = 50;
inline constexpr int kEntryCaptionSize = 100;
inline constexpr int kRefNoTextSize = 20;
inline constexpr int kSerialNoSize = 50;
inline constexpr int kPasswordSize = 20;

// Reads a manifest (JSON, described in the README); movie paths are taken
// relative to the manifest's folder. Throws zandrel::Error naming the entry
// and field that is missing or of the wrong kind.
Manifest readManifest(const std::filesystem::path& file);

// Checks the manifest (unique ids and RefNos, known classes and paths, text
// that fits its column, movie files that are Flash files) and throws
// zandrel::Error naming the entry and field of the first problem.
void validateManifest(const Manifest& manifest);

// Validates, then writes the installation into a new folder beside outDir
// and renames it to outDir at the end, so a failure leaves nothing behind.
// outDir must not exist, or be an empty folder.
void packInstallation(const Manifest& manifest, const std::filesystem::path& outDir);

// Throws zandrel::Error unless outDir is missing or an empty folder.
void checkOutputFolder(const std::filesystem::path& outDir);

// "pss" and "mypi" of Settings.ini.def for a password: its first half and
// the rest, split between characters.
std::pair<std::string, std::string> splitPassword(const std::string& password);

} // namespace authoring
