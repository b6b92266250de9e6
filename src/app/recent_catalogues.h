#pragma once
// The catalogues the user opened last, kept per user (not in any
// installation) for the option menu's recent list and for starting without
// a catalogue beside the program.
#include <string>
#include <vector>

namespace zandrel::app {

class RecentCatalogues {
public:
    static constexpr std::size_t Limit = 5;

    // UserConfigDir()/recent.ini.
    static std::string file();

    // The folders, newest first, each absolute without a trailing '/'; a
    // missing or unreadable file gives none.
    static std::vector<std::string> load();

    // Puts dir first and writes the list: an older entry of the same folder
    // goes, and so does whatever is beyond Limit. Throws zandrel::Error
    // naming the file when it cannot be written.
    static void add(const std::string& dir);

    // Takes dir out of the list and writes it.
    static void remove(const std::string& dir);

    // dir as the list keeps it: absolute, "." and ".." and a trailing '/'
    // taken out (links are not resolved).
    static std::string normalised(const std::string& dir);

private:
    static void save(const std::vector<std::string>& dirs);
};

} // namespace zandrel::app
