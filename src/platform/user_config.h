#pragma once
// The user's own folder for what the viewer keeps per installation:
// installations may be read-only or shared by several users, so answers
// and preferences that cannot go into them go here.
#include <string>
#include <string_view>

namespace zandrel {

// $XDG_CONFIG_HOME/zandrel, or ~/.config/zandrel when XDG_CONFIG_HOME is
// unset or not absolute; no trailing '/'. Read from the environment at
// every call, so a test may point it elsewhere.
std::string UserConfigDir();

// The file that stands for the installation installDir in folder
// (UserConfigDir()/folder/NAME-HASH.ini): NAME is the installation folder's
// own name with anything but letters, digits, '.', '_' and '-' replaced by
// '_' (at most 48 bytes), HASH the first 16 hex digits of the SHA-256 of its
// absolute path as given, without a trailing '/'. The full path is written
// inside each such file as well (InstallationComment).
std::string UserInstallationFile(std::string_view folder, std::string_view installDir);

// "; Zandrel installation <absolute path>" and a line break: the first line
// of every file UserInstallationFile names, so that a person can tell which
// installation it belongs to.
std::string InstallationComment(std::string_view installDir);

// Creates dir and its missing parents, each new one readable by the user
// only. Throws zandrel::Error naming the folder that could not be made.
void CreatePrivateDirectories(const std::string& dir);

} // namespace zandrel
