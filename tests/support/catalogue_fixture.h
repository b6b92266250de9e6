#pragma once
// Catalogue databases for the data tests, written with the product's Jet
// writer into a fresh installation directory.
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/key_caption_list.h"
#include "jet/types.h"

namespace datatest {

using jet::Cell;

inline const Cell Null = std::monostate{};

// The tables of a catalogue, filled row by row in stored order.
class Catalogue {
public:
    // numbersAsText: ClassRelation.Class1..Class4, EntityData.ID and
    // EntityEnData.RefNo stored as Text instead of Long, as some catalogues
    // have them; numbers given for them are written as text.
    explicit Catalogue(bool numbersAsText = false);

    Catalogue& path(std::int64_t id, Cell c1, Cell c2 = std::int64_t(-1), Cell c3 = std::int64_t(-1),
                    Cell c4 = std::int64_t(-1));
    Catalogue& classData(int level, std::int64_t id, Cell caption);
    Catalogue& entry(std::int64_t id, Cell caption, Cell keywords, Cell refNo);
    Catalogue& file(std::int64_t entity, std::int64_t path);
    Catalogue& media(Cell refNo, Cell serialNo, std::int64_t beginP, std::int64_t endP);
    // Leaves a column out of a table (for statements that must fail).
    Catalogue& dropColumn(const std::string& table, const std::string& column);

    std::vector<jet::TableData> tables() const;
    void write(const std::filesystem::path& file, const std::string& password = {}) const;

private:
    jet::TableData& table(const std::string& name);
    void addRow(const std::string& table, std::vector<Cell> row);
    std::vector<jet::TableData> tables_;
};

// An installation directory: Database/Configure.mdb and Settings.ini.def
// whose [DuVize] pss and mypi together give Password.
class Installation {
public:
    static constexpr const char* Password = "Ab3Zx9";
    Installation();
    std::string dir() const;
    std::filesystem::path databaseFile() const;
    void write(const Catalogue& catalogue, const std::string& password = Password) const;

private:
    QTemporaryDir temp_;
};

// A small catalogue with four class levels (the tests name its rows):
// paths 1 (5,12,3), 2 (5,12,4), 3 (5,12), 4 (5), 5 (7), 6 (5,1),
// 7 (5,12,3,9), 8 (9); entries filed at several of them, some captions,
// keywords and RefNos empty or NULL; media rows for RefNo 1001, 1002 (twice)
// and -5.
Catalogue sampleCatalogue(bool numbersAsText = false);

// The list's lines as "name=value|name=value|...".
std::string linesOf(const zandrel::KeyCaptionList& list);

// The message of the zandrel::Error body throws, or "(no error)".
std::string errorOf(const std::function<void()>& body);

} // namespace datatest
