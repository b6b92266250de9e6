/*
 * Translates column types to the lower-case names of the JSON export and back by a linear search
 * of one shared table, and joins warning texts into one clause.
 */
#include "jet/types.h"

#include <array>
#include <utility>

namespace jet {
namespace {

// Types and names are each distinct here, so typeName and typeFromName are inverses for every
// listed type.
constexpr std::array<std::pair<ColumnType, std::string_view>, 14> Names{{
    {ColumnType::Byte, "byte"},
    {ColumnType::Integer, "integer"},
    {ColumnType::Long, "long"},
    {ColumnType::Single, "single"},
    {ColumnType::Double, "double"},
    {ColumnType::Currency, "currency"},
    {ColumnType::Numeric, "numeric"},
    {ColumnType::DateTime, "datetime"},
    {ColumnType::Boolean, "boolean"},
    {ColumnType::Text, "text"},
    {ColumnType::Memo, "memo"},
    {ColumnType::Binary, "binary"},
    {ColumnType::Ole, "ole"},
    {ColumnType::Guid, "guid"},
}};

} // namespace

std::string_view typeName(ColumnType type)
{
    for (const auto& [t, name] : Names)
        if (t == type)
            return name;
    // Any value not in the table prints as "unknown".
    return "unknown";
}

std::string describeWarnings(const std::vector<IntegrityWarning>& warnings)
{
    std::string out;
    for (const IntegrityWarning& w : warnings)
        out += (out.empty() ? "" : "; ") + w.text;
    return out;
}

std::optional<ColumnType> typeFromName(std::string_view name)
{
    for (const auto& [t, n] : Names)
        if (n == name)
            return t;
    return std::nullopt;
}

} // namespace jet
