#pragma once
// The folder of one run of the viewer, where it puts the movies it
// extracts. The temporary directory is shared by every user of the machine
// and the movie names repeat from run to run, so each run works in a folder
// of its own inside a parent only its user can enter.
#include <string>

namespace zandrel {

class RunFolder {
public:
    RunFolder() = default;
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // Removes the folder with everything in it.
    ~RunFolder();

    // Makes a new folder (mkdtemp) in the user's parent: runtimeDir +
    // "/zandrel" when runtimeDir is not empty, else tempDir + "/zandrel-UID".
    // A missing parent is created; an existing one must be a folder of the
    // user's with mode 0700, not a link. Folders that earlier runs left
    // there, whose lock no process holds any more, are removed first. When
    // the parent cannot be used, the folder is made directly in tempDir
    // ("zandrel-run-XXXXXX") and one line on standard error says why. The
    // folder stays locked while this object lives. Throws zandrel::Error
    // when no folder can be made at all.
    static RunFolder create(const std::string& tempDir, const std::string& runtimeDir);

    // The folder, ending with '/'; empty when there is none.
    const std::string& path() const { return path_; }

    // Removes the folder with everything in it now.
    void remove() noexcept;

    // Removes everything in the folder; the folder stays, still locked.
    void clear() noexcept;

private:
    std::string path_;
    int lock_ = -1; // open on the folder, holding its lock
};

} // namespace zandrel
