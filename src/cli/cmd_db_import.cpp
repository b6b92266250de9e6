// db-import: writes a Jet 4.0 file from JSON in the shape db-export prints,
// so that exporting the result gives the input back.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "cli/cli.h"
#include "jet/types.h"
#include "jet/writer.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

namespace {

// Messages may quote input text, so they pass through jet::withVisibleNul before being thrown.
[[noreturn]] void fail(const std::string& message)
{
    throw zandrel::Error(jet::withVisibleNul(message));
}

// The input with each byte that is not part of well-formed UTF-8 written
// as the JSON escape \uDCxx: the parser then reads it as an unpaired
// surrogate U+DC80..U+DCFF, and the cell holding it can be named (the parser
// alone gives only an offset).
std::string escapeBadUtf8(const std::string& in)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t len = 0;
        const unsigned char b = p[i];
        if (b < 0x80) {
            len = 1;
        } else {
            // need is the number of continuation bytes, and lo..hi narrows the second byte. This
            // refuses overlong forms (E0 80..9F, F0 80..8F), encoded surrogates (ED A0..BF) and
            // code points above U+10FFFF (F4 90..). For C0, C1, F5..FF and lone continuation
            // bytes, need stays 0.
            std::size_t need = 0;
            unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
            if (b >= 0xC2 && b <= 0xDF)
                need = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                need = 2, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
            else if (b >= 0xF0 && b <= 0xF4)
                need = 3, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
            // i + need < n requires every continuation byte to lie inside the input, so a sequence
            // cut off at the end is escaped byte by byte.
            bool ok = need > 0 && i + need < n && p[i + 1] >= lo && p[i + 1] <= hi;
            for (std::size_t k = 2; ok && k <= need; ++k)
                ok = (p[i + k] & 0xC0) == 0x80;
            len = ok ? need + 1 : 0;
        }
        if (len == 0) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            out += "\\uDC";
            out += Hex[b >> 4];
            out += Hex[b & 15];
            ++i;
        } else {
            out.append(in, i, len);
            i += len;
        }
    }
    return out;
}

// Text that is not valid Unicode.
class BadText : public zandrel::Error {
public:
    using zandrel::Error::Error;
};

// How to tell the input's own unpaired surrogates from bytes escaped by
// escapeBadUtf8.
struct Input {
    // Set when the document only parsed after escapeBadUtf8, so that U+DC80..U+DCFF found in its
    // text are read as escaped bytes.
    bool bytesEscaped = false;
};

// The UTF-8 of text that must be valid Unicode, where says which cell or
// name it is. Qt would turn an unpaired surrogate into "?" without a word.
std::string utf8Of(const Input& in, const QString& text, const std::string& where, const char* what)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A high surrogate followed by a low one is a valid pair, and both units are skipped.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!QChar::isSurrogate(u))
            continue;
        char detail[64];
        // Subtracting 0xDC00 gives back the escaped byte, so U+DCC0 is reported as byte 0xC0.
        // Without escaping, the same unit is reported as an unpaired surrogate, as the input wrote
        // it.
        if (in.bytesEscaped && u >= 0xDC80 && u <= 0xDCFF)
            std::snprintf(detail, sizeof detail, "is not valid UTF-8 (byte 0x%02X)", unsigned(u - 0xDC00));
        else
            std::snprintf(detail, sizeof detail, "holds the unpaired surrogate U+%04X", unsigned(u));
        throw BadText(jet::withVisibleNul(where + ": " + what + " " + detail + "."));
    }
    return text.toStdString();
}

std::string tableWhere(const std::string& table)
{
    return "Table '" + table + "'";
}

std::string describe(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool() ? "true" : "false";
    // 17 significant digits tell any two doubles apart, so a near-whole number is not shown
    // rounded to a whole one. Text is cut to its first 40 UTF-16 units.
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17).toStdString();
    case QJsonValue::String: return "the text \"" + v.toString().left(40).toStdString() + "\"";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    default: return "null";
    }
}

// "YYYY-MM-DDTHH:MM:SS" to days since 1899-12-30; before that day the
// fraction (the time of day) counts away from zero, as Jet stores it.
std::optional<jet::OleDate> parseDate(const QString& text)
{
    using namespace std::chrono;
    static const QString Pattern = QStringLiteral("dddd-dd-ddTdd:dd:dd");
    if (text.size() != Pattern.size())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The extra test limits each 'd' position to ASCII 0-9, because isDigit also accepts the
        // digits of other scripts, which all lie above '9'.
        if (Pattern[i] == u'd' ? !text[i].isDigit() || text[i].unicode() > u'9' : text[i] != Pattern[i])
            return std::nullopt;
    }
    const auto number = [&](int from, int len) { return text.mid(from, len).toInt(); };
    const year_month_day date{year{number(0, 4)}, month{unsigned(number(5, 2))}, day{unsigned(number(8, 2))}};
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // year_month_day::ok rejects a day past the month's end, such as February 30. The time fields
    // are bounded by hand, so an hour of 24 or a second of 60 is refused.
    if (!date.ok() || h > 23 || m > 59 || s > 59)
        return std::nullopt;
    // sys_days counts days from the Unix epoch, and adding 25569 moves the origin to 1899-12-30.
    // Example: the day after that origin at 12:00:00 gives 1 + 0.5 = 1.5, and the day before it at
    // 06:00:00 gives day -1 with fraction 0.25, stored as -1.25.
    const auto dayNumber = sys_days(date).time_since_epoch().count() + 25569;
    const double fraction = (h * 3600 + m * 60 + s) / 86400.0;
    return jet::OleDate{dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction};
}

jet::Cell toCell(const Input& in, const QJsonValue& v, jet::ColumnType type, const std::string& where)
{
    using jet::ColumnType;
    if (v.isNull())
        return std::monostate{};
    const auto wrong = [&](const char* wanted) {
        fail(where + ": expected " + wanted + " for a " + std::string(jet::typeName(type)) + " column, got " +
             describe(v) + ".");
    };
    switch (type) {
    case ColumnType::Long:
    case ColumnType::Integer: {
        const double d = v.toDouble();
        // Both integer types get the same check. The value must be whole and at most 2^53 in
        // magnitude, the range in which a double holds every whole number, so the int64_t cast is
        // exact.
        if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0)
            wrong("a whole number");
        return static_cast<std::int64_t>(d);
    }
    case ColumnType::Double:
        if (!v.isDouble())
            wrong("a number");
        return v.toDouble();
    case ColumnType::Boolean:
        if (!v.isBool())
            wrong("true or false");
        return v.toBool();
    case ColumnType::DateTime: {
        const auto date = v.isString() ? parseDate(v.toString()) : std::nullopt;
        if (!date)
            wrong("a date as YYYY-MM-DDTHH:MM:SS");
        return *date;
    }
    // Every other type that toColumn lets through, text and memo, expects a string that is valid
    // Unicode.
    default:
        if (!v.isString())
            wrong("text");
        return utf8Of(in, v.toString(), where, "the text");
    }
}

std::string nameOf(const Input& in, const QJsonValue& v, const std::string& where)
{
    if (!v.isString())
        fail(where + ": \"name\" must be a string.");
    return utf8Of(in, v.toString(), where, "the name");
}

jet::ColumnDef toColumn(const Input& in, const QJsonValue& v, const std::string& table, std::size_t index)
{
    // Until the name has been read, the column is named by its 1-based position, and after that by
    // its name.
    const std::string at = tableWhere(table) + ", column " + std::to_string(index + 1);
    if (!v.isObject())
        fail(at + ": expected an object with \"name\" and \"type\".");
    const QJsonObject o = v.toObject();
    jet::ColumnDef c;
    c.name = nameOf(in, o.value("name"), at);
    const std::string where = tableWhere(table) + ", column '" + c.name + "'";
    const QJsonValue type = o.value("type");
    const auto parsed = type.isString() ? jet::typeFromName(type.toString().toStdString()) : std::nullopt;
    if (!parsed)
        fail(where + ": unknown type " +
             (type.isString() ? std::string("'").append(type.toString().toStdString()).append("'") : describe(type)) +
             ".");
    c.type = *parsed;
    using jet::ColumnType;
    // Any other type that typeFromName accepts is refused here, with the list of writable types.
    if (c.type != ColumnType::Long && c.type != ColumnType::Integer && c.type != ColumnType::Double &&
        c.type != ColumnType::DateTime && c.type != ColumnType::Boolean && c.type != ColumnType::Text &&
        c.type != ColumnType::Memo)
        fail(where + ": columns of type '" + type.toString().toStdString() +
             "' cannot be written (only long, integer, double, datetime, boolean, text and memo).");
    if (o.contains("size")) {
        const QJsonValue size = o.value("size");
        if (c.type != jet::ColumnType::Text)
            fail(where + ": \"size\" applies only to text columns.");
        // size must be a JSON number with no fraction, from 1 to 255. db-export leaves it out for
        // 255, and when it is absent c.size keeps ColumnDef's default.
        if (!size.isDouble() || size.toDouble() != std::trunc(size.toDouble()) || size.toDouble() < 1 ||
            size.toDouble() > 255)
            fail(where + ": \"size\" must be a whole number from 1 to 255, not " + describe(size) + ".");
        c.size = size.toInt();
    }
    return c;
}

jet::TableData toTable(const Input& in, const QJsonValue& v, std::size_t index)
{
    const std::string at = "Table " + std::to_string(index + 1);
    if (!v.isObject())
        fail(at + ": expected an object with \"name\", \"columns\" and \"rows\".");
    const QJsonObject o = v.toObject();
    jet::TableData t;
    t.name = nameOf(in, o.value("name"), at);
    const std::string where = tableWhere(t.name);
    if (!o.value("columns").isArray())
        fail(where + ": \"columns\" must be an array.");
    const QJsonArray columns = o.value("columns").toArray();
    // All columns are read before any row, because converting a cell depends on its column's type.
    for (qsizetype i = 0; i < columns.size(); ++i)
        t.columns.push_back(toColumn(in, columns[i], t.name, std::size_t(i)));
    if (!o.value("rows").isArray())
        fail(where + ": \"rows\" must be an array.");
    const QJsonArray rows = o.value("rows").toArray();
    t.rows.reserve(std::size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const std::string rowWhere = where + ", row " + std::to_string(r + 1);
        if (!rows[r].isArray())
            fail(rowWhere + ": expected an array of values.");
        const QJsonArray values = rows[r].toArray();
        // The count is checked before any cell is converted, so the index into t.columns below
        // stays in range.
        if (std::size_t(values.size()) != t.columns.size())
            fail(rowWhere + ": " + std::to_string(values.size()) + " values for " + std::to_string(t.columns.size()) +
                 " columns.");
        std::vector<jet::Cell>& row = t.rows.emplace_back();
        row.reserve(t.columns.size());
        for (qsizetype c = 0; c < values.size(); ++c) {
            const jet::ColumnDef& col = t.columns[std::size_t(c)];
            row.push_back(toCell(in, values[c], col.type, rowWhere + ", column '" + col.name + "'"));
        }
    }
    return t;
}

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    const std::string password = cli::takeOption(args, "--password").value_or("");
    cli::rejectUnknownOptions(args);
    if (!args.empty() && args.front() == "--")
        args.erase(args.begin());
    if (args.size() != 2)
        throw cli::UsageError(args.size() < 2 ? "FILE.json and OUT.mdb are needed" : "too many arguments");
    const std::string& input = args[0];
    const std::string& output = args[1];

    int error = 0;
    const auto bytes = platform::readWholeFile(input, &error);
    if (!bytes)
        fail("Could not read '" + input + "': " + std::strerror(error) + ".");
    QJsonParseError parseError;
    // QByteArray::fromRawData does not copy, so bytes must stay alive while fromJson parses; it is
    // a local of run.
    QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())), &parseError);
    const auto notJson = [&] {
        fail("'" + input + "' is not valid JSON: " + parseError.errorString().toStdString() + " at offset " +
             std::to_string(parseError.offset) + ".");
    };
    Input in;
    // Only an IllegalUTF8String failure is retried, on a copy with its bad bytes escaped. Any
    // other syntax error is reported from the first parse.
    if (doc.isNull() && parseError.error == QJsonParseError::IllegalUTF8String) {
        QJsonParseError escapedError;
        doc = QJsonDocument::fromJson(QByteArray::fromStdString(escapeBadUtf8(*bytes)), &escapedError);
        in.bytesEscaped = true;
    }
    if (doc.isNull())
        notJson();
    std::vector<jet::TableData> data;
    // Every table is converted before writeDatabase is called, so an input error is thrown before
    // the output file is touched.
    try {
        if (!doc.isObject() || !doc.object().value("tables").isArray())
            fail("'" + input + "' holds no \"tables\" array.");
        const QJsonArray tables = doc.object().value("tables").toArray();
        data.reserve(std::size_t(tables.size()));
        for (qsizetype i = 0; i < tables.size(); ++i)
            data.push_back(toTable(in, tables[i], std::size_t(i)));
    } catch (const BadText&) {
        throw;
    } catch (const zandrel::Error&) {
        if (in.bytesEscaped) // the bad bytes are in a key, where they make other faults
            notJson();
        throw;
    }
    // Reaching this line with escaped bytes means that no converted value held them. The first
    // parse's error and offset are then reported, and no file is written.
    if (in.bytesEscaped) // somewhere nothing is read from
        notJson();
    jet::writeDatabase(output, data, password);
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "db-import",
    "db-import FILE.json OUT.mdb [--password P]",
    "Writes a Jet 4.0 database from JSON in the shape db-export prints",
    run,
});
