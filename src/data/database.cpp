/*
 * Opens an installation's catalogue connection, and tells whether a directory holds a catalogue by
 * opening the file under the careful-open rules and closing it unread.
 */
#include "data/database.h"

#include "data/settings.h"
#include "platform/careful_file.h"
#include "platform/error.h"
#include "platform/paths.h"

#include <unistd.h>

namespace zandrel {

TdmeDatabase::TdmeDatabase() : ADOQuery1(ADOConnection1) {}

void TdmeDatabase::DataModuleCreate(const std::optional<std::string>& installDir)
{
    Paths = SetupPaths(installDir);
    DatabasePassword.clear();
    DatabasePassword = LoadDatabaseSettings(Paths);
    // Both are closed first so that a repeat call reopens with the new settings; the query goes
    // before the connection it runs on.
    ADOQuery1.close();
    ADOConnection1.close();
    ConnectionSettings settings;
    settings.installDir = Paths.ExeDir;
    settings.file = CatalogueDatabaseName;
    settings.password = DatabasePassword;
    settings.shareMode = ShareMode::DenyNone;
    settings.loginPrompt = false;
    ADOConnection1.setSettings(std::move(settings));
    ADOConnection1.open();
}

bool HoldsCatalogue(const std::string& dir)
{
    if (dir.empty())
        return false;
    try {
        const std::string database = ResolveInstallPath(dir, CatalogueDatabaseName).string();
        platform::FileProblem problem;
        const int fd = platform::openRegularFile(database, dir, &problem);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace zandrel
