#pragma once
// Shared by the extract, export and verify commands: catalogue media rows
// turned into open media items, with one-line reasons when that fails.
#include <cstdint>
#include <string>
#include <vector>

#include "data/media_index.h"
#include "media/media_item.h"
#include "platform/paths.h"

namespace cli {

// Opens the item a media row points at, from a container of paths.DataDir
// inside the installation only. Throws zandrel::Error saying what is wrong
// (unreadable numbers, a refused container name, a missing container or one
// leading out of the installation, a range beyond it, ...).
void openMediaLocation(const zandrel::MediaLocationRow& row, const zandrel::InstallationPaths& paths,
                       zandrel::media::MediaSource& source);

// The containers the rows point into, never to be written over.
zandrel::media::FileSet catalogueContainers(const std::vector<zandrel::MediaLocationRow>& rows,
                                            const zandrel::InstallationPaths& paths);

// A reference number given on the command line; throws UsageError.
std::int32_t parseRefNo(const std::string& text);

// The arguments with "--" removed; throws UsageError for any other
// argument that starts with "-" and is not a number.
std::vector<std::string> positionalArguments(std::vector<std::string> args);

} // namespace cli
