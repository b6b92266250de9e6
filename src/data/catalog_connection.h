#pragma once
// The catalogue connection and the reusable query object that runs one
// statement at a time over it. The catalogue file is copied into an
// in-memory SQLite database when the connection opens; statements run there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace jet {
class Database;
}

namespace zandrel {

// How other programs may use the file while it is open. The catalogue is
// read once, without any lock, so readers and writers elsewhere are never
// turned away.
enum class ShareMode { DenyNone };

// What the connection opens.
struct ConnectionSettings {
    std::string installDir;                           // ExeDir
    std::string file = "Database\\Configure.mdb";     // as the installation names it
    std::string password;                             // DatabasePassword, unchanged
    ShareMode shareMode = ShareMode::DenyNone;
    bool loginPrompt = false;                         // never ask the user for a log-in

    // The file on disk, resolved under installDir ignoring letter case.
    std::filesystem::path dataSource() const;
};

class CatalogConnection {
public:
    CatalogConnection();
    ~CatalogConnection();
    CatalogConnection(const CatalogConnection&) = delete;
    CatalogConnection& operator=(const CatalogConnection&) = delete;

    // Closes the connection and remembers what the next open uses.
    void setSettings(ConnectionSettings settings);
    const std::optional<ConnectionSettings>& settings() const noexcept { return settings_; }

    bool connected() const noexcept { return database_ != nullptr; }
    // Reads the catalogue file; throws zandrel::Error with the engine's
    // message (missing file, wrong password, damaged file) and stays closed.
    // A file whose tables do not add up (rows or a table missing, or only a
    // stale row count) still opens, with one line on standard error naming
    // the tables; warnings() then lists them.
    void open();
    void close();

    // The open database; nullptr when closed.
    sqlite3* handle() const noexcept;
    // What the open catalogue file says it holds but its pages do not bear
    // out; empty when closed or sound.
    const std::vector<jet::IntegrityWarning>& warnings() const noexcept;

    // A compiled statement for sql, reused while the connection stays open,
    // since the class tree runs the same statement once per class.
    // Throws zandrel::Error with SQLite's message for a rejected statement.
    sqlite3_stmt* prepare(const std::string& sql);

    // Changes whenever the connection opens or closes: statements handed out
    // before belong to a database that is gone.
    std::uint64_t generation() const noexcept { return generation_; }

private:
    struct Prepared;
    std::uint64_t generation_ = 0;
    std::optional<ConnectionSettings> settings_;
    std::unique_ptr<jet::Database> database_;
    std::vector<std::unique_ptr<Prepared>> statements_;
};

// One statement at a time: close, set the SQL text and its parameters,
// open, then read the current row's fields by name until eof().
class CatalogQuery {
public:
    explicit CatalogQuery(CatalogConnection& connection);
    ~CatalogQuery();
    CatalogQuery(const CatalogQuery&) = delete;
    CatalogQuery& operator=(const CatalogQuery&) = delete;

    CatalogConnection& connection() const noexcept { return connection_; }

    // Ends the current result, if any.
    void close();
    bool active() const noexcept { return statement_ != nullptr; }

    // Replaces the whole statement and drops its parameter values.
    // Parameters are written ":Name" in the text.
    void setSql(std::string sql);
    const std::string& sql() const noexcept { return sql_; }
    void setParameter(std::string_view name, std::int32_t value);
    void setParameter(std::string_view name, std::string value);

    // Opens the connection first if it is closed, runs the statement and
    // moves to the first row. Throws zandrel::Error.
    void open();
    bool eof() const noexcept { return eof_; }
    void next();

    // A field of the current row as text (numbers in decimal, NULL as empty
    // text), not trimmed. Throws zandrel::Error for an unknown field.
    std::string fieldAsText(std::string_view name) const;
    // A field as a 32-bit integer: numbers as they are (reals rounded),
    // text read strictly as a decimal integer, NULL as 0.
    std::int32_t fieldAsInteger(std::string_view name) const;

private:
    int column(std::string_view name) const;
    void step();

    CatalogConnection& connection_;
    std::string sql_;
    std::vector<std::pair<std::string, std::variant<std::int32_t, std::string>>> parameters_;
    // Field names already looked up in the current result: the row loops
    // ask for the same few fields on every row.
    mutable std::vector<std::pair<std::string, int>> columns_;
    sqlite3_stmt* statement_ = nullptr; // owned by the connection's cache
    std::uint64_t generation_ = 0;      // the connection's, when statement_ was taken
    bool eof_ = true;
};

} // namespace zandrel
