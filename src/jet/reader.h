#pragma once
// Opens a Jet (.mdb) file, checks its database password and copies every
// user table into an in-memory SQLite database where queries then run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/types.h"

struct sqlite3;

namespace jet {

// One cell exactly as the file stores it.
struct Value {
    enum class Kind : std::uint8_t {
        Null,
        Integer, // Byte, Integer, Long; Boolean as 0/1
        Real,    // Double
        Decimal, // Single (shortest text), Currency, Numeric: text exact, real the nearest double
        Text,    // Text, Memo (UTF-8), Date/Time (ISO 8601), GUID (braced)
        Blob,    // Binary, OLE: the bytes, in text
    };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

// A Jet file opened, its header and page structure checked, its password
// verified and its catalogue read. Rows are read table by table on demand,
// so an export never holds more than one row.
class Reader {
public:
    // Same errors as Database::open.
    static std::unique_ptr<Reader> open(const std::filesystem::path& file, const std::string& password);
    // A file image already in memory; displayName stands for the file in messages.
    static std::unique_ptr<Reader> fromImage(std::vector<std::uint8_t> image, const std::string& displayName,
                                             const std::string& password);

    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // User tables in catalogue order.
    const std::vector<TableSchema>& tables() const noexcept;

    // Tables whose rows do not add up to the count their definition keeps
    // (rows lost, or only a stale count), and table definitions the
    // catalogue does not list; found when the file is opened. Empty for a
    // sound file.
    const std::vector<IntegrityWarning>& warnings() const noexcept;

    // Calls onRow for every row of tables()[table], in stored order. The
    // vector (one Value per column) is reused between calls. Throws
    // jet::Error when the table's pages are damaged.
    void readRows(std::size_t table, const std::function<void(const std::vector<Value>&)>& onRow);

private:
    Reader();
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Database {
public:
    // Throws jet::Error: "Could not find file '<path>'." for a missing file,
    // "Not a valid password." for a wrong password, and a message naming the
    // file and the fault for anything that is not a readable Jet file. A
    // pipe, device or socket is refused before it is opened for reading, and
    // the header is checked before the rest of the file is read: a file
    // larger than any Jet database (layout::MaxFileSize) is never read.
    // password is UTF-8 and compared case-sensitively with the stored one.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, const std::string& password);
    // Copies every table of an opened reader.
    static std::unique_ptr<Database> load(Reader& reader);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The SQLite copy: one table per Jet user table, same names, rows in the
    // order the file stores them (that order is the rowid).
    sqlite3* sqlite() const noexcept;

    // User tables in catalogue order, with their Jet column types.
    const std::vector<TableSchema>& tables() const noexcept;

    // The reader's warnings: the database opened, but may lack rows or tables.
    const std::vector<IntegrityWarning>& warnings() const noexcept;

private:
    Database();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether two table or column names are the same name to Jet (and to
// SQLite's NOCASE): letters compared without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

// The password stored in a file's header (empty when it has none); throws
// jet::Error when the file cannot be read or is no Jet file.
std::string storedPassword(const std::filesystem::path& file);

} // namespace jet
