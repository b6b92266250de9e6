// The second stage of reading a Jet file: rows split into fields with
// every offset checked, and cell values decoded from the raw bytes
// (libmdb's bound strings cannot tell NULL from "", lose characters outside
// the BMP, cut long memos and get dates before 1900 wrong).
#include "jet/reader_impl.h"
#include "jet/utf16.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jet {
using namespace detail;

namespace {

// Appends UTF-16LE code units to UTF-8, pairing surrogates across calls.
class Utf8Sink {
public:
    explicit Utf8Sink(std::string& out) : out_(out) {}
    // Flushing here lets a high surrogate still pending at the end of the input reach out, where
    // appendUtf16AsUtf8 turns it into U+FFFD.
    ~Utf8Sink() { flush(); }
    // Takes one UTF-16 code unit. A pending high surrogate joins a following low one into one code
    // point. Followed by anything else, it is emitted alone (as U+FFFD) and u is then handled
    // afresh. A new high surrogate is held back until the next unit or flush().
    void unit(char16_t u)
    {
        // ASCII passes straight through only when no high surrogate is pending; otherwise the
        // pending unit would be lost.
        if (u < 0x80 && !high_) {
            out_.push_back(static_cast<char>(u));
            return;
        }
        if (high_) {
            const char16_t h = high_;
            high_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                const char16_t pair[2] = {h, u};
                appendUtf16AsUtf8(out_, std::u16string_view(pair, 2));
                return;
            }
            appendUtf16AsUtf8(out_, std::u16string_view(&h, 1));
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            high_ = u;
            return;
        }
        appendUtf16AsUtf8(out_, std::u16string_view(&u, 1));
    }
    void flush()
    {
        if (high_) {
            const char16_t h = high_;
            high_ = 0;
            appendUtf16AsUtf8(out_, std::u16string_view(&h, 1));
        }
    }

private:
    std::string& out_;
    // The pending high surrogate. 0 means none, and 0 is never a surrogate value.
    char16_t high_ = 0;
};

} // namespace

namespace detail {

// Jet 4 text is UTF-16LE, optionally compressed. After the FF FE marker, a zero byte toggles
// between one-byte units (the byte is the code unit) and two-byte little-endian units, starting in
// one-byte mode. For FF FE 41 00 AC 20, the 41 gives 'A', the 00 switches mode and AC 20 gives
// U+20AC, so out is "A€".
void decodeJet4Text(const std::uint8_t* p, std::size_t n, std::string& out)
{
    // The sink only appends, so out is emptied first. The sink's destructor flushes on each
    // return.
    out.clear();
    Utf8Sink sink(out);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                sink.unit(p[i]);
                ++i;
            } else if (i + 1 < n) {
                sink.unit(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                // A lone last byte in two-byte mode cannot form a unit and is dropped.
                break;
            }
        }
        return;
    }
    // Uncompressed text is plain UTF-16LE pairs; an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sink.unit(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
}

} // namespace detail

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // After this shift, eras are 400-year blocks of 146097 days and years run from March, so each
    // leap day is the last day of its year.
    z += 719468;
    // Floor division: negative day counts fall into the era before instead of rounding toward
    // zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0..9 are March to December, 10 and 11 are January and February.
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the following civil year in the March-based count.
    if (m <= 2)
        ++y;
}

// Jet Date/Time values beyond this many days from 1899 are not dates at all.
constexpr double MaxDays = 1e8;

// An OLE date (days since 1899-12-30; for negative values the fraction is
// still the time of that day) as "YYYY-MM-DDTHH:MM:SS", to the nearest second.
bool formatOleDate(double days, std::string& out)
{
    // out is emptied first, so a rejected value leaves it empty and the caller reports Null. The
    // limit also keeps trunc() within int64 and the year digits within their buffer.
    out.clear();
    if (!std::isfinite(days) || std::fabs(days) > MaxDays)
        return false;
    // The whole part is truncated toward zero and the fraction is taken by absolute value, so for
    // negative days the fraction is still the time. For example, -1.25 gives day -1 with 21600
    // seconds, which is 1899-12-29T06:00:00.
    std::int64_t day = static_cast<std::int64_t>(std::trunc(days));
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - static_cast<double>(day)) * 86400.0));
    // Rounding can reach a full day. For example, 1.9999999 gives 86400 seconds, which becomes
    // 00:00:00 of day 2, 1900-01-01.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(day - 25569, y, m, d); // 1899-12-30 is 25569 days before 1970-01-01
    // Formatted by hand: this runs for every date of every row.
    if (y < 0) {
        out.push_back('-');
        y = -y;
    }
    // Digits are collected least significant first and padded to four, so year 812 prints as 0812
    // and 12345 keeps all five digits.
    char year[24];
    int n = 0;
    do {
        year[n++] = static_cast<char>('0' + y % 10);
        y /= 10;
    } while (y > 0);
    while (n < 4)
        year[n++] = '0';
    while (n > 0)
        out.push_back(year[--n]);
    // Each value passed is below 100: month, day, hour (under 24 because seconds is below 86400
    // here), minute and second.
    auto two = [&](char separator, unsigned v) {
        out.push_back(separator);
        out.push_back(static_cast<char>('0' + v / 10));
        out.push_back(static_cast<char>('0' + v % 10));
    };
    two('-', m);
    two('-', d);
    two('T', static_cast<unsigned>(seconds / 3600));
    two(':', static_cast<unsigned>(seconds / 60 % 60));
    two(':', static_cast<unsigned>(seconds % 60));
    return true;
}

// value / 10^scale as exact decimal text with exactly `scale` decimals.
void formatDecimal(bool negative, unsigned __int128 magnitude, unsigned scale, std::string& out)
{
    // A 128-bit magnitude has at most 39 decimal digits, and padding to scale + 1 stays within
    // that for the scales passed here (at most 38).
    char digits[64];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads with zeros so at least one digit precedes the point: magnitude 5 with scale 4 becomes
    // 0.0005.
    while (n <= static_cast<int>(scale))
        digits[n++] = '0';
    out.clear();
    if (negative)
        out.push_back('-');
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        // The point goes after the digit that has exactly scale digits to its right. With scale 0,
        // no point is written.
        if (i == static_cast<int>(scale) && scale > 0)
            out.push_back('.');
    }
}

} // namespace

// Splits one row into fields, as libmdb's mdb_crack_row does, but with every
// offset checked against the row's own bounds.
void Reader::Impl::crack(const TableInfo& t, const std::uint8_t* pg, std::size_t rs, std::size_t re)
{
    // A row holds a column count at rs, the fixed area and the variable data. Read backwards from
    // re come the null mask, the variable-column count and the offset table. Each check below
    // comes before the bytes it guards are read.
    auto bad = [&]() { damaged("a row of table '" + t.name + "' is malformed"); };
    // re is one past the row's last byte on page pg.
    const std::size_t len = re - rs;
    const std::size_t countSize = fmt.jet3 ? 1 : 2;
    if (len < countSize + 1)
        bad();
    const unsigned rowCols = fmt.jet3 ? pg[rs] : readLe16(pg + rs);
    // The mask has one bit per column counted in the row, so 10 columns need 2 bytes.
    const std::size_t maskLen = (rowCols + 7) / 8;
    if (countSize + maskLen > len)
        bad();
    const std::uint8_t* mask = pg + re - maskLen;
    unsigned varCount = 0;
    if (t.numVarCols > 0) {
        if (fmt.jet3) {
            if (countSize + maskLen + 1 > len)
                bad();
            varCount = pg[re - maskLen - 1];
            crackJet3(pg, rs, re, maskLen, varCount);
        } else {
            if (countSize + maskLen + 2 > len)
                bad();
            // Read backwards from the mask: the variable count, then varCount + 1 offsets, with
            // entry i at re - maskLen - 4 - 2i. The last entry is where the variable data ends.
            // With varCount 3, this takes 2 + 8 bytes before the mask, which is checked next.
            varCount = readLe16(pg + re - maskLen - 2);
            if (countSize + maskLen + 2 + 2 * (std::size_t(varCount) + 1) > len)
                bad();
            varOffsets.resize(varCount + 1);
            for (unsigned i = 0; i <= varCount; ++i)
                varOffsets[i] = readLe16(pg + re - maskLen - 4 - 2 * i);
        }
    }
    // Variable columns are part of rowCols, so having more of them means damage. The check also
    // keeps rowFixedCols from wrapping around.
    if (varCount > rowCols)
        bad();
    const unsigned rowFixedCols = rowCols - varCount;
    unsigned fixedFound = 0;
    // fields mirrors t.columns by index and is reused from row to row.
    fields.resize(t.columns.size());
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        Field& f = fields[i];
        // A set bit means the value is present; columns beyond the row's mask are null.
        f.null = !(c.colNum / 8 < maskLen && (mask[c.colNum / 8] & (1u << (c.colNum % 8))));
        f.start = 0;
        f.size = 0;
        // Only the first rowFixedCols fixed columns, in t.columns order, exist in this row.
        if (c.fixed && fixedFound < rowFixedCols) {
            ++fixedFound;
            f.start = rs + countSize + c.fixedOffset;
            f.size = c.size;
        } else if (!c.fixed && c.varColNum < varCount) {
            // A variable value runs from its own offset to the next column's offset, both relative
            // to rs.
            const unsigned a = varOffsets[c.varColNum];
            const unsigned b = varOffsets[c.varColNum + 1];
            // Reversed offsets are tolerated for a null value, which then gets size 0, but not for
            // a present one.
            if (a > b && !f.null)
                bad();
            f.start = rs + a;
            f.size = a > b ? 0 : b - a;
        } else if (c.type != ColumnType::Boolean) {
            f.null = true; // a column added after the row was written
        }
        // Booleans have no bytes to check; each other present value must end by re.
        if (!f.null && c.type != ColumnType::Boolean && f.start + f.size > re)
            bad();
    }
}

// Jet 3 keeps one-byte variable offsets plus a table of 256-byte "jumps".
void Reader::Impl::crackJet3(const std::uint8_t* pg, std::size_t rs, std::size_t re, std::size_t maskLen,
                             unsigned varCount)
{
    auto bad = [&]() { damaged("a row is malformed"); };
    // rowEnd is the row's last byte. The variable count sits at rowEnd - maskLen, and the jump
    // table lies just below it.
    const std::size_t rowEnd = re - 1;
    const std::size_t rowLen = re - rs;
    // One jump for each full 256 bytes after the first byte: a 600-byte row gives 599 / 256 = 2.
    std::size_t numJumps = (rowLen - 1) / 256;
    if (maskLen + numJumps + 1 > rowEnd - rs)
        bad();
    const std::size_t colPtr = rowEnd - maskLen - numJumps - 1;
    // The one-byte offsets run backwards from colPtr, so the last entry, at colPtr - varCount,
    // must stay inside the row.
    if (colPtr < rs + varCount)
        bad();
    // The estimate from the row length can count one jump too many. When the bytes before the
    // offset table span fewer 256-byte blocks than numJumps, the last jump is dropped.
    if ((colPtr - rs - varCount) / 256 < numJumps)
        --numJumps;
    varOffsets.resize(varCount + 1);
    std::size_t jumpsUsed = 0;
    for (unsigned i = 0; i <= varCount; ++i) {
        // Each jump byte names the first variable column whose offset lies past another 256-byte
        // boundary. Reaching it adds 256 to this offset and each later one, so an offset byte 0x10
        // after one jump means 272.
        while (jumpsUsed < numJumps && i == pg[rowEnd - maskLen - jumpsUsed - 1])
            ++jumpsUsed;
        varOffsets[i] = pg[colPtr - i] + unsigned(jumpsUsed * 256);
    }
}

// Memo and OLE values: a 12-byte header (length with flags, pointer to a
// long-value row) and the data inline, in one LVAL row or in a chain of them.
void Reader::Impl::readLongValue(const TableInfo& t, const Column& c, const std::uint8_t* p, std::size_t n)
{
    // Fills lval with the value's bytes. The header's low 30 bits are the length. Bit 31 means the
    // data follows inline, bit 30 that it fills one LVAL row, and neither means a chain. The
    // pointer at bytes 4..7 holds the page number above its low 8 bits, which are the row index.
    auto bad = [&](const std::string& what) {
        damaged("the " + std::string(typeName(c.type)) + " value in column '" + c.name + "' of table '" + t.name +
                "' " + what);
    };
    // lval is a member buffer reused for each long value; it is cleared so an empty value reads as
    // zero bytes.
    lval.clear();
    if (n == 0)
        return; // an empty value kept without a header
    if (n < 12)
        bad("is cut short");
    const std::uint32_t header = readLe32(p);
    const std::size_t length = header & 0x3FFFFFFF;
    std::uint32_t ptr = readLe32(p + 4);
    if (header & 0x80000000u) {
        // Inline data is capped at the bytes actually present: a length of 100 in a 50-byte field
        // yields 38 bytes.
        lval.assign(p + 12, p + 12 + std::min(length, n - 12));
        return;
    }
    std::size_t start = 0, size = 0;
    // Each LVAL row read is charged against lvalBudget. A row larger than what remains is reported
    // as overlapping.
    auto spend = [&](std::size_t bytes) {
        if (bytes > lvalBudget)
            bad("overlaps other values");
        lvalBudget -= bytes;
    };
    if (header & 0x40000000u) {
        if (!findRow(ptr >> 8, ptr & 0xFF, start, size))
            bad("points to a missing row");
        const std::uint8_t* row = page(ptr >> 8) + start;
        spend(size);
        // The row may hold more than length bytes; only length bytes are taken.
        lval.assign(row, row + std::min(length, size));
        return;
    }
    // Other flag bits in the top byte are rejected here, for chains only; the two flagged cases
    // have already returned.
    if ((header & 0xFF000000u) != 0)
        bad("has unknown flags");
    // A chain of rows, each starting with the pointer to the next.
    while (lval.size() < length) {
        if (!findRow(ptr >> 8, ptr & 0xFF, start, size) || size < 4)
            bad("points to a missing row");
        spend(size);
        const std::uint8_t* row = page(ptr >> 8) + start;
        // Each row starts with the 4-byte pointer to the next row. The rest is data, taken only up
        // to the remaining length.
        const std::size_t take = std::min(size - 4, length - lval.size());
        lval.insert(lval.end(), row + 4, row + 4 + take);
        ptr = readLe32(row);
        // Page 0 ends the chain. A value that is still shorter than its length afterwards is
        // reported below.
        if ((ptr >> 8) == 0)
            break;
    }
    if (lval.size() < length)
        bad("is cut short");
}

// Integers come out for Boolean, Byte, Integer and Long. Currency, Numeric and finite Single
// become Decimal text with a matching double. Double gives Real. Dates, GUIDs, Text and Memo give
// Text, and everything else gives Blob.
void Reader::Impl::decode(const TableInfo& t, const Column& c, const std::uint8_t* pg, const Field& f, Value& v)
{
    const std::uint8_t* p = pg + f.start;
    // A Boolean's value is its mask bit, so it is never Null: set gives 1, clear gives 0.
    if (c.type == ColumnType::Boolean) {
        v.kind = Value::Kind::Integer;
        v.integer = f.null ? 0 : 1;
        return;
    }
    if (f.null) {
        v.kind = Value::Kind::Null;
        return;
    }
    // c.code is the on-disk type code, numbered as in ColumnType: 0x02 Byte, 0x03 Integer, 0x04
    // Long, 0x05 Currency, 0x06 Single, 0x07 Double, 0x08 DateTime, 0x0A Text, 0x0B Ole, 0x0C
    // Memo, 0x0F Guid, 0x10 Numeric.
    switch (c.code) {
    case 0x02:
        v.kind = Value::Kind::Integer;
        // Byte is unsigned: 0 to 255.
        v.integer = p[0];
        return;
    case 0x03:
        v.kind = Value::Kind::Integer;
        // The cast restores the sign, so 0xFFFF reads as -1.
        v.integer = static_cast<std::int16_t>(readLe16(p));
        return;
    case 0x04:
        v.kind = Value::Kind::Integer;
        v.integer = static_cast<std::int32_t>(readLe32(p));
        return;
    case 0x05: {
        // Currency is a signed count of ten-thousandths: 123450 becomes "12.3450". The 128-bit
        // negation keeps the magnitude of INT64_MIN exact.
        const auto cents = static_cast<std::int64_t>(readLe64(p));
        const bool negative = cents < 0;
        const unsigned __int128 magnitude =
            negative ? static_cast<unsigned __int128>(-static_cast<__int128>(cents)) : cents;
        v.kind = Value::Kind::Decimal;
        formatDecimal(negative, magnitude, 4, v.text);
        // real is an approximation; text holds the exact value.
        v.real = static_cast<double>(cents) / 10000.0;
        return;
    }
    case 0x06: {
        float x;
        const std::uint32_t bits = readLe32(p);
        std::memcpy(&x, &bits, sizeof x);
        // Infinity and NaN have no decimal form, so they stay Real.
        if (!std::isfinite(x)) {
            v.kind = Value::Kind::Real;
            v.real = x;
            return;
        }
        char buf[32];
        // to_chars on a float gives the shortest text that reads back as the same float, so 0.1f
        // becomes "0.1". real is parsed from that text rather than widened from x, which gives 0.1
        // instead of 0.100000001490116.
        const auto r = std::to_chars(buf, buf + sizeof buf, x);
        v.kind = Value::Kind::Decimal;
        v.text.assign(buf, r.ptr);
        v.real = std::strtod(v.text.c_str(), nullptr);
        return;
    }
    case 0x07: {
        const std::uint64_t bits = readLe64(p);
        v.kind = Value::Kind::Real;
        std::memcpy(&v.real, &bits, sizeof v.real);
        return;
    }
    case 0x08: {
        const std::uint64_t bits = readLe64(p);
        double days;
        std::memcpy(&days, &bits, sizeof days);
        // Values that formatOleDate rejects (non-finite or too far out) become Null.
        v.kind = formatOleDate(days, v.text) ? Value::Kind::Text : Value::Kind::Null;
        return;
    }
    case 0x0F: {
        char buf[40];
        // The first three groups are little-endian integers; the last eight bytes are printed in
        // stored order.
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", readLe32(p), readLe16(p + 4),
                      readLe16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
        v.kind = Value::Kind::Text;
        v.text = buf;
        return;
    }
    case 0x10: {
        // Numeric: byte 0 holds the sign in bit 7, and bytes 1..16 hold four 32-bit little-endian
        // words, most significant first. The scale is capped at 38.
        unsigned __int128 magnitude = 0;
        for (int w = 0; w < 4; ++w)
            magnitude = (magnitude << 32) | readLe32(p + 1 + 4 * w);
        v.kind = Value::Kind::Decimal;
        formatDecimal((p[0] & 0x80) != 0, magnitude, std::min(c.scale, 38u), v.text);
        v.real = std::strtod(v.text.c_str(), nullptr);
        return;
    }
    case 0x0A:
    case 0x0C: {
        const std::uint8_t* bytes = p;
        std::size_t n = f.size;
        if (c.code == 0x0C) {
            readLongValue(t, c, p, f.size);
            bytes = lval.data();
            n = lval.size();
        }
        v.kind = Value::Kind::Text;
        if (fmt.jet3) {
            // Jet 3 text is in the file's code page; libmdb converts it.
            v.text.assign(n * 3 + 1, '\0');
            const int len = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(bytes), n, v.text.data(),
                                              v.text.size());
            v.text.resize(static_cast<std::size_t>(std::max(len, 0)));
        } else {
            decodeJet4Text(bytes, n, v.text);
        }
        return;
    }
    case 0x0B:
        readLongValue(t, c, p, f.size);
        v.kind = Value::Kind::Blob;
        // OLE values are the long value's bytes as they are.
        v.text.assign(lval.begin(), lval.end());
        return;
    default: // Binary, and types this reader does not know: the raw bytes
        v.kind = Value::Kind::Blob;
        v.text.assign(p, p + f.size);
        return;
    }
}

} // namespace jet
