// The first stage of reading a Jet file: its header, the pages of every
// table definition, usage map and data page checked before libmdb is
// trusted with them, and the row counts and unlisted tables found then.
#include "jet/header.h"
#include "jet/reader_impl.h"
#include "jet/utf16.h"

#include <algorithm>
#include <array>
#include <set>

namespace jet {
using namespace detail;

namespace detail {

std::string passwordOf(const std::vector<std::uint8_t>& page0, bool jet3)
{
    if (!jet3)
        return utf16ToUtf8(header::decodePassword(page0));
    std::u16string units;
    for (std::size_t i = 0; i < 20 && page0[header::PasswordOffset + i] != 0; ++i)
        units.push_back(page0[header::PasswordOffset + i]);
    return utf16ToUtf8(units);
}

} // namespace detail

namespace {

// Natural byte size of fixed-size types; 0 for variable ones.
std::size_t fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return 0;
    }
}

bool knownType(std::uint8_t code)
{
    switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10:
        return true;
    default:
        return false;
    }
}

} // namespace

// image holds the file's first page (all of it, when shorter); fileSize is
// the whole file's.
void Reader::Impl::checkHeader(const std::string& password, std::uint64_t fileSize)
{
    if (fileSize == 0)
        notJet("the file is empty");
    if (image.size() < 0x100 || image[0] != 0x00)
        notJet("it has no database header");
    static constexpr std::string_view Signatures[] = {{"Standard Jet DB\0", 16}, {"Standard ACE DB\0", 16}};
    const std::string_view signature(reinterpret_cast<const char*>(image.data()) + 4, 16);
    if (std::find(std::begin(Signatures), std::end(Signatures), signature) == std::end(Signatures))
        notJet("it has no database header");
    const std::uint8_t version = image[header::VersionOffset];
    if (version > 6)
        notJet("unknown format version " + std::to_string(version));
    fmt = version == 0 ? layout::Jet3 : layout::Jet4;
    if (fileSize > layout::MaxFileSize)
        notJet("at " + std::to_string(fileSize) + " bytes it is larger than the 2 GiB a Jet database can hold");
    if (fileSize % fmt.pageSize != 0)
        damaged("its size is not a whole number of pages (the file is truncated)");
    pageCount = static_cast<std::size_t>(fileSize / fmt.pageSize);
    tdefBudget = static_cast<std::size_t>(fileSize);
    if (pageCount <= layout::CatalogPage)
        damaged("it is too short to hold a catalogue");

    std::vector<std::uint8_t> page0(image.begin(), image.begin() + fmt.pageSize);
    header::applyMask(page0);
    const std::string stored = passwordOf(page0, fmt.jet3);
    if (!stored.empty() && stored != password)
        throw Error(zandrel::ErrorCode::WrongPassword, {}, "Not a valid password.");
}

// Files encoded with a database key have every page but the header RC4
// encrypted with (key XOR page number). They are decoded here once, and the
// key cleared in the header, so libmdb sees a plain file.
void Reader::Impl::decrypt()
{
    std::vector<std::uint8_t> page0(image.begin(), image.begin() + fmt.pageSize);
    header::applyMask(page0);
    const std::uint32_t key = readLe32(page0.data() + header::EncryptionKeyOffset);
    if (key == 0)
        return;
    for (std::size_t pg = 1; pg < pageCount; ++pg) {
        const std::uint32_t k = key ^ static_cast<std::uint32_t>(pg);
        const std::uint8_t kb[4] = {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16), std::uint8_t(k >> 24)};
        std::array<std::uint8_t, 256> s{};
        for (int i = 0; i < 256; ++i)
            s[i] = std::uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + kb[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        std::uint8_t* p = image.data() + pg * fmt.pageSize;
        for (std::size_t n = 0, i = 0, j = 0; n < fmt.pageSize; ++n) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            p[n] ^= s[(s[i] + s[j]) & 0xFF];
        }
    }
    for (int i = 0; i < 4; ++i)
        image[header::EncryptionKeyOffset + i] ^= std::uint8_t(key >> (8 * i));
}

// The table definition with its continuation pages, laid end to end the
// way libmdb reads it (continuation pages contribute from byte 8 on).
std::vector<std::uint8_t> Reader::Impl::tdefBytes(std::uint32_t first, const std::string& table) const
{
    std::vector<std::uint8_t> bytes;
    std::set<std::uint32_t> seen;
    std::uint32_t pg = first;
    while (true) {
        if (pg >= pageCount)
            damaged("the definition of table '" + table + "' points to page " + std::to_string(pg) +
                    " beyond the end of the file");
        if (!seen.insert(pg).second)
            damaged("the definition of table '" + table + "' loops back to page " + std::to_string(pg));
        const std::uint8_t* p = page(pg);
        if (p[0] != layout::PageTableDefinition)
            damaged("page " + std::to_string(pg) + " is not a table definition (table '" + table + "')");
        if (tdefBudget < fmt.pageSize)
            damaged("its table definitions overlap");
        tdefBudget -= fmt.pageSize;
        bytes.insert(bytes.end(), p + (bytes.empty() ? 0 : 8), p + fmt.pageSize);
        pg = readLe32(p + 4);
        if (pg == 0)
            break;
    }
    return bytes;
}

TableInfo Reader::Impl::parseTdef(std::uint32_t first, const std::string& table) const
{
    const std::vector<std::uint8_t> b = tdefBytes(first, table);
    auto bad = [&](const std::string& what) { damaged("the definition of table '" + table + "' " + what); };
    TableInfo t;
    t.name = table;
    t.tdefPage = first;
    const unsigned numCols = readLe16(&b[fmt.numColsOffset]);
    t.numVarCols = readLe16(&b[fmt.numVarColsOffset]);
    const std::uint32_t numRealIdx = readLe32(&b[fmt.numRealIdxOffset]);
    if (numCols == 0 || numCols > MDB_MAX_COLS)
        bad("has " + std::to_string(numCols) + " columns");
    if (t.numVarCols > numCols)
        bad("has more variable columns than columns");
    if (numRealIdx > b.size() / fmt.realIdxEntry)
        bad("has an impossible index count");
    std::size_t pos = fmt.colsStart + std::size_t(numRealIdx) * fmt.realIdxEntry;
    if (pos + std::size_t(numCols) * fmt.colEntry > b.size())
        bad("is cut short");
    for (unsigned i = 0; i < numCols; ++i, pos += fmt.colEntry) {
        const std::uint8_t* c = &b[pos];
        Column col;
        col.code = c[0];
        col.type = knownType(c[0]) ? static_cast<ColumnType>(c[0]) : ColumnType::Binary;
        col.colNum = c[fmt.colNumOffset];
        col.varColNum = readLe16(c + fmt.varColOffset);
        col.fixed = (c[fmt.flagsOffset] & 0x01) != 0;
        col.fixedOffset = readLe16(c + fmt.fixedOffsetOffset);
        col.size = col.type == ColumnType::Boolean ? 0 : readLe16(c + fmt.sizeOffset);
        col.scale = col.type == ColumnType::Numeric ? c[fmt.scaleOffset] : 0;
        t.columns.push_back(std::move(col));
    }
    for (auto& col : t.columns) {
        if (pos + fmt.nameLengthSize > b.size())
            bad("is cut short");
        const std::size_t len = fmt.nameLengthSize == 1 ? b[pos] : readLe16(&b[pos]);
        pos += fmt.nameLengthSize;
        if (pos + len > b.size())
            bad("is cut short");
        if (fmt.jet3) {
            std::u16string units(b.begin() + pos, b.begin() + pos + len); // names are Latin-1 here
            col.name = utf16ToUtf8(units);
        } else {
            decodeJet4Text(&b[pos], len, col.name);
        }
        pos += len;
        if (col.name.empty())
            bad("has a column without a name");
        const std::size_t natural = fixedSize(col.type);
        if (col.fixed && col.size < natural)
            bad("gives column '" + col.name + "' a size too small for its type");
        if (!col.fixed && natural != 0)
            bad("stores fixed-size column '" + col.name + "' as variable");
    }
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const Column& a, const Column& b) { return a.colNum < b.colNum; });
    std::set<std::string> names;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        if (i > 0 && t.columns[i].colNum == t.columns[i - 1].colNum)
            bad("numbers two columns alike");
        if (!names.insert(foldAscii(t.columns[i].name)).second)
            bad("has two columns named '" + t.columns[i].name + "'");
    }

    t.storedRows = readLe32(&b[fmt.tdefRowCountOffset]);

    // Usage maps: libmdb copies both rows and walks the owned-pages map.
    std::size_t start = 0, size = 0;
    const std::uint32_t freeMap = readLe32(&b[fmt.freeMapOffset]);
    if (!findRow(freeMap >> 8, freeMap & 0xFF, start, size) || size == 0)
        bad("has no free-space map");
    const std::uint32_t usageMap = readLe32(&b[fmt.usageMapOffset]);
    if (!findRow(usageMap >> 8, usageMap & 0xFF, start, size) || size == 0)
        bad("has no usage map");
    t.dataPages = ownedPages(page(usageMap >> 8) + start, size, t);
    return t;
}

// A row's bytes on a page, as libmdb's mdb_find_row finds them.
bool Reader::Impl::findRow(std::uint32_t pageNo, unsigned row, std::size_t& start, std::size_t& size) const
{
    if (pageNo >= pageCount)
        return false;
    const std::uint8_t* p = page(pageNo);
    const std::size_t rco = fmt.rowCountOffset;
    if (row > 1000 || rco + 2 + row * 2 + 2 > fmt.pageSize)
        return false;
    const std::size_t s = readLe16(p + rco + 2 + row * 2) & layout::RowOffsetMask;
    const std::size_t next = row == 0 ? fmt.pageSize : (readLe16(p + rco + row * 2) & layout::RowOffsetMask);
    if (s >= fmt.pageSize || s > next || next > fmt.pageSize)
        return false;
    start = s;
    size = next - s;
    return true;
}

// Calls onPage for every page a usage map row marks, in the row's order.
// Returns what is wrong with a malformed row, or nothing.
std::string Reader::Impl::walkMap(const std::uint8_t* map, std::size_t size,
                                  const std::function<void(std::uint64_t)>& onPage) const
{
    if (map[0] == 0) {
        if (size < 5)
            return "is cut short";
        const std::uint64_t base = readLe32(map + 1);
        for (std::size_t i = 0; i < (size - 5) * 8; ++i)
            if (map[5 + i / 8] & (1u << (i % 8)))
                onPage(base + i);
        return {};
    }
    if (map[0] == 1) {
        const std::size_t bits = (fmt.pageSize - 4) * 8;
        for (std::size_t k = 0; k < (size - 1) / 4; ++k) {
            const std::uint32_t mapPage = readLe32(map + 1 + 4 * k);
            if (mapPage == 0 || k * bits >= pageCount)
                continue; // nothing to read there
            if (mapPage >= pageCount)
                return "points to page " + std::to_string(mapPage) + " beyond the end of the file";
            const std::uint8_t* bitmap = page(mapPage) + 4;
            for (std::size_t i = 0; i < bits; ++i)
                if (bitmap[i / 8] & (1u << (i % 8)))
                    onPage(std::uint64_t(k) * bits + i);
        }
        return {};
    }
    return "has unknown type " + std::to_string(map[0]);
}

// The data pages a usage map lists, each checked to be a data page of t.
std::vector<std::uint32_t> Reader::Impl::ownedPages(const std::uint8_t* map, std::size_t size,
                                                     const TableInfo& t) const
{
    std::vector<std::uint32_t> pages;
    const std::string bad = walkMap(map, size, [&](std::uint64_t pg) {
        if (pg >= pageCount)
            damaged("the usage map of table '" + t.name + "' lists page " + std::to_string(pg) +
                    " beyond the end of the file");
        const std::uint8_t* p = page(static_cast<std::uint32_t>(pg));
        if (p[0] != layout::PageData || readLe32(p + 4) != t.tdefPage)
            damaged("page " + std::to_string(pg) + " in the usage map of table '" + t.name +
                    "' is not one of its data pages");
        pages.push_back(static_cast<std::uint32_t>(pg));
    });
    if (!bad.empty())
        damaged("the usage map of table '" + t.name + "' " + bad);
    // libmdb starts its walk after page 0 and stops at a page it has seen.
    for (std::size_t i = 1; i < pages.size(); ++i)
        if (pages[i] <= pages[i - 1])
            damaged("the usage map of table '" + t.name + "' is out of order");
    return pages;
}

// The pages the file's free-page map marks free: those of dropped tables
// among them. None when the map cannot be read (no reader needs it).
std::vector<bool> Reader::Impl::freePages() const
{
    std::vector<bool> none(pageCount, false);
    std::size_t start = 0, size = 0;
    if (page(layout::FreePageMapPage)[0] != layout::PageData || !findRow(layout::FreePageMapPage, 0, start, size) ||
        size == 0)
        return none;
    std::vector<bool> marked(pageCount, false);
    const std::string bad = walkMap(page(layout::FreePageMapPage) + start, size, [&](std::uint64_t pg) {
        if (pg < pageCount)
            marked[pg] = true;
    });
    return bad.empty() ? marked : none;
}

// The rows a read of t hands out.
std::uint64_t Reader::Impl::countRows(const TableInfo& t) const
{
    std::uint64_t rows = 0;
    for (const std::uint32_t pg : t.dataPages)
        forEachRow(pg, false, [&](std::size_t, std::size_t, bool deleted) { rows += deleted ? 0 : 1; });
    return rows;
}

// Access keeps each table's row count in its definition. Rows lost to a
// damaged page or a stray deleted flag show as a difference; so does a count
// left stale with every row intact, which readers tolerate, so this warns
// rather than refusing the file.
void Reader::Impl::checkRowCount(const TableInfo& t, std::uint64_t rows)
{
    if (rows == t.storedRows)
        return;
    warnings.push_back({t.name, withVisibleNul("table '" + t.name + "' holds " + std::to_string(rows) +
                                               (rows == 1 ? " row" : " rows") + ", but its definition counts " +
                                               std::to_string(t.storedRows))});
}

// User-table definitions that the catalogue does not list: a table whose
// catalogue row was lost or marked deleted. A dropped table leaves its
// definition behind too, but on a page the free-page map marks free.
// listed: the definition pages of every table the catalogue lists, system
// tables too; dropped: names from deleted catalogue rows, by page.
void Reader::Impl::findUnlistedTables(const std::vector<std::uint32_t>& listed,
                                      const std::map<std::uint32_t, std::string>& dropped)
{
    std::vector<bool> known(pageCount, false);
    const auto markDefinition = [&](std::uint32_t pg) { // with its continuation pages
        while (pg < pageCount && !known[pg] && page(pg)[0] == layout::PageTableDefinition) {
            known[pg] = true;
            pg = readLe32(page(pg) + 4);
        }
    };
    markDefinition(layout::CatalogPage);
    for (const std::uint32_t pg : listed)
        markDefinition(pg);
    std::vector<bool> free;
    for (std::uint32_t pg = layout::CatalogPage + 1; pg < pageCount; ++pg) {
        const std::uint8_t* p = page(pg);
        if (known[pg] || p[0] != layout::PageTableDefinition || p[fmt.tableTypeOffset] != layout::UserTable)
            continue;
        const unsigned columns = readLe16(p + fmt.numColsOffset);
        if (columns == 0 || columns > MDB_MAX_COLS)
            continue;
        if (free.empty())
            free = freePages();
        if (free[pg])
            continue;
        markDefinition(pg);
        const std::string where = " on page " + std::to_string(pg);
        const auto name = dropped.find(pg);
        if (name != dropped.end())
            warnings.push_back({name->second, withVisibleNul("table '" + name->second + "' (definition" + where +
                                                             ") is not listed in MSysObjects: its row there is "
                                                             "marked deleted")});
        else
            warnings.push_back({{}, "a table of " + std::to_string(readLe32(p + fmt.tdefRowCountOffset)) +
                                        " rows whose definition is" + where + " is not listed in MSysObjects"});
    }
}

} // namespace jet
