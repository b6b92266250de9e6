#pragma once
// Turns a reference number into a playable temporary movie file.
#include <cstdint>
#include <functional>
#include <string>

#include "media/temp_name.h"
#include "platform/paths.h"

namespace zandrel::media {

// Where an item lies: true when the catalogue could be asked; SerialNo,
// BeginP and EndP are written only when a row exists. The data module's
// LookupMediaLocation has this shape.
using MediaLookup = std::function<bool(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP,
                                       std::int32_t& EndP)>;

// Owns the temporary files its three paths name: the next LoadMedia deletes
// them. Destruction deletes nothing, so the last movie outlives the object.
// Containers are read from paths.DataDir (only those inside paths.ExeDir),
// movies written into paths.TempDir.
class TDecodeFlashFile {
public:
    TDecodeFlashFile(MediaLookup lookup, InstallationPaths paths);

    // Afterwards MovieFile is a file written just now with the item's plain
    // bytes, or empty. Never throws and never reports anything.
    void LoadMedia(std::int32_t RefNo);

    std::int32_t RefNo = 0;
    std::string MovieFile;
    std::string SpareFile1; // drawn, never written
    std::string SpareFile2; // drawn, never written
    // The run's generator of temporary names, 0 at start.
    RandomState TempNames;

private:
    MediaLookup lookup_;
    InstallationPaths paths_;
};

} // namespace zandrel::media
