#pragma once
// The data module: one installation's paths and password, its catalogue
// connection and the one reusable query object that every catalogue query
// of a run uses in turn. Whoever runs the program owns the one instance.
#include <optional>
#include <string>

#include "data/catalog_connection.h"
#include "platform/paths.h"

namespace zandrel {

class TdmeDatabase {
public:
    TdmeDatabase();
    TdmeDatabase(const TdmeDatabase&) = delete;
    TdmeDatabase& operator=(const TdmeDatabase&) = delete;

    // Sets up the installation paths (installDir as for SetupPaths), reads
    // the database password from the installation settings and opens
    // ExeDir + "Database\Configure.mdb" with it. Throws zandrel::Error with
    // the engine's message when the open fails; the connection then stays
    // closed and every later query tries to open it again. The paths are
    // set once SetupPaths has worked, whatever fails after it.
    void DataModuleCreate(const std::optional<std::string>& installDir = std::nullopt);

    const InstallationPaths& paths() const noexcept { return Paths; }
    // "pss" followed by "mypi" from the installation settings; empty until
    // DataModuleCreate has read them.
    const std::string& databasePassword() const noexcept { return DatabasePassword; }

    // The query every catalogue routine runs on.
    CatalogQuery& query() noexcept { return ADOQuery1; }
    const CatalogConnection& connection() const noexcept { return ADOConnection1; }

private:
    InstallationPaths Paths;
    std::string DatabasePassword;
    CatalogConnection ADOConnection1;
    CatalogQuery ADOQuery1;
};

// Where an installation keeps its catalogue, the Windows way.
inline constexpr const char* CatalogueDatabaseName = "Database\\Configure.mdb";

// Whether dir is a catalogue installation: its CatalogueDatabaseName, found
// whatever its letter case, is a regular file inside dir that can be opened
// for reading (the rules the catalogue is opened by: no link leading out of
// dir, no pipe or device). Reads nothing from the file.
bool HoldsCatalogue(const std::string& dir);

} // namespace zandrel
