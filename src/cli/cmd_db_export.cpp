// db-export: the user tables of a Jet file as JSON, values exactly as
// stored. Rows are streamed from the file one at a time, so even a large
// catalogue is exported in little memory. A file whose tables do not add up
// is exported as far as it reads, and the command then fails naming them.
#include <iostream>

#include "cli/cli.h"
#include "cli/json_writer.h"
#include "jet/reader.h"
#include "platform/error.h"

namespace {

std::string base64(std::string_view bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], Alphabet[(n >> 6) & 63], Alphabet[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += {Alphabet[n >> 18], Alphabet[(n >> 12) & 63], Alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

void writeValue(cli::JsonWriter& json, jet::ColumnType type, const jet::Value& v)
{
    using jet::ColumnType;
    using Kind = jet::Value::Kind;
    if (v.kind == Kind::Null) {
        json.null();
        return;
    }
    switch (type) {
    case ColumnType::Boolean:
        json.value(v.integer != 0);
        return;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
        json.value(v.integer);
        return;
    case ColumnType::Single:
        // The shortest text that reads back as the same single.
        if (v.kind == Kind::Decimal)
            json.raw(v.text);
        else
            json.value(v.real);
        return;
    case ColumnType::Double:
        json.value(v.real);
        return;
    case ColumnType::Binary:
    case ColumnType::Ole:
        json.value(base64(v.text));
        return;
    default: // currency, numeric (exact decimal text), datetime, text, memo, guid
        json.value(v.text);
        return;
    }
}

int run(const cli::Invocation& inv)
{
    std::vector<std::string> args = inv.args;
    const std::string password = cli::takeOption(args, "--password").value_or("");
    const std::optional<std::string> only = cli::takeOption(args, "--table");
    cli::rejectUnknownOptions(args);
    if (!args.empty() && args.front() == "--")
        args.erase(args.begin());
    if (args.size() != 1)
        throw cli::UsageError(args.empty() ? "FILE is missing" : "too many arguments");
    const std::string file = args.front();

    auto reader = jet::Reader::open(file, password);
    const auto& tables = reader->tables();
    std::vector<std::size_t> chosen;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (!only || jet::sameName(tables[t].name, *only))
            chosen.push_back(t);
    }
    if (only && chosen.empty())
        throw zandrel::Error("Table '" + *only + "' not found in '" + file + "'.");

    cli::JsonWriter json(std::cout);
    json.beginObject();
    json.key("tables");
    json.beginArray();
    for (const std::size_t t : chosen) {
        const jet::TableSchema& schema = tables[t];
        json.beginObject();
        json.key("name");
        json.value(schema.name);
        json.key("columns");
        json.beginArray();
        for (const jet::ColumnDef& c : schema.columns) {
            json.beginObject();
            json.key("name");
            json.value(c.name);
            json.key("type");
            json.value(jet::typeName(c.type));
            if (c.type == jet::ColumnType::Text && c.size != 255) {
                json.key("size");
                json.value(c.size);
            }
            json.endObject();
        }
        json.endArray();
        json.key("rows");
        json.beginArray();
        reader->readRows(t, [&](const std::vector<jet::Value>& row) {
            json.beginArray();
            for (std::size_t i = 0; i < row.size(); ++i)
                writeValue(json, schema.columns[i].type, row[i]);
            json.endArray();
        });
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    std::cout << '\n';
    std::cout.flush();
    if (!std::cout)
        throw zandrel::Error("Could not write the export.");

    // Warnings about the tables exported; without --table, every one (a
    // table the catalogue lost is missing from the export).
    std::vector<jet::IntegrityWarning> concerned;
    for (const jet::IntegrityWarning& w : reader->warnings()) {
        if (!only || jet::sameName(w.table, *only))
            concerned.push_back(w);
    }
    if (!concerned.empty())
        throw zandrel::Error(jet::withVisibleNul("'" + file + "' is damaged: ") + jet::describeWarnings(concerned) +
                             ".");
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "db-export",
    "db-export FILE [--password P] [--table NAME]",
    "Print the user tables of a Jet (.mdb) file as JSON",
    run,
});
