#pragma once
// Column types and cell values shared by the Jet reader and writer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace jet {

// For messages that are not errors (warnings): see zandrel::withVisibleNul.
using zandrel::withVisibleNul;

// Failures opening, reading or writing a Jet file; the message names the file.
class Error : public zandrel::Error {
public:
    using zandrel::Error::Error;
};

// Something a file says it holds that its pages do not bear out: rows
// missing from a table or a table missing from the catalogue. The file
// opened, and what could be read was read.
struct IntegrityWarning {
    std::string table; // the table concerned; empty when no name for it is left
    std::string text;  // e.g. "table 'Entities' holds 59 rows, but its definition counts 61"
};

// The warnings as one clause: their texts joined by "; ".
std::string describeWarnings(const std::vector<IntegrityWarning>& warnings);

// Jet 4.0 column types, by their on-disk type codes.
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// "byte", "integer", "long", ... as used in the JSON export.
std::string_view typeName(ColumnType type);
std::optional<ColumnType> typeFromName(std::string_view name);

// A Date/Time value: days since 1899-12-30, the fraction being the time of day.
struct OleDate {
    double days = 0;
    bool operator==(const OleDate&) const = default;
};

// One cell for the writer. monostate is NULL; text is UTF-8.
using Cell = std::variant<std::monostate, std::int64_t, double, bool, std::string, OleDate>;

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::Text;
    int size = 255; // characters, for Text columns
};

struct TableSchema {
    std::string name;
    std::vector<ColumnDef> columns;
};

struct TableData {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::vector<Cell>> rows;
};

} // namespace jet
