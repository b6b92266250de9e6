/*
 * Helpers for the media commands: they turn catalogue media rows and command-line words into
 * checked values, or into exceptions carrying a one-line reason. Row failures throw
 * zandrel::Error; command-line mistakes throw UsageError, and those helpers are the only ones here
 * that throw it.
 */
#include "cli/media_location.h"

#include "cli/cli.h"
#include "data/text_values.h"
#include "media/file_access.h"
#include "platform/error.h"

#include <set>

namespace cli {

namespace {

// StrToInt's exception becomes false here, so negative numbers such as "-5" can pass as positional
// arguments.
bool isInteger(const std::string& text)
{
    try {
        zandrel::StrToInt(text);
        return true;
    } catch (const zandrel::Error&) {
        return false;
    }
}

} // namespace

void openMediaLocation(const zandrel::MediaLocationRow& row, const zandrel::InstallationPaths& paths,
                       zandrel::media::MediaSource& source)
{
    // The optional numbers are empty when their text did not parse; the kept text goes into the
    // message.
    if (!row.BeginP)
        throw zandrel::Error("BeginP '" + row.BeginPText + "' is not a valid integer value");
    if (!row.EndP)
        throw zandrel::Error("EndP '" + row.EndPText + "' is not a valid integer value");
    const std::string path = zandrel::media::containerPath(paths.DataDir, row.SerialNo);
    // Only containers inside the installation: Data/ may hold links leading out of it.
    const zandrel::media::MediaStatus status
        = zandrel::media::MediaSource::open(path, *row.BeginP, *row.EndP, source, paths.ExeDir);
    if (!status.ok())
        throw zandrel::Error(status.message());
}

zandrel::media::FileSet catalogueContainers(const std::vector<zandrel::MediaLocationRow>& rows,
                                            const zandrel::InstallationPaths& paths)
{
    zandrel::media::FileSet containers;
    std::set<std::string> seen;
    for (const auto& row : rows) {
        // Many rows can share one serial number; each container path is added once.
        if (!seen.insert(row.SerialNo).second)
            continue;
        // A path refused by containerPath or FileSet::add is dropped, not allowed to fail the
        // whole list.
        try {
            containers.add(zandrel::media::containerPath(paths.DataDir, row.SerialNo));
        } catch (const zandrel::Error&) {
            // A name that is refused is never read, nor written.
        }
    }
    return containers;
}

std::int32_t parseRefNo(const std::string& text)
{
    try {
        return zandrel::StrToInt(text);
    } catch (const zandrel::Error&) {
        throw UsageError("REFNO '" + text + "' is not a valid integer value");
    }
}

std::vector<std::string> positionalArguments(std::vector<std::string> args)
{
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (std::string& a : args) {
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is positional (size > 1 is required), and "-12" passes as a number. After the
        // first "--" every word is positional, a second "--" or "-x" included.
        if (!optionsEnded && a.size() > 1 && a[0] == '-' && !isInteger(a))
            throw UsageError("unknown option " + a);
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace cli
