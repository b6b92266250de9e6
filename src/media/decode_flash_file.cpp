#include "media/decode_flash_file.h"

#include "media/file_access.h"
#include "media/media_item.h"

#include <unistd.h>
#include <utility>

namespace zandrel::media {

TDecodeFlashFile::TDecodeFlashFile(MediaLookup lookup, InstallationPaths paths)
    : lookup_(std::move(lookup))
    , paths_(std::move(paths))
{
}

void TDecodeFlashFile::LoadMedia(std::int32_t refNo)
{
    RefNo = refNo;
    for (std::string* path : {&MovieFile, &SpareFile1, &SpareFile2}) {
        if (!path->empty())
            ::unlink(path->c_str()); // a file still in use elsewhere simply stays
        path->clear();
    }

    std::string SerialNo;
    std::int32_t BeginP = 0;
    std::int32_t EndP = 0;
    bool found = false;
    try {
        found = lookup_ && lookup_(refNo, SerialNo, BeginP, EndP);
    } catch (...) {
        found = false;
    }
    if (!found)
        return;

    // A name that is absolute or leaves the data directory is never opened.
    std::string container;
    bool containerOk = true;
    try {
        container = containerPath(paths_.DataDir, SerialNo);
    } catch (...) {
        containerOk = false;
    }

    try {
        MovieFile = paths_.TempDir + MakeTempFileName(refNo, TempNames);
        SpareFile1 = paths_.TempDir + MakeTempFileName(refNo, TempNames);
        SpareFile2 = paths_.TempDir + MakeTempFileName(refNo, TempNames);
    } catch (...) {
        MovieFile.clear();
        return;
    }

    // Only from a container inside the installation: a link planted in Data
    // would otherwise show any file the user may read as a movie.
    bool extracted = false;
    try {
        extracted = containerOk && extractMediaItem(container, BeginP, EndP, MovieFile, paths_.ExeDir).ok();
    } catch (...) {
    }
    if (!extracted)
        MovieFile.clear();
}

} // namespace zandrel::media
