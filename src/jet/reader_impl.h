#pragma once
// The reader's insides, shared by its stages: the checks of the page
// structure (reader_pages.cpp), the decoding of rows and values
// (reader_values.cpp) and the libmdb-driven walk over the tables
// (reader.cpp). Private to src/jet.
#include "jet/layout.h"
#include "jet/reader.h"

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glib.h>
#include <iconv.h>
// mdbtools.h wraps its own includes of glib in extern "C"; with glib and
// iconv included first, it compiles as C++.
#include <mdbtools.h>

namespace jet {
namespace detail {

using layout::readLe16;
using layout::readLe32;
using layout::readLe64;

inline std::string foldAscii(std::string s)
{
    for (auto& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The password in an unmasked page 0. Jet 3 keeps up to 20 single-byte
// characters without the date mask.
std::string passwordOf(const std::vector<std::uint8_t>& page0, bool jet3);

// Jet 4 text: UTF-16LE, or with an FF FE prefix the compressed form in
// which single bytes are U+0000..U+00FF and a 0x00 byte toggles to and from
// two-byte units.
void decodeJet4Text(const std::uint8_t* p, std::size_t n, std::string& out);

struct Column {
    std::string name;
    std::uint8_t code = 0;
    ColumnType type = ColumnType::Binary;
    unsigned colNum = 0;
    unsigned varColNum = 0;
    bool fixed = false;
    unsigned fixedOffset = 0;
    unsigned size = 0; // bytes
    unsigned scale = 0;
};

struct TableInfo {
    std::string name;
    std::uint32_t tdefPage = 0;
    std::uint32_t storedRows = 0; // the count the definition keeps
    std::vector<Column> columns; // in column-number order
    unsigned numVarCols = 0;
    std::vector<std::uint32_t> dataPages;
};

// Field of a cracked row: its bytes within the page, or NULL.
struct Field {
    bool null = true;
    std::size_t start = 0;
    std::size_t size = 0;
};

// A row of a data page: the page and the row's bytes [rs, re) on it.
using RowFn = std::function<void(const std::uint8_t* pg, std::size_t rs, std::size_t re)>;

} // namespace detail

struct Reader::Impl {
    std::string displayName;
    std::vector<std::uint8_t> image;
    layout::Format fmt;
    std::size_t pageCount = 0;
    MdbHandle* mdb = nullptr;
    std::vector<detail::TableInfo> infos;
    std::vector<TableSchema> schemas;
    std::vector<IntegrityWarning> warnings;

    // Scratch space reused for every row.
    std::vector<detail::Field> fields;
    std::vector<unsigned> varOffsets;
    std::vector<std::uint8_t> lval;

    // In a sound file every page belongs to one object, so no more than the
    // file's size is ever read as table definitions, or as long values in
    // one pass over a table. Damaged files that point many objects at the
    // same pages stop here instead of taking quadratic time.
    mutable std::size_t tdefBudget = 0;
    std::size_t lvalBudget = 0;

    ~Impl()
    {
        if (mdb)
            mdb_close(mdb);
    }

    [[noreturn]] void damaged(const std::string& what) const
    {
        throw Error(zandrel::ErrorCode::DatabaseDamaged, {displayName, what}, "'" + displayName + "' is damaged: " + what + ".");
    }
    [[noreturn]] void notJet(const std::string& what) const
    {
        throw Error(zandrel::ErrorCode::NotADatabase, {displayName, what}, "'" + displayName + "' is not a Jet database: " + what + ".");
    }

    const std::uint8_t* page(std::uint32_t n) const { return image.data() + std::size_t(n) * fmt.pageSize; }

    void checkHeader(const std::string& password, std::uint64_t fileSize);
    void finishOpen();
    void decrypt();
    std::vector<std::uint8_t> tdefBytes(std::uint32_t first, const std::string& table) const;
    detail::TableInfo parseTdef(std::uint32_t first, const std::string& table) const;
    bool findRow(std::uint32_t pageNo, unsigned row, std::size_t& start, std::size_t& size) const;
    std::string walkMap(const std::uint8_t* map, std::size_t size,
                        const std::function<void(std::uint64_t)>& onPage) const;
    std::vector<std::uint32_t> ownedPages(const std::uint8_t* map, std::size_t size, const detail::TableInfo& t) const;
    std::vector<bool> freePages() const;
    template <class OnRow>
    void forEachRow(std::uint32_t pageNo, bool strict, OnRow&& onRow) const;
    std::uint64_t countRows(const detail::TableInfo& t) const;
    void checkRowCount(const detail::TableInfo& t, std::uint64_t rows);
    void findUnlistedTables(const std::vector<std::uint32_t>& listed, const std::map<std::uint32_t, std::string>& dropped);
    void crack(const detail::TableInfo& t, const std::uint8_t* pg, std::size_t rs, std::size_t re);
    void crackJet3(const std::uint8_t* pg, std::size_t rs, std::size_t re, std::size_t maskLen, unsigned varCount);
    void decode(const detail::TableInfo& t, const detail::Column& c, const std::uint8_t* pg, const detail::Field& f, Value& v);
    void readLongValue(const detail::TableInfo& t, const detail::Column& c, const std::uint8_t* p, std::size_t n);
    void scan(detail::TableInfo& t, const detail::RowFn& onRow, const detail::RowFn& onDeleted = nullptr);
    void readCatalog();
};

// Every row of a data page that holds bytes, with whether it is marked
// deleted. strict: a row table or a live row reaching outside the page is
// an error; otherwise (counting rows before they are read) it is passed over.
template <class OnRow>
void Reader::Impl::forEachRow(std::uint32_t pageNo, bool strict, OnRow&& onRow) const
{
    const std::uint8_t* p = page(pageNo);
    const unsigned rows = layout::readLe16(p + fmt.rowCountOffset);
    if (fmt.rowCountOffset + 2 + std::size_t(rows) * 2 > fmt.pageSize) {
        if (!strict)
            return;
        damaged("data page " + std::to_string(pageNo) + " claims " + std::to_string(rows) + " rows");
    }
    for (unsigned r = 0; r < rows; ++r) {
        const bool deleted = (layout::readLe16(p + fmt.rowCountOffset + 2 + 2 * r) & layout::RowDeleted) != 0;
        std::size_t start = 0, size = 0;
        if (!findRow(pageNo, r, start, size)) {
            if (strict && !deleted)
                damaged("row " + std::to_string(r) + " of data page " + std::to_string(pageNo) +
                        " lies outside the page");
            continue;
        }
        if (size != 0)
            onRow(start, size, deleted);
    }
}

} // namespace jet
