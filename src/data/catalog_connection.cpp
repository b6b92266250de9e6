/*
 * Loads the catalogue file through the jet reader into SQLite, adds lookup indexes and runs
 * named-parameter statements there. CatalogConnection owns the database and a small cache of
 * compiled statements keyed by exact SQL text. CatalogQuery borrows one cached statement, binds
 * parameters, steps rows and reads fields by case-insensitive name. Every open and close bumps a
 * generation counter; a query touches its statement again only if the generation it recorded still
 * matches. The query's call order is setSql, setParameter, open, then field reads and next() until
 * eof().
 */
#include "data/catalog_connection.h"

#include "data/text_values.h"
#include "jet/reader.h"
#include "platform/careful_file.h"
#include "platform/error.h"
#include "platform/paths.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace zandrel {

// Owns one compiled statement; finalizing a null statement does nothing, so an entry whose prepare
// failed is still destroyed without harm.
struct CatalogConnection::Prepared {
    std::string sql;
    sqlite3_stmt* statement = nullptr;
    ~Prepared() { sqlite3_finalize(statement); }
};

namespace {

// The catalogue's statements look rows up by these columns; without
// indexes every class of the tree would scan the entry tables.
constexpr const char* CatalogIndexes[] = {
    "CREATE INDEX IF NOT EXISTS zandrel_ClassRelation_Class ON ClassRelation (Class1, Class2, Class3, Class4)",
    "CREATE INDEX IF NOT EXISTS zandrel_ClassRelation_ID ON ClassRelation (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_ClassData1_ID ON ClassData1 (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_ClassData2_ID ON ClassData2 (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_ClassData3_ID ON ClassData3 (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_ClassData4_ID ON ClassData4 (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_EntityClassify_ClassR ON EntityClassify (ClassR, Entity)",
    "CREATE INDEX IF NOT EXISTS zandrel_EntityData_ID ON EntityData (ID)",
    "CREATE INDEX IF NOT EXISTS zandrel_EntityEnData_RefNo ON EntityEnData (RefNo)",
};

// A catalogue that lacks a table or column gets no index there; its
// statements then fail (or run slower) on their own terms.
void createIndexes(sqlite3* db)
{
    for (const char* sql : CatalogIndexes)
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// ASCII-only case-insensitive equality, with other bytes compared exactly. "refno" matches
// "RefNo", but "Ref" does not, because b still has characters left.
bool sameFieldName(std::string_view a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

// A real in its shortest usual form: whole numbers without a fraction.
std::string realText(double value)
{
    // 3.0 gives "3" and 2.5 gives "2.5". Whole values of 1e15 or more and non-finite values take
    // %.15g, so 1e20 gives "1e+20".
    char buffer[64];
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

} // namespace

std::filesystem::path ConnectionSettings::dataSource() const
{
    return ResolveInstallPath(installDir, file);
}

CatalogConnection::CatalogConnection() = default;
CatalogConnection::~CatalogConnection()
{
    close();
}

void CatalogConnection::setSettings(ConnectionSettings settings)
{
    // Closing first means the next open() reads with the new settings.
    close();
    settings_ = std::move(settings);
}

void CatalogConnection::open()
{
    // A second open while connected is a no-op.
    if (database_)
        return;
    if (!settings_)
        throw Error("The catalogue database has not been set up.");
    if (settings_->loginPrompt)
        throw Error("The catalogue database cannot ask for a log-in.");
    // Reading the whole file at once takes no lock on it (ShareMode::DenyNone).
    const std::filesystem::path file = settings_->dataSource();
    // Only the installation's own database, not one it links to elsewhere.
    // Anything else wrong with the file the reader names in its own words.
    platform::FileProblem problem;
    // The descriptor is only a check and is closed at once. Only the Outside refusal stops here;
    // other problems reach jet::Database::open, which reports them.
    const int fd = platform::openRegularFile(file.string(), settings_->installDir, &problem);
    if (fd >= 0)
        ::close(fd);
    else if (problem.kind == platform::FileProblem::Outside)
        throw Error("Refusing the catalogue \"" + file.string() + "\": " + problem.reason());
    std::unique_ptr<jet::Database> database = jet::Database::open(file, settings_->password);
    // Rows may be missing, or only a count be stale: the catalogue is shown
    // as far as it could be read, and the user told which tables to doubt.
    if (!database->warnings().empty())
        std::fprintf(stderr, "%s: '%s' may be damaged: %s.\n", program_invocation_short_name,
                     jet::withVisibleNul(file.string()).c_str(),
                     jet::describeWarnings(database->warnings()).c_str());
    createIndexes(database->sqlite());
    database_ = std::move(database);
    // The generation moves only after a successful open; a throw above leaves the connection
    // closed and the counter unchanged.
    ++generation_;
}

void CatalogConnection::close()
{
    // The cached statements belong to this database, so they are finalized before it is released.
    statements_.clear();
    database_.reset();
    ++generation_;
}

sqlite3* CatalogConnection::handle() const noexcept
{
    return database_ ? database_->sqlite() : nullptr;
}

const std::vector<jet::IntegrityWarning>& CatalogConnection::warnings() const noexcept
{
    // A static empty list lets a reference be returned while closed.
    static const std::vector<jet::IntegrityWarning> none;
    return database_ ? database_->warnings() : none;
}

sqlite3_stmt* CatalogConnection::prepare(const std::string& sql)
{
    if (!database_)
        throw Error(ErrorCode::DatabaseNotOpen, {}, "The catalogue database is not open.");
    // A linear search over at most 16 entries; the SQL text must match exactly.
    for (const auto& p : statements_) {
        if (p->sql == sql)
            return p->statement;
    }
    // Statements with a number written into them (a media lookup) differ
    // every time; keep only the recent ones.
    constexpr std::size_t MaxCached = 16;
    // The oldest entry is dropped first. A cache hit does not move its entry, so this is first-in,
    // first-out.
    if (statements_.size() >= MaxCached)
        statements_.erase(statements_.begin());
    auto prepared = std::make_unique<Prepared>();
    prepared->sql = sql;
    // If preparing fails, the unique_ptr finalizes the unfinished entry while the exception
    // unwinds, and it never enters the cache.
    if (sqlite3_prepare_v2(handle(), sql.c_str(), static_cast<int>(sql.size()), &prepared->statement, nullptr) !=
        SQLITE_OK)
        throw Error(ErrorCode::QueryFailed, {sqlite3_errmsg(handle())}, sqlite3_errmsg(handle()));
    statements_.push_back(std::move(prepared));
    return statements_.back()->statement;
}

CatalogQuery::CatalogQuery(CatalogConnection& connection) : connection_(connection) {}

CatalogQuery::~CatalogQuery()
{
    close();
}

void CatalogQuery::close()
{
    // After the connection closes or reopens, the cached statement has been finalized and must not
    // be touched. Otherwise it is reset and unbound, so the next query with the same SQL finds it
    // clean.
    if (statement_ && generation_ == connection_.generation()) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    statement_ = nullptr;
    columns_.clear();
    eof_ = true;
}

void CatalogQuery::setSql(std::string sql)
{
    close();
    sql_ = std::move(sql);
    // Parameters belong to the old text. setParameter only appends, so a repeated name binds again
    // later and its last value wins.
    parameters_.clear();
}

void CatalogQuery::setParameter(std::string_view name, std::int32_t value)
{
    parameters_.emplace_back(std::string(name), value);
}

void CatalogQuery::setParameter(std::string_view name, std::string value)
{
    parameters_.emplace_back(std::string(name), std::move(value));
}

void CatalogQuery::open()
{
    close();
    connection_.open();
    sqlite3_stmt* statement = connection_.prepare(sql_);
    for (const auto& [name, value] : parameters_) {
        // Names are given without the colon. Index 0 means the SQL has no such parameter, and
        // bindings already made are cleared so the shared statement is not left half-bound.
        const int slot = sqlite3_bind_parameter_index(statement, (":" + name).c_str());
        if (slot == 0) {
            sqlite3_clear_bindings(statement);
            throw Error("Parameter '" + name + "' not found.");
        }
        if (const auto* number = std::get_if<std::int32_t>(&value))
            sqlite3_bind_int(statement, slot, *number);
        else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on
            // parameters_ staying unchanged.
            sqlite3_bind_text64(statement, slot, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    statement_ = statement;
    generation_ = connection_.generation();
    eof_ = false;
    // Stepping at once makes eof() true straight after open() for an empty result.
    step();
}

void CatalogQuery::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return;
    eof_ = true;
    if (rc != SQLITE_DONE) {
        // The message is read before close(), whose reset could replace it.
        const std::string message = sqlite3_errmsg(connection_.handle());
        close();
        throw Error(ErrorCode::QueryFailed, {message}, message);
    }
}

void CatalogQuery::next()
{
    // next() after the end does nothing.
    if (!eof_)
        step();
}

int CatalogQuery::column(std::string_view name) const
{
    if (!statement_ || eof_)
        throw Error("The query has no current row.");
    // The cache matches names exactly as asked, and close() clears it, so column indexes never
    // carry over to another result.
    for (const auto& [known, index] : columns_) {
        if (known == name)
            return index;
    }
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
        if (sameFieldName(name, sqlite3_column_name(statement_, i))) {
            columns_.emplace_back(std::string(name), i);
            return i;
        }
    }
    throw Error("Field '" + std::string(name) + "' not found.");
}

std::string CatalogQuery::fieldAsText(std::string_view name) const
{
    const int i = column(name);
    switch (sqlite3_column_type(statement_, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(statement_, i));
    case SQLITE_FLOAT:
        return realText(sqlite3_column_double(statement_, i));
    default: {
        // Text and blobs are both read as bytes with their length, so embedded NULs survive. A
        // null pointer for a zero-length value gives empty text.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, i));
        return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, i)));
    }
    }
}

std::int32_t CatalogQuery::fieldAsInteger(std::string_view name) const
{
    const int i = column(name);
    switch (sqlite3_column_type(statement_, i)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(statement_, i);
        if (value < INT32_MIN || value > INT32_MAX)
            throw Error(ErrorCode::NotAnInteger, {std::to_string(value)},
                        "'" + std::to_string(value) + "' is not a valid integer value");
        return static_cast<std::int32_t>(value);
    }
    case SQLITE_FLOAT: {
        // std::round rounds halves away from zero, so 2.5 gives 3 and 1e10 throws. NaN fails the
        // negated test and throws too; the message shows the unrounded value.
        const double value = std::round(sqlite3_column_double(statement_, i));
        if (!(value >= INT32_MIN && value <= INT32_MAX)) {
            const std::string text = realText(sqlite3_column_double(statement_, i));
            throw Error(ErrorCode::NotAnInteger, {text}, "'" + text + "' is not a valid integer value");
        }
        return static_cast<std::int32_t>(value);
    }
    default:
        // Text is trimmed first, so " 42 " gives 42. Any other text is read by StrToInt.
        return StrToInt(TrimText(fieldAsText(name)));
    }
}

} // namespace zandrel
