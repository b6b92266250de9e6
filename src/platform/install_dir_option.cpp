/*
 * Matches one argument against the --install-dir option and stores its directory in installDir.
 * The directory comes from the next argument, with i advanced onto it, or from the text after '='.
 */
#include "platform/install_dir_option.h"

#include "platform/error.h"

#include <string_view>

namespace zandrel {

bool TakeInstallDirOption(const std::vector<std::string>& args, std::size_t& i,
                          std::optional<std::string>& installDir)
{
    static constexpr std::string_view Name = "--install-dir";
    const std::string& arg = args[i];
    std::string dir;
    if (arg == Name) {
        // A bare option as the last argument leaves dir empty, so the throw below reports it.
        if (i + 1 < args.size())
            dir = args[++i];
    } else if (arg.size() > Name.size() && arg.compare(0, Name.size(), Name) == 0 && arg[Name.size()] == '=') {
        dir = arg.substr(Name.size() + 1);
    } else {
        return false;
    }
    // An empty name would silently mean the current directory.
    if (dir.empty())
        throw Error("--install-dir needs a directory");
    installDir = std::move(dir);
    return true;
}

} // namespace zandrel
