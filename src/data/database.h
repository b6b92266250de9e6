#pragma once
// The data module: the program's one catalogue connection and the one
// reusable query object that every catalogue query uses in turn.
#include <optional>
#include <string>

#include "data/catalog_connection.h"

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
    // closed and every later query tries to open it again.
    void DataModuleCreate(const std::optional<std::string>& installDir = std::nullopt);

    CatalogConnection ADOConnection1;
    CatalogQuery ADOQuery1;
};

// The one instance, used by every catalogue query.
extern TdmeDatabase dmeDatabase;

// Where an installation keeps its catalogue, the Windows way.
inline constexpr const char* CatalogueDatabaseName = "Database\\Configure.mdb";

// Whether dir is a catalogue installation: its CatalogueDatabaseName, found
// whatever its letter case, is a regular file inside dir that can be opened
// for reading (the rules the catalogue is opened by: no link leading out of
// dir, no pipe or device). Reads nothing from the file.
bool HoldsCatalogue(const std::string& dir);

} // namespace zandrel
