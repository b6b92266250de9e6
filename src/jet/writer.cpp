/*
 * Builds a complete Jet 4 database in memory from TableData and passes the bytes to an atomic file
 * write. buildFile validates names and schemas, then lays out MSysObjects plus each user table. It
 * assigns page numbers in a fixed order: header, free-page map, MSysObjects' TDEF at page 2,
 * usage-map rows from page 3, user TDEFs, each table's data pages, each long-value column's LVAL
 * pages, and bitmap pages at the end. RowEncoder writes rows into per-table PageStreams whose
 * first page is not yet known and records a Patch for each pointer between streams. Once every
 * stream has a firstPage, the patches are applied.
 */
#include "jet/writer.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>

#include "jet/header.h"
#include "jet/layout.h"
#include "jet/utf16.h"
#include "jet/writer_pages.h"
#include "platform/atomic_file.h"

// Text and doubles are copied byte for byte, which matches the little-endian file format only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "the writer copies UTF-16 and doubles as they are");

namespace jet {
namespace {

using namespace jet::writer;

constexpr std::size_t MaxColumns = 255;
// Counted in UTF-16 units, as checkName measures it.
constexpr std::size_t MaxNameLength = 64;
constexpr std::size_t MaxTextSize = 255;
constexpr std::size_t MemoHeader = 12;
constexpr std::size_t MemoInlineLimit = 64; // larger memos go to LVAL pages, as Access and Jackcess do
// Each chained LVAL row gives its first 4 bytes to the pointer to the next row.
constexpr std::size_t LvalChunk = MaxRowSize - 4; // data per row of a multi-page memo
// Each UTF-16 unit takes two password bytes.
constexpr std::size_t MaxPasswordUnits = header::PasswordBytes / 2;
// Access's dates run from 100-01-01 (day -657434; before 1899-12-30 the time
// of day counts away from zero, down to -657434.99999) to 9999-12-31.
constexpr double MinDate = -657435.0;
// check() rejects days <= MinDate and days >= EndDate, so both bounds are exclusive.
constexpr double EndDate = 2958466.0;
// Written into the TDEF header and into each column entry.
constexpr std::uint32_t Magic = 1625;

std::string tableWhere(const std::string& table)
{
    return "Table '" + table + "'";
}

std::string cellWhere(const std::string& table, std::size_t row, const std::string& column)
{
    return tableWhere(table) + ", row " + std::to_string(row + 1) + ", column '" + column + "'";
}

// Every validation failure throws from here. buildFile finishes before anything is written to
// disk, so a failure leaves no partial file.
[[noreturn]] void fail(const std::string& message)
{
    throw Error(message);
}

// Text, Memo, Binary and Ole are variable-length; each other type, Boolean included, is fixed.
bool isFixed(ColumnType type)
{
    return type != ColumnType::Text && type != ColumnType::Memo && type != ColumnType::Binary &&
           type != ColumnType::Ole;
}

bool isLongValue(ColumnType type)
{
    return type == ColumnType::Memo || type == ColumnType::Ole;
}

// Bytes in the fixed area. Boolean takes none because its value is its null-mask bit.
std::uint16_t fixedLength(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    default: return 0; // Boolean lives in the null mask
    }
}

// The indexes follow the Cell variant: NULL, int64, double, bool, string, OleDate.
const char* cellKind(const Cell& cell)
{
    switch (cell.index()) {
    case 0: return "NULL";
    case 1: return "a whole number";
    case 2: return "a number";
    case 3: return "true or false";
    case 4: return "text";
    default: return "a date";
    }
}

// Text, Memo and any type not listed ask for text.
const char* wanted(ColumnType type)
{
    switch (type) {
    case ColumnType::Long:
    case ColumnType::Integer: return "a whole number";
    case ColumnType::Double: return "a number";
    case ColumnType::Boolean: return "true or false";
    case ColumnType::DateTime: return "a date";
    default: return "text";
    }
}

// Jet compares object names without regard to case.
QString foldedName(const std::string& name)
{
    // Names that differ only in case fold alike, so "Name" and "NAME" collide in the sets that
    // hold folded names.
    return QString::fromUtf8(name).toCaseFolded();
}

// The rules Access applies to table and column names.
void checkName(const std::string& what, const std::string& name)
{
    // Length is counted in UTF-16 units, so a character above U+FFFF uses two of the 64.
    const std::u16string units = utf8ToUtf16(name);
    if (units.empty())
        fail(what + ": the name is empty.");
    if (units.size() > MaxNameLength)
        fail(what + ": the name is longer than " + std::to_string(MaxNameLength) + " characters.");
    if (units.front() == u' ')
        fail(what + ": the name starts with a space.");
    for (char16_t c : units) {
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            fail(what + ": the name must not contain . ! ` [ ] or control characters.");
    }
    // utf8ToUtf16 turns malformed bytes into U+FFFD. When the UTF-8 holds no encoded U+FFFD, any
    // replacement in the result came from bad input.
    if (units.find(u'\uFFFD') != std::u16string::npos && name.find("\xEF\xBF\xBD") == std::string::npos)
        fail(what + ": the name is not valid UTF-8.");
}

// UTF-16 of UTF-8 text, refusing malformed input instead of silently storing U+FFFD.
bool toUtf16(const std::string& utf8, std::u16string& out)
{
    // Returns false when utf8ToUtf16 produced more U+FFFD than the input spells out literally. For
    // example, one encoded U+FFFD plus one stray 0xFF byte give two replacements against one
    // literal.
    out = utf8ToUtf16(utf8);
    if (out.find(u'\uFFFD') == std::u16string::npos)
        return true;
    const auto replaced = std::count(out.begin(), out.end(), u'\uFFFD');
    std::size_t literal = 0;
    for (std::size_t at = utf8.find("\xEF\xBF\xBD"); at != std::string::npos; at = utf8.find("\xEF\xBF\xBD", at + 3))
        ++literal;
    return static_cast<std::size_t>(replaced) == literal;
}

double oleNow()
{
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // Seconds since 1970, converted to days and shifted by the 25569 days from 1899-12-30. For
    // example, 129600 seconds after the epoch gives 25570.5.
    return 25569.0 + seconds / 86400.0;
}

struct Column {
    ColumnDef def;
    // The column's position in the table, written both as its column number and its row number in
    // the TDEF entry.
    std::uint16_t number = 0;
    bool fixed = true;
    // For fixed columns: the start within the fixed area, the sum of the lengths of the fixed
    // columns before it.
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;   // bytes in the TDEF
    std::uint16_t varIndex = 0; // for fixed columns: variable columns before it, as Access stores
    std::unique_ptr<PageStream> lval;          // memo/OLE: its long-value pages
    std::size_t ownedMapRow = 0, freeMapRow = 0; // offsets in the usage-map stream
    std::uint32_t ownedMap = 0, freeMap = 0;     // their page/row pointers
};

struct Table {
    std::string name;
    // Only MSysObjects is marked as system; its TDEF then gets the system table type.
    bool system = false;
    std::vector<Column> columns;
    // Bytes of all fixed columns together; varCount counts the variable columns.
    std::uint16_t fixedSize = 0;
    std::uint16_t varCount = 0;
    std::uint32_t tdefPage = 0;
    std::vector<std::uint8_t> tdef;
    std::unique_ptr<PageStream> data;
    // buildFile first sets this to the input row count so buildTdef sizes the TDEF, then resets it
    // before encoding because add() counts the rows.
    std::uint32_t rows = 0;
    std::size_t ownedMapRow = 0, freeMapRow = 0;
    std::uint32_t ownedMap = 0, freeMap = 0;
};

// A page/row pointer stored before the page it names had its place in the
// file: the pointer's target run still has to be added.
struct Patch {
    // The stream that holds the pointer, and the pointer's byte offset within that stream.
    const PageStream* in;
    std::size_t offset;
    // The stream the pointer names. The stored page part counts pages within that stream, and
    // target->firstPage << 8 is added to it.
    const PageStream* target;
};

// Assigns numbers, fixed offsets and variable indexes in column order. For Long, Text, Integer:
// Long gets offset 0 and varIndex 0; Text gets varIndex 0 and length 2 * size; Integer gets offset
// 4 and varIndex 1. fixedSize ends at 6 and varCount at 1.
void layoutColumns(Table& t, const std::vector<ColumnDef>& defs)
{
    std::uint16_t fixedOffset = 0, varIndex = 0;
    for (const auto& def : defs) {
        Column c;
        c.def = def;
        c.number = static_cast<std::uint16_t>(t.columns.size());
        c.fixed = isFixed(def.type);
        if (c.fixed) {
            c.fixedOffset = fixedOffset;
            c.length = fixedLength(def.type);
            c.varIndex = varIndex;
            fixedOffset += c.length;
        } else {
            c.varIndex = varIndex++;
            // Text reserves two bytes per character and Binary 510; Memo and Ole store 0.
            c.length = def.type == ColumnType::Text ? static_cast<std::uint16_t>(2 * def.size)
                       : def.type == ColumnType::Binary ? 510
                                                        : 0;
        }
        if (isLongValue(def.type))
            c.lval = std::make_unique<PageStream>(LvalOwner);
        t.columns.push_back(std::move(c));
    }
    t.fixedSize = fixedOffset;
    t.varCount = varIndex;
}

// Applied to user tables only; MSysObjects uses Binary and Ole columns that this check rejects.
void checkSchema(const TableData& table)
{
    const std::string where = tableWhere(table.name);
    checkName(where, table.name);
    if (table.columns.empty())
        fail(where + ": a table needs at least one column.");
    if (table.columns.size() > MaxColumns)
        fail(where + ": " + std::to_string(table.columns.size()) + " columns, more than the " +
             std::to_string(MaxColumns) + " a table can have.");
    std::set<QString> names;
    for (const auto& c : table.columns) {
        const std::string cw = where + ", column '" + c.name + "'";
        checkName(cw, c.name);
        if (!names.insert(foldedName(c.name)).second)
            fail(where + ": more than one column is named '" + c.name + "'.");
        switch (c.type) {
        case ColumnType::Long:
        case ColumnType::Integer:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Boolean:
        case ColumnType::Memo:
            break;
        case ColumnType::Text:
            if (c.size < 1 || c.size > static_cast<int>(MaxTextSize))
                fail(cw + ": a text column holds 1 to 255 characters, not " + std::to_string(c.size) + ".");
            break;
        default:
            fail(cw + ": columns of type '" + std::string(typeName(c.type)) +
                 "' cannot be written (only long, integer, double, datetime, boolean, text and memo).");
        }
    }
}

// Turns the rows of one table into data pages, and memos too long for their
// row into LVAL pages.
class RowEncoder {
public:
    // The per-variable-column buffers are sized once and reused for each row of the table.
    RowEncoder(Table& table, std::vector<Patch>& patches) : t_(table), patches_(patches)
    {
        texts_.resize(t_.varCount);
        present_.resize(t_.varCount);
        inlineMemo_.resize(t_.varCount);
        maskBytes_ = (t_.columns.size() + 7) / 8;
    }

    // Builds one row and reserves space for it in the table's data stream. Every cell is checked
    // first, which also fills texts_, so a bad value fails before any byte of the row is placed.
    void add(const std::vector<Cell>& cells, std::size_t rowIndex)
    {
        if (cells.size() != t_.columns.size())
            fail(tableWhere(t_.name) + ", row " + std::to_string(rowIndex + 1) + ": " + std::to_string(cells.size()) +
                 " values for " + std::to_string(t_.columns.size()) + " columns.");
        for (std::size_t i = 0; i < cells.size(); ++i)
            check(t_.columns[i], cells[i], rowIndex);

        // Memos stay in the row while small and while the row has room.
        std::size_t varBytes = 0;
        // Memos of up to MemoInlineLimit bytes start inline. Every present memo costs its 12-byte
        // header in the row either way, and only non-empty inline memos can be moved out.
        std::vector<std::size_t> movable;
        for (const auto& c : t_.columns) {
            if (c.fixed || !present_[c.varIndex])
                continue;
            const std::size_t bytes = 2 * texts_[c.varIndex].size();
            if (c.def.type == ColumnType::Memo) {
                inlineMemo_[c.varIndex] = bytes <= MemoInlineLimit;
                varBytes += MemoHeader + (inlineMemo_[c.varIndex] ? bytes : 0);
                if (inlineMemo_[c.varIndex] && bytes > 0)
                    movable.push_back(c.varIndex);
            } else {
                varBytes += bytes;
            }
        }
        // The fixed cost of a row: a 2-byte column count and the fixed area. With variable columns
        // it adds a 2-byte end offset, a 2-byte count and 2 bytes per offset, and then the null
        // mask.
        const std::size_t overhead = 2 + t_.fixedSize + (t_.varCount ? 4 + 2 * t_.varCount : 0) + maskBytes_;
        // The largest inline memos move out first, each saving its text bytes but not its header,
        // until the row fits.
        std::sort(movable.begin(), movable.end(),
                  [&](std::size_t a, std::size_t b) { return texts_[a].size() > texts_[b].size(); });
        for (std::size_t v : movable) {
            if (overhead + varBytes <= MaxRowSize)
                break;
            inlineMemo_[v] = false;
            varBytes -= 2 * texts_[v].size();
        }
        const std::size_t size = overhead + varBytes;
        // Reached when the row still does not fit after each inline memo has been moved out.
        if (size > MaxRowSize)
            fail(tableWhere(t_.name) + ", row " + std::to_string(rowIndex + 1) + ": the row needs " +
                 std::to_string(size) + " bytes, more than the " + std::to_string(MaxRowSize) + " a row can hold.");

        // Zero-filled, so null fixed columns, unused LVAL pointer bytes and unset mask bits stay
        // 0.
        row_.assign(size, 0);
        lvalPointers_.clear();
        // The count covers every column of the table.
        writeLe16(row_.data(), static_cast<std::uint32_t>(t_.columns.size()));
        std::uint8_t* mask = row_.data() + size - maskBytes_;
        std::vector<std::uint16_t>& offsets = offsets_;
        offsets.assign(t_.varCount + 1, 0);
        std::size_t cursor = 2 + t_.fixedSize;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Column& c = t_.columns[i];
            const Cell& cell = cells[i];
            // A mask bit marks a present value. For Boolean the bit holds the value itself, which
            // is set just below.
            bool bit = cell.index() != 0;
            if (c.fixed) {
                std::uint8_t* p = row_.data() + 2 + c.fixedOffset;
                switch (c.def.type) {
                case ColumnType::Long:
                    if (bit)
                        writeLe32(p, static_cast<std::uint32_t>(std::get<std::int64_t>(cell)));
                    break;
                case ColumnType::Integer:
                    if (bit)
                        writeLe16(p, static_cast<std::uint32_t>(std::get<std::int64_t>(cell)));
                    break;
                case ColumnType::Double:
                    if (bit)
                        putDouble(p, std::get<double>(cell));
                    break;
                case ColumnType::DateTime:
                    if (bit)
                        putDouble(p, std::get<OleDate>(cell).days);
                    break;
                case ColumnType::Boolean:
                    bit = std::get<bool>(cell);
                    break;
                default:
                    break;
                }
            } else {
                // The offset is recorded even for NULL, so a null variable column starts where the
                // next one does and reads as size 0.
                offsets[c.varIndex] = static_cast<std::uint16_t>(cursor);
                if (bit)
                    cursor = writeVar(c, cursor);
            }
            if (bit)
                mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        if (t_.varCount) {
            std::uint8_t* p = row_.data() + cursor;
            // The trailer is written forward: end offset, offsets from the last variable column to
            // the first, then the count, directly before the mask. Read backwards from the mask,
            // this gives the count, offset 0, 1, ..., and the end offset, which is the order
            // crack() reads.
            writeLe16(p, static_cast<std::uint32_t>(cursor)); // end of the variable data
            p += 2;
            for (std::size_t v = t_.varCount; v-- > 0; p += 2)
                writeLe16(p, offsets[v]);
            writeLe16(p, t_.varCount);
        }

        std::uint32_t page = 0;
        unsigned rowNumber = 0;
        // page and rowNumber count within the data stream; at is the row's byte offset in its
        // bytes().
        const std::size_t at = t_.data->reserve(size, page, rowNumber);
        std::copy(row_.begin(), row_.end(), t_.data->bytes().begin() + static_cast<std::ptrdiff_t>(at));
        // Each LVAL pointer written into this row gets its stream's first page added once page
        // numbers are known.
        for (const auto& [offset, target] : lvalPointers_)
            patches_.push_back({t_.data.get(), at + offset, target});
        ++t_.rows;
    }

private:
    // Validates one cell and, for text, converts it into texts_. A NULL variable column clears
    // present_, so text left over from an earlier row is not written.
    void check(const Column& c, const Cell& cell, std::size_t rowIndex)
    {
        const auto where = [&] { return cellWhere(t_.name, rowIndex, c.def.name); };
        const ColumnType type = c.def.type;
        if (cell.index() == 0) {
            if (type == ColumnType::Boolean)
                fail(where() + ": a boolean column cannot hold NULL.");
            if (!c.fixed)
                present_[c.varIndex] = false;
            return;
        }
        const bool ok = (std::holds_alternative<std::int64_t>(cell) &&
                         (type == ColumnType::Long || type == ColumnType::Integer)) ||
                        (std::holds_alternative<double>(cell) && type == ColumnType::Double) ||
                        (std::holds_alternative<bool>(cell) && type == ColumnType::Boolean) ||
                        (std::holds_alternative<OleDate>(cell) && type == ColumnType::DateTime) ||
                        (std::holds_alternative<std::string>(cell) &&
                         (type == ColumnType::Text || type == ColumnType::Memo));
        if (!ok)
            fail(where() + ": expected " + wanted(type) + " for a " + std::string(typeName(type)) + " column, got " +
                 cellKind(cell) + ".");
        switch (type) {
        case ColumnType::Long:
        case ColumnType::Integer: {
            const std::int64_t v = std::get<std::int64_t>(cell);
            // Long takes -2147483648 to 2147483647, Integer -32768 to 32767.
            const std::int64_t lo = type == ColumnType::Long ? INT32_MIN : INT16_MIN;
            const std::int64_t hi = type == ColumnType::Long ? INT32_MAX : INT16_MAX;
            if (v < lo || v > hi)
                fail(where() + ": " + std::to_string(v) + " is outside the range of a " + std::string(typeName(type)) +
                     " column (" + std::to_string(lo) + " to " + std::to_string(hi) + ").");
            break;
        }
        case ColumnType::Double:
            if (!std::isfinite(std::get<double>(cell)))
                fail(where() + ": the number is not finite.");
            break;
        case ColumnType::DateTime: {
            const double d = std::get<OleDate>(cell).days;
            if (!std::isfinite(d) || d <= MinDate || d >= EndDate)
                fail(where() + ": the date lies outside the years 100 to 9999.");
            break;
        }
        case ColumnType::Text:
        case ColumnType::Memo: {
            std::u16string& text = texts_[c.varIndex];
            if (!toUtf16(std::get<std::string>(cell), text))
                fail(where() + ": the text is not valid UTF-8.");
            // Counted in UTF-16 units, so a character above U+FFFF counts two toward the column
            // size.
            if (type == ColumnType::Text && text.size() > static_cast<std::size_t>(c.def.size))
                fail(where() + ": text of " + std::to_string(text.size()) +
                     " characters is longer than the column's size of " + std::to_string(c.def.size) + ".");
            present_[c.varIndex] = true;
            break;
        }
        default:
            break;
        }
    }

    // Writes one present variable value at cursor and returns the cursor after it.
    std::size_t writeVar(const Column& c, std::size_t cursor)
    {
        const std::u16string& text = texts_[c.varIndex];
        const std::size_t bytes = 2 * text.size();
        std::uint8_t* p = row_.data() + cursor;
        if (c.def.type == ColumnType::Memo) {
            if (inlineMemo_[c.varIndex]) {
                // Inline memo: the length with bit 31 set, then the text after the 12-byte header.
                // The pointer bytes in between stay zero.
                writeLe32(p, static_cast<std::uint32_t>(bytes) | 0x80000000u);
                std::memcpy(p + MemoHeader, text.data(), bytes);
                return cursor + MemoHeader + bytes;
            }
            // Bit 30 marks data that fills one LVAL row; a longer value is a chain and carries no
            // flag, as readLongValue expects.
            const std::uint32_t flags = bytes <= MaxRowSize ? 0x40000000u : 0;
            writeLe32(p, static_cast<std::uint32_t>(bytes) | flags);
            writeLe32(p + 4, storeLongValue(*c.lval, reinterpret_cast<const std::uint8_t*>(text.data()), bytes));
            // The pointer counts pages within the column's LVAL stream; cursor + 4 is its place in
            // the row, fixed up later.
            lvalPointers_.emplace_back(cursor + 4, c.lval.get());
            return cursor + MemoHeader;
        }
        std::memcpy(p, text.data(), bytes);
        return cursor + bytes;
    }

    // Stores a long value in LVAL rows: one row when it fits, otherwise a
    // chain whose rows start with the pointer to the next one. Returns the
    // pointer to the first row, relative to the start of lval.
    std::uint32_t storeLongValue(PageStream& lval, const std::uint8_t* data, std::size_t bytes)
    {
        std::uint32_t page = 0;
        unsigned row = 0;
        // Values up to MaxRowSize take one row with no pointer prefix.
        if (bytes <= MaxRowSize) {
            const std::size_t at = lval.reserve(bytes, page, row);
            std::memcpy(lval.bytes().data() + at, data, bytes);
            return pageRow(page, row);
        }
        std::uint32_t first = 0;
        std::size_t previous = 0;
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t n = std::min(LvalChunk, bytes - done);
            // Each chained row holds 4 pointer bytes plus up to LvalChunk data bytes.
            const std::size_t at = lval.reserve(4 + n, page, row);
            std::memcpy(lval.bytes().data() + at + 4, data + done, n);
            if (done == 0) {
                first = pageRow(page, row);
            } else {
                // The previous row's first 4 bytes now point to this row, and that pointer joins
                // the patch list. The last row's pointer stays zero, which ends the chain when it
                // is read.
                writeLe32(lval.bytes().data() + previous, pageRow(page, row));
                patches_.push_back({&lval, previous, &lval});
            }
            previous = at;
            done += n;
        }
        return first;
    }

    Table& t_;
    std::vector<Patch>& patches_;
    std::vector<std::u16string> texts_;
    std::vector<bool> present_;
    std::vector<bool> inlineMemo_;
    std::vector<std::uint16_t> offsets_;
    std::vector<std::pair<std::size_t, const PageStream*>> lvalPointers_;
    std::vector<std::uint8_t> row_;
    std::size_t maskBytes_ = 0;
};

// The table definition as one byte stream; placeTdef() splits it into pages.
std::vector<std::uint8_t> buildTdef(const Table& t)
{
    // Lays out the header with the counts and map pointers, then one entry per column, then each
    // name as a byte length plus UTF-16. Next come the column number and usage maps of each
    // long-value column, and a closing 0xFFFF. The total length is written back into the header
    // once it is known.
    constexpr layout::Format f = layout::Jet4;
    std::vector<std::uint8_t> d(f.colsStart, 0); // no indexes
    d[0] = layout::PageTableDefinition;
    d[1] = 0x01;
    writeLe32(&d[12], Magic);
    writeLe32(&d[f.tdefRowCountOffset], t.rows);
    d[24] = 0x01;
    d[f.tableTypeOffset] = t.system ? layout::SystemTable : layout::UserTable;
    const auto ncols = static_cast<std::uint16_t>(t.columns.size());
    writeLe16(&d[layout::TdefNextColumnOffset], ncols);
    writeLe16(&d[f.numVarColsOffset], t.varCount);
    writeLe16(&d[f.numColsOffset], ncols);
    writeLe32(&d[f.usageMapOffset], t.ownedMap);
    writeLe32(&d[f.freeMapOffset], t.freeMap);
    for (const auto& c : t.columns) {
        const std::size_t at = d.size();
        d.resize(at + f.colEntry, 0);
        std::uint8_t* p = &d[at];
        p[0] = static_cast<std::uint8_t>(c.def.type);
        writeLe32(p + 1, Magic);
        writeLe16(p + f.colNumOffset, c.number);
        writeLe16(p + f.varColOffset, c.varIndex);
        writeLe16(p + layout::ColumnRowNumberOffset, c.number);
        if (c.def.type == ColumnType::Text || c.def.type == ColumnType::Memo)
            writeLe16(p + layout::ColumnSortOrderOffset, 0x0409); // "General" sort order
        p[f.flagsOffset] = c.fixed ? 0x03 : 0x02;
        writeLe16(p + f.fixedOffsetOffset, c.fixedOffset);
        writeLe16(p + f.sizeOffset, c.length);
    }
    static_assert(f.nameLengthSize == 2);
    for (const auto& c : t.columns) {
        const std::u16string name = utf8ToUtf16(c.def.name);
        platform::appendLe16(d, static_cast<std::uint16_t>(2 * name.size()));
        const auto* b = reinterpret_cast<const std::uint8_t*>(name.data());
        d.insert(d.end(), b, b + 2 * name.size());
    }
    for (const auto& c : t.columns) {
        if (!c.lval)
            continue;
        platform::appendLe16(d, c.number);
        platform::appendLe32(d, c.ownedMap);
        platform::appendLe32(d, c.freeMap);
    }
    platform::appendLe16(d, 0xFFFF);
    writeLe32(&d[layout::TdefLengthOffset], static_cast<std::uint32_t>(d.size()));
    // The free space is counted for a single-page TDEF only; it is 0 when the TDEF spills over.
    writeLe16(&d[layout::DataPageFreeSpaceOffset],
              d.size() + 8 <= PageSize ? static_cast<std::uint16_t>(PageSize - d.size() - 8) : 0);
    return d;
}

// The first page holds PageSize bytes and each continuation page PageSize - 8, rounded up. With
// 4096-byte pages, 5000 bytes need 1 + (904 + 4087) / 4088 = 2 pages, and 8185 bytes need 3.
std::uint32_t tdefPageCount(std::size_t bytes)
{
    if (bytes <= PageSize)
        return 1;
    return 1 + static_cast<std::uint32_t>((bytes - PageSize + PageSize - 9) / (PageSize - 8));
}

// Copies a TDEF into its pages: the first page takes 4096 bytes of it, each
// continuation page an 8-byte header and the next 4088.
void placeTdef(const std::vector<std::uint8_t>& d, std::uint32_t firstPage, std::uint8_t* file)
{
    // Continuation pages get the TDEF page type and their own free space. Each page's next-page
    // pointer names the following page, and the last page's pointer is 0.
    const std::uint32_t pages = tdefPageCount(d.size());
    std::size_t done = 0;
    for (std::uint32_t i = 0; i < pages; ++i) {
        std::uint8_t* p = file + std::size_t(firstPage + i) * PageSize;
        const std::size_t head = i == 0 ? 0 : layout::ContinuationHeader;
        const std::size_t n = std::min(PageSize - head, d.size() - done);
        std::memcpy(p + head, d.data() + done, n);
        done += n;
        if (i > 0) {
            p[0] = layout::PageTableDefinition;
            p[1] = 0x01;
            writeLe16(p + layout::DataPageFreeSpaceOffset, static_cast<std::uint16_t>(PageSize - head - n));
        }
        writeLe32(p + layout::NextPageOffset, i + 1 < pages ? firstPage + i + 1 : 0);
    }
}

std::vector<ColumnDef> systemObjectColumns()
{
    // 17 columns, matching the 17 cells of systemObjectRow.
    return {{"Id", ColumnType::Long},          {"ParentId", ColumnType::Long},
            {"Name", ColumnType::Text, 255},   {"Type", ColumnType::Integer},
            {"DateCreate", ColumnType::DateTime}, {"DateUpdate", ColumnType::DateTime},
            {"Owner", ColumnType::Binary},     {"Flags", ColumnType::Long},
            {"Database", ColumnType::Memo},    {"Connect", ColumnType::Memo},
            {"ForeignName", ColumnType::Text, 255}, {"RmtInfoShort", ColumnType::Binary},
            {"RmtInfoLong", ColumnType::Ole},  {"Lv", ColumnType::Ole},
            {"LvProp", ColumnType::Ole},       {"LvModule", ColumnType::Ole},
            {"LvExtra", ColumnType::Ole}};
}

std::vector<Cell> systemObjectRow(std::int64_t id, std::int64_t parent, const std::string& name, std::int64_t type,
                                  double created, std::int64_t flags)
{
    // Cells that are not set stay NULL; both dates hold the creation time.
    std::vector<Cell> row(17);
    row[0] = id;
    row[1] = parent;
    row[2] = name;
    row[3] = type;
    row[4] = OleDate{created};
    row[5] = OleDate{created};
    row[7] = flags;
    return row;
}

// Fills the fixed header fields, stores the creation date and encoded password, and applies the
// header mask last so it covers the password too.
std::vector<std::uint8_t> headerPage(const std::u16string& password, double created)
{
    std::vector<std::uint8_t> p(PageSize, 0);
    writeLe32(&p[0], 0x100);
    std::memcpy(&p[4], "Standard Jet DB", 16);
    writeLe32(&p[header::VersionOffset], 1); // Jet 4
    const std::uint8_t fixed[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(&p[0x18], fixed, sizeof fixed);
    writeLe16(&p[0x3C], 1252);
    writeLe32(&p[header::EncryptionKeyOffset], 0);
    writeLe16(&p[0x6E], 0x0409); // "General" sort order
    putDouble(&p[header::CreationDateOffset], created);
    const std::uint8_t version[8] = {0x54, 0x06, 0, 0, '4', '.', '0', 0};
    std::memcpy(&p[0x98], version, sizeof version);
    header::encodePassword(p, password);
    header::applyMask(p);
    return p;
}

// Converts and bounds the password; an empty password yields no units.
std::u16string checkPassword(const std::string& password)
{
    std::u16string units;
    if (!toUtf16(password, units))
        fail("The password is not valid UTF-8.");
    if (units.size() > MaxPasswordUnits)
        fail("The password is longer than " + std::to_string(MaxPasswordUnits) + " characters.");
    if (units.find(u'\0') != std::u16string::npos)
        fail("The password must not contain the character U+0000.");
    return units;
}

void checkSize(std::uint64_t pages)
{
    if (pages > MaxPages)
        fail("The database would be larger than 2 GB, the most a Jet 4.0 file can hold.");
}

// Builds the whole file in memory. Names and schemas are validated before any layout, and cells
// are checked while rows are encoded.
std::vector<std::uint8_t> buildFile(const std::vector<TableData>& input, const std::string& password)
{
    const std::u16string pw = checkPassword(password);
    const double created = oleNow();

    // MSysObjects is taken from the start, so no user table can use that name in any letter case.
    std::set<QString> tableNames{foldedName("MSysObjects")};
    for (const auto& table : input) {
        checkSchema(table);
        if (!tableNames.insert(foldedName(table.name)).second)
            fail(tableWhere(table.name) + ": more than one table has this name.");
    }

    // tables[0] is MSysObjects; tables[i + 1] describes input[i].
    std::vector<Table> tables(input.size() + 1);
    tables[0].name = "MSysObjects";
    tables[0].system = true;
    layoutColumns(tables[0], systemObjectColumns());
    for (std::size_t i = 0; i < input.size(); ++i) {
        tables[i + 1].name = input[i].name;
        layoutColumns(tables[i + 1], input[i].columns);
    }

    // Page 2 is MSysObjects' TDEF; the usage-map rows of every table and
    // long-value column come next, then the user tables' TDEFs.
    PageStream maps(0);
    // Usage-map rows are reserved in the maps stream, which is placed from page 3; the pointer
    // adds that base.
    const auto reserveMap = [&](std::size_t& offset, std::uint32_t& pointer) {
        std::uint32_t page = 0;
        unsigned row = 0;
        offset = maps.reserve(MapRowSize, page, row);
        pointer = pageRow(3 + page, row);
    };
    for (auto& t : tables) {
        reserveMap(t.ownedMapRow, t.ownedMap);
        reserveMap(t.freeMapRow, t.freeMap);
        for (auto& c : t.columns) {
            if (c.lval) {
                reserveMap(c.ownedMapRow, c.ownedMap);
                reserveMap(c.freeMapRow, c.freeMap);
            }
        }
    }
    // User TDEFs follow the usage-map pages.
    std::uint64_t next = 3 + maps.pageCount();
    tables[0].tdefPage = 2;
    for (std::size_t i = 1; i < tables.size(); ++i) {
        tables[i].tdefPage = static_cast<std::uint32_t>(next);
        tables[i].rows = static_cast<std::uint32_t>(input[i - 1].rows.size());
        next += tdefPageCount(buildTdef(tables[i]).size()); // row count and map pointers do not change its size
        checkSize(next);
    }

    // The flags value 0x80000000 - 2^32 is -2147483648, the low end of the Long range, and is
    // stored as bits 0x80000000.
    std::vector<std::vector<Cell>> objects{
        systemObjectRow(0x0F000001, 0x0F000000, "Tables", 3, created, 0x80000000LL - (1LL << 32)),
        systemObjectRow(0x0F000002, 0x0F000000, "Databases", 3, created, 0x80000000LL - (1LL << 32)),
        systemObjectRow(0x0F000003, 0x0F000000, "Relationships", 3, created, 0x80000000LL - (1LL << 32)),
        systemObjectRow(2, 0x0F000001, "MSysObjects", 1, created, 0x80000000LL - (1LL << 32)),
    };
    // Each user table is listed with its TDEF page as its Id.
    for (std::size_t i = 1; i < tables.size(); ++i)
        objects.push_back(systemObjectRow(tables[i].tdefPage, 0x0F000001, tables[i].name, 1, created, 0));

    std::vector<Patch> patches;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        Table& t = tables[i];
        // Data pages are numbered within this stream until firstPage is set below. rows is reset
        // because add() counts the encoded rows.
        t.data = std::make_unique<PageStream>(t.tdefPage);
        t.rows = 0;
        const auto& rows = i == 0 ? objects : input[i - 1].rows;
        RowEncoder encoder(t, patches);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            encoder.add(rows[r], r);
            // The size is checked at rows 0, 4096, 8192 and so on, so oversized input fails before
            // all rows are encoded.
            if ((r & 0xFFF) == 0)
                checkSize(next + t.data->pageCount());
        }
        // The tables' data pages follow one another after the TDEFs, and all LVAL pages come after
        // them.
        t.data->firstPage = static_cast<std::uint32_t>(next);
        next += t.data->pageCount();
        checkSize(next);
    }
    for (auto& t : tables) {
        for (auto& c : t.columns) {
            if (c.lval) {
                c.lval->firstPage = static_cast<std::uint32_t>(next);
                next += c.lval->pageCount();
                checkSize(next);
            }
        }
    }

    // Owned-page maps, with the 0x05 pages of those too large to be inline.
    std::vector<std::uint8_t> bitmapPages;
    // Map rows too large to be inline get bitmap pages numbered from next. They collect in
    // bitmapPages in that order, which is copied to the end of the file.
    const auto ownedMap = [&](const PageStream& s, std::size_t rowOffset) {
        const auto row = ownedPagesMap(s.firstPage, s.pageCount(), static_cast<std::uint32_t>(next), bitmapPages);
        next += bitmapPagesNeeded(s.firstPage, s.pageCount());
        std::memcpy(maps.bytes().data() + rowOffset, row.data(), row.size());
    };
    const auto emptyMap = [&](std::size_t rowOffset) {
        // Free-space maps are written empty.
        const auto row = inlineMap(0, MapRowSize - 5, 0, 0);
        std::memcpy(maps.bytes().data() + rowOffset, row.data(), row.size());
    };
    for (auto& t : tables) {
        ownedMap(*t.data, t.ownedMapRow);
        emptyMap(t.freeMapRow);
        for (auto& c : t.columns) {
            if (c.lval) {
                ownedMap(*c.lval, c.ownedMapRow);
                emptyMap(c.freeMapRow);
            }
        }
    }
    checkSize(next);

    // The file's free-page map: every page from the end of the file to the
    // end of the map's window is free.
    std::uint32_t total = static_cast<std::uint32_t>(next);
    std::vector<std::uint8_t> freePages;
    // 32 bytes per 256 pages, at least 64. For example, 1000 pages give 4 * 32 = 128 bytes,
    // covering 1024 pages.
    std::size_t inlineBytes = std::max<std::size_t>(64, (total + 255) / 256 * 32);
    // The map stays inline only while the map row, a second map row, two row offsets and the page
    // header fit in one page.
    if (5 + inlineBytes + MapRowSize + 2 * 2 + DataPageHeader <= PageSize) {
        freePages = inlineMap(0, inlineBytes, total, static_cast<std::uint32_t>(inlineBytes * 8));
    } else {
        // Bitmap pages lengthen the file they describe, so windows grows until it covers total +
        // windows pages.
        std::uint32_t windows = (total + PagesPerBitmapPage - 1) / PagesPerBitmapPage;
        while ((total + windows + PagesPerBitmapPage - 1) / PagesPerBitmapPage > windows)
            ++windows;
        const std::uint32_t first = total;
        total += windows;
        checkSize(total);
        // These bitmap pages are numbered from first, the end of the file before them.
        freePages = referenceMap(0, windows - 1, total, windows * PagesPerBitmapPage, first, bitmapPages);
    }

    std::vector<std::uint8_t> file(std::size_t(total) * PageSize, 0);
    const auto page = [&](std::uint32_t n) { return file.data() + std::size_t(n) * PageSize; };
    const auto place = [&](const PageStream& s) {
        if (!s.bytes().empty())
            std::memcpy(page(s.firstPage), s.bytes().data(), s.bytes().size());
    };
    const auto header = headerPage(pw, created);
    std::memcpy(page(0), header.data(), PageSize);

    // The free-page map row comes first, then another MapRowSize row left zero. The page is copied
    // whole to FreePageMapPage.
    PageStream globalMap(1);
    std::uint32_t pg = 0;
    unsigned row = 0;
    std::size_t at = globalMap.reserve(freePages.size(), pg, row);
    std::memcpy(globalMap.bytes().data() + at, freePages.data(), freePages.size());
    globalMap.reserve(MapRowSize, pg, row);
    std::memcpy(page(layout::FreePageMapPage), globalMap.bytes().data(), PageSize);

    // Usage-map rows start at page 3, the page base that reserveMap used.
    std::memcpy(page(3), maps.bytes().data(), maps.bytes().size());
    for (auto& t : tables) {
        // Rebuilt now that row counts and map pointers are final; its size matches the one
        // measured earlier.
        t.tdef = buildTdef(t);
        placeTdef(t.tdef, t.tdefPage, file.data());
        place(*t.data);
        for (auto& c : t.columns) {
            if (c.lval)
                place(*c.lval);
        }
    }
    if (!bitmapPages.empty())
        std::memcpy(file.data() + file.size() - bitmapPages.size(), bitmapPages.data(), bitmapPages.size());

    // Runs after every stream has been copied, adding each target's first page to its stored
    // pointer in place.
    for (const auto& p : patches) {
        std::uint8_t* where = page(p.in->firstPage) + p.offset;
        writeLe32(where, readLe32(where) + (p.target->firstPage << 8));
    }
    return file;
}

} // namespace

// Builds the whole file before touching the disk, then hands it to writeFileAtomically. Platform
// errors are rethrown as jet::Error.
void writeDatabase(const std::filesystem::path& file, const std::vector<TableData>& tables,
                   const std::string& password)
{
    const std::vector<std::uint8_t> bytes = buildFile(tables, password);
    try {
        platform::writeFileAtomically(file.string(),
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const zandrel::Error& e) {
        throw Error(e.what());
    }
}

} // namespace jet
