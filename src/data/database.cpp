#include "data/database.h"

#include "data/settings.h"

namespace zandrel {

TdmeDatabase::TdmeDatabase() : ADOQuery1(ADOConnection1) {}

void TdmeDatabase::DataModuleCreate(const std::optional<std::string>& installDir)
{
    Paths = SetupPaths(installDir);
    DatabasePassword.clear();
    DatabasePassword = LoadDatabaseSettings(Paths);
    ADOQuery1.close();
    ADOConnection1.close();
    ConnectionSettings settings;
    settings.installDir = Paths.ExeDir;
    settings.file = "Database\\Configure.mdb";
    settings.password = DatabasePassword;
    settings.shareMode = ShareMode::DenyNone;
    settings.loginPrompt = false;
    ADOConnection1.setSettings(std::move(settings));
    ADOConnection1.open();
}

} // namespace zandrel
