// The in-memory SQLite copy of a Jet file, where the catalogue's SQL runs.
#include <sqlite3.h>

#include "jet/reader.h"

namespace jet {
namespace {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    out.push_back('"');
    return out;
}

// Jet compares text without regard to case, and so do the catalogue's queries.
const char* declaredType(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Boolean:
        return "INTEGER";
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::Numeric:
    case ColumnType::Currency:
        return "REAL";
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Guid:
        return "TEXT COLLATE NOCASE";
    case ColumnType::DateTime:
        return "TEXT";
    case ColumnType::Binary:
    case ColumnType::Ole:
        return "BLOB";
    }
    return "BLOB";
}

} // namespace

struct Database::Impl {
    std::unique_ptr<sqlite3, SqliteCloser> db;
    std::vector<TableSchema> tables;
    std::vector<IntegrityWarning> warnings;
};

Database::Database() : d(std::make_unique<Impl>()) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::open(const std::filesystem::path& file, const std::string& password)
{
    return load(*Reader::open(file, password));
}

std::unique_ptr<Database> Database::load(Reader& reader)
{
    std::unique_ptr<Database> database(new Database);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    database->d->db.reset(raw);
    if (rc != SQLITE_OK)
        throw Error("Could not create the in-memory database.");
    sqlite3* db = raw;
    auto fail = [&](const std::string& what) {
        throw Error(zandrel::ErrorCode::DatabaseEngine, {sqlite3_errmsg(db)}, what + ": " + sqlite3_errmsg(db) + ".");
    };
    auto exec = [&](const std::string& sql, const std::string& what) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(what);
    };
    exec("BEGIN", "Could not start copying the database");
    for (std::size_t t = 0; t < reader.tables().size(); ++t) {
        const TableSchema& schema = reader.tables()[t];
        const std::string table = quoted(schema.name);
        std::string create = "CREATE TABLE " + table + " (";
        std::string insert = "INSERT INTO " + table + " VALUES (";
        for (std::size_t c = 0; c < schema.columns.size(); ++c) {
            create += (c ? ", " : "") + quoted(schema.columns[c].name) + " " + declaredType(schema.columns[c].type);
            insert += c ? ", ?" : "?";
        }
        exec(create + ")", "Could not create table '" + schema.name + "'");
        sqlite3_stmt* rawStatement = nullptr;
        if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &rawStatement, nullptr) != SQLITE_OK)
            fail("Could not copy table '" + schema.name + "'");
        Statement statement(rawStatement);
        sqlite3_stmt* s = rawStatement;
        reader.readRows(t, [&](const std::vector<Value>& row) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const Value& v = row[i];
                const int slot = static_cast<int>(i + 1);
                switch (v.kind) {
                case Value::Kind::Null: sqlite3_bind_null(s, slot); break;
                case Value::Kind::Integer: sqlite3_bind_int64(s, slot, v.integer); break;
                case Value::Kind::Real:
                case Value::Kind::Decimal: sqlite3_bind_double(s, slot, v.real); break;
                case Value::Kind::Text:
                    sqlite3_bind_text64(s, slot, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                case Value::Kind::Blob:
                    sqlite3_bind_blob64(s, slot, v.text.data(), v.text.size(), SQLITE_STATIC);
                    break;
                }
            }
            if (sqlite3_step(s) != SQLITE_DONE)
                fail("Could not copy table '" + schema.name + "'");
            sqlite3_reset(s);
        });
    }
    exec("COMMIT", "Could not finish copying the database");
    database->d->tables = reader.tables();
    database->d->warnings = reader.warnings();
    return database;
}

sqlite3* Database::sqlite() const noexcept
{
    return d->db.get();
}

const std::vector<TableSchema>& Database::tables() const noexcept
{
    return d->tables;
}

const std::vector<IntegrityWarning>& Database::warnings() const noexcept
{
    return d->warnings;
}

} // namespace jet
