#pragma once
// Opens a Jet (.mdb) file, checks its database password and copies every
// user table into an in-memory SQLite database where queries then run.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jet/types.h"

struct sqlite3;

namespace jet {

class Database {
public:
    // Throws jet::Error: "Could not find file '<path>'." for a missing file,
    // "Not a valid password." for a wrong password, and a message naming the
    // file and the fault for anything that is not a readable Jet file.
    // password is UTF-8 and compared case-sensitively with the stored one.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, const std::string& password);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The SQLite copy: one table per Jet user table, same names, rows in the
    // order the file stores them (that order is the rowid).
    sqlite3* sqlite() const noexcept;

    // User tables in catalogue order, with their Jet column types.
    const std::vector<TableSchema>& tables() const noexcept;

private:
    Database();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The password stored in a file's header (empty when it has none); throws
// jet::Error when the file cannot be read or is no Jet file.
std::string storedPassword(const std::filesystem::path& file);

} // namespace jet
