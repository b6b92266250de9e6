/*
 * Turns a JSON manifest into a viewer installation. readManifest parses it into a Manifest,
 * resolving movie and music paths against the manifest's folder; validateManifest checks ids,
 * references, text lengths, the password and every movie. packInstallation validates again, writes
 * the movies into containers under Data and reads each back, writes Database/Configure.mdb from
 * catalogueTables and Settings.ini.def with the split password, copies the music program, and only
 * then renames the finished temporary folder into place. Manifest problems name the item they
 * concern.
 */
#include "authoring/installation_builder.h"

#include "jet/types.h"
#include "jet/utf16.h"
#include "jet/writer.h"
#include "media/container_writer.h"
#include "media/media_item.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/shared_names.h"
#include "platform/text_encoding.h"
#include "swf/header.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace authoring {

namespace fs = std::filesystem;
namespace media = zandrel::media;

namespace {

// Every manifest error reads "manifest: <where>: <what>", with where such as "entry 7" or "paths
// item 2".
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw zandrel::Error("manifest: " + where + ": " + what);
}

// ------------------------------------------------------------ reading JSON

class JsonReader {
public:
    // where names the part being read and prefixes every error this reader raises.
    explicit JsonReader(std::string where) : m_where(std::move(where)) {}

    QJsonValue field(const QJsonObject& o, const char* name, bool required) const
    {
        const QJsonValue v = o.value(QLatin1String(name));
        // Only an absent field counts as missing; an explicit null passes here and is left to the
        // caller.
        if (required && v.isUndefined())
            fail(m_where, std::string("field \"") + name + "\" is missing");
        return v;
    }

    int32_t integer(const QJsonObject& o, const char* name) const
    {
        return toInt32(field(o, name, true), name);
    }

    int32_t toInt32(const QJsonValue& v, const std::string& name) const
    {
        // !v.isDouble() rejects non-numbers before any cast; 3.5 then fails the round trip through
        // int64_t, and 2147483648 the upper bound.
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || d != double(int64_t(d)) || d < std::numeric_limits<int32_t>::min() ||
            d > std::numeric_limits<int32_t>::max())
            fail(m_where, "field \"" + name + "\" must be a 32-bit integer");
        return int32_t(d);
    }

    std::string text(const QJsonObject& o, const char* name, bool required) const
    {
        const QJsonValue v = field(o, name, required);
        // A null text counts as empty, even for a required field.
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString())
            fail(m_where, std::string("field \"") + name + "\" must be text");
        return v.toString().toStdString();
    }

    QJsonArray array(const QJsonObject& o, const char* name, bool required) const
    {
        const QJsonValue v = field(o, name, required);
        // An absent list is empty; a null one is not a list and fails.
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(m_where, std::string("field \"") + name + "\" must be a list");
        return v.toArray();
    }

    QJsonObject object(const QJsonValue& v) const
    {
        if (!v.isObject())
            fail(m_where, "must be an object");
        return v.toObject();
    }

private:
    std::string m_where;
};

// ------------------------------------------------------------ checks

size_t utf16Length(const std::string& text)
{
    // Column limits are counted in UTF-16 code units, so a character outside the Basic
    // Multilingual Plane counts as two.
    return jet::utf8ToUtf16(text).size();
}

void checkText(const std::string& where, const char* field, const std::string& text, size_t limit)
{
    // Validity is checked first so the UTF-16 conversion only sees valid UTF-8; a limit of 0 means
    // no length check.
    if (!platform::isValidUtf8(text))
        fail(where, std::string("field \"") + field + "\" is not valid UTF-8");
    if (limit && utf16Length(text) > limit) {
        fail(where, std::string("field \"") + field + "\" is too long for its column (" +
                        std::to_string(utf16Length(text)) + " characters, at most " + std::to_string(limit) + ")");
    }
}

std::string entryName(const CatalogueItem& e)
{
    return "entry " + std::to_string(e.id);
}

// Nothing when the file is a whole Flash movie (swf::checkMovie, the rule
// verify applies to the installation); else what is wrong.
std::optional<std::string> flashFileProblem(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return "no such file: " + file.string();
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return "cannot read " + file.string() + ": " + f.errorString().toStdString();
    // checkMovie reads through this callback; a failed seek reports -1 and a short read returns
    // the bytes actually read.
    const swf::MovieCheck check = swf::checkMovie(f.size(), [&f](std::int64_t offset, void* to, std::int64_t count) {
        return f.seek(offset) ? std::int64_t(f.read(static_cast<char*>(to), count)) : std::int64_t(-1);
    });
    if (check.whole())
        return std::nullopt;
    // The message carries the file's path because the caller names only the entry.
    return check.message + " (" + file.string() + ")";
}

// ------------------------------------------------------------ tables

std::vector<jet::TableData> catalogueTables(const Manifest& m,
                                            const std::vector<media::ContainerItem>& locations)
{
    using jet::Cell;
    using jet::ColumnType;
    std::vector<jet::TableData> tables;

    // One row per class path with its four class slots as the path holds them.
    jet::TableData relation{"ClassRelation",
                            {{"ID", ColumnType::Long},
                             {"Class1", ColumnType::Long},
                             {"Class2", ColumnType::Long},
                             {"Class3", ColumnType::Long},
                             {"Class4", ColumnType::Long}},
                            {}};
    for (const ClassPath& p : m.paths) {
        relation.rows.push_back({int64_t(p.id), int64_t(p.classes[0]), int64_t(p.classes[1]),
                                 int64_t(p.classes[2]), int64_t(p.classes[3])});
    }
    tables.push_back(std::move(relation));

    for (int level = 0; level < 4; ++level) {
        // Tables ClassData1 to ClassData4, one per level, each with its classes' ids and captions.
        jet::TableData t{"ClassData" + std::to_string(level + 1),
                         {{"ID", ColumnType::Long}, {"Caption", ColumnType::Text, kClassCaptionSize}},
                         {}};
        for (const ClassItem& c : m.classes[size_t(level)])
            t.rows.push_back({int64_t(c.id), c.caption});
        tables.push_back(std::move(t));
    }

    jet::TableData entities{"EntityData",
                            {{"ID", ColumnType::Long},
                             {"Caption", ColumnType::Text, kEntryCaptionSize},
                             {"Keywords", ColumnType::Memo},
                             {"RefNo", ColumnType::Text, kRefNoTextSize}},
                            {}};
    jet::TableData classify{"EntityClassify", {{"Entity", ColumnType::Long}, {"ClassR", ColumnType::Long}}, {}};
    jet::TableData located{"EntityEnData",
                         {{"RefNo", ColumnType::Long},
                          {"SerialNo", ColumnType::Text, kSerialNoSize},
                          {"BeginP", ColumnType::Long},
                          {"EndP", ColumnType::Long}},
                         {}};
    for (size_t i = 0; i < m.entries.size(); ++i) {
        const CatalogueItem& e = m.entries[i];
        // Empty keywords become a null cell rather than empty text; the reference number is stored
        // as text here, 1001 as "1001", but as a number in EntityEnData.
        entities.rows.push_back({int64_t(e.id), e.caption, e.keywords.empty() ? Cell{} : Cell{e.keywords},
                                 std::to_string(e.refNo)});
        for (int32_t path : e.paths)
            classify.rows.push_back({int64_t(e.id), int64_t(path)});
        // locations must match entries one for one and in order, as packInstallation builds it.
        const media::ContainerItem& at = locations[i];
        // Where the movie lies: its container's serial number and its begin and end positions in
        // that container.
        located.rows.push_back({int64_t(e.refNo), at.SerialNo, int64_t(at.BeginP), int64_t(at.EndP)});
    }
    tables.push_back(std::move(entities));
    tables.push_back(std::move(classify));
    tables.push_back(std::move(located));
    return tables;
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // Tested after close so errors while flushing count too.
    if (!out)
        throw zandrel::Error("cannot write " + file.string());
}

} // namespace

// ------------------------------------------------------------ public

Manifest readManifest(const fs::path& file)
{
    // Read and parse errors name the manifest file; field errors go through fail and name the item
    // instead.
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        throw zandrel::Error("cannot read the manifest " + file.string() + ": " + f.errorString().toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (doc.isNull()) {
        throw zandrel::Error("manifest " + file.string() + " is not valid JSON: " + error.errorString().toStdString() +
                             " at byte " + std::to_string(error.offset));
    }
    if (!doc.isObject())
        throw zandrel::Error("manifest " + file.string() + " must hold one JSON object");
    const QJsonObject root = doc.object();
    // Relative movie and music paths are taken from the manifest's folder: with the manifest at
    // /x/m.json, "movies/1.swf" becomes /x/movies/1.swf.
    const fs::path base = file.parent_path();

    Manifest m;
    const JsonReader top("top level");
    m.password = top.text(root, "password", false);
    if (root.contains(QLatin1String("containerSizeLimit"))) {
        const double limit = root.value(QLatin1String("containerSizeLimit")).toDouble(-1);
        if (limit < 1 || limit > double(std::numeric_limits<int32_t>::max()) || limit != double(int64_t(limit)))
            fail("top level", "field \"containerSizeLimit\" must be a whole number of bytes from 1 to 2147483647");
        m.containerSizeLimit = int64_t(limit);
    }

    if (const std::string music = top.text(root, "musicProgram", false); !music.empty())
        m.musicProgram = fs::path(music).is_absolute() ? fs::path(music) : base / music;

    const QJsonArray levels = top.array(root, "classes", true);
    // Levels are positional: the first list is level 1, and there are at most four, matching
    // ClassRelation's four class columns.
    if (levels.size() > 4)
        fail("top level", "field \"classes\" has more than four levels");
    for (qsizetype level = 0; level < levels.size(); ++level) {
        const std::string where = "classes level " + std::to_string(level + 1);
        if (!levels[level].isArray())
            fail(where, "must be a list");
        const QJsonArray list = levels[level].toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const JsonReader r(where + " item " + std::to_string(i + 1));
            const QJsonObject o = r.object(list[i]);
            // Captions are only read here; their encoding and length are checked in
            // validateManifest.
            m.classes[size_t(level)].push_back({r.integer(o, "id"), r.text(o, "caption", true)});
        }
    }

    const QJsonArray paths = top.array(root, "paths", true);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const JsonReader r("paths item " + std::to_string(i + 1));
        const QJsonObject o = r.object(paths[i]);
        ClassPath p;
        p.id = r.integer(o, "id");
        const QJsonArray classes = r.array(o, "classes", true);
        // Class slots after the listed ids keep ClassPath's defaults.
        if (classes.isEmpty() || classes.size() > 4)
            fail("path " + std::to_string(p.id), "field \"classes\" must list one to four class ids");
        for (qsizetype k = 0; k < classes.size(); ++k)
            p.classes[size_t(k)] = r.toInt32(classes[k], "classes");
        m.paths.push_back(p);
    }

    const QJsonArray entries = top.array(root, "entries", true);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const JsonReader r("entries item " + std::to_string(i + 1));
        const QJsonObject o = r.object(entries[i]);
        CatalogueItem e;
        e.id = r.integer(o, "id");
        // Once the id is known, later errors name the entry by it rather than by its position in
        // the list.
        const JsonReader named("entry " + std::to_string(e.id));
        e.caption = named.text(o, "caption", true);
        e.keywords = named.text(o, "keywords", false);
        e.refNo = named.integer(o, "refNo");
        // paths may be absent, which leaves the entry without any EntityClassify row.
        for (const QJsonValue& v : named.array(o, "paths", false))
            e.paths.push_back(named.toInt32(v, "paths"));
        const std::string movie = named.text(o, "movie", true);
        if (movie.empty())
            fail("entry " + std::to_string(e.id), "field \"movie\" is empty");
        e.movie = fs::path(movie).is_absolute() ? fs::path(movie) : base / movie;
        m.entries.push_back(std::move(e));
    }
    return m;
}

void validateManifest(const Manifest& m)
{
    if (utf16Length(m.password) > size_t(kPasswordSize))
        fail("top level", "field \"password\" is longer than " + std::to_string(kPasswordSize) + " characters");
    checkText("top level", "password", m.password, 0);
    // Checked byte by byte, so bytes of multibyte UTF-8 characters, all 0x80 or above, pass;
    // packInstallation also checks the password reads back from Settings.ini.def unchanged.
    for (unsigned char c : m.password) {
        if (c < 0x20 || c == '"' || c == '\'' || c == ';')
            fail("top level", "field \"password\" may not hold control characters, quotes or ';'");
    }
    if (!m.password.empty() && (m.password.front() == ' ' || m.password.back() == ' '))
        fail("top level", "field \"password\" may not begin or end with a blank");
    // Also covers a Manifest built in code rather than read from JSON, as the demo's is.
    if (m.containerSizeLimit < 1 || m.containerSizeLimit > std::numeric_limits<int32_t>::max())
        fail("top level", "field \"containerSizeLimit\" must be from 1 to 2147483647");

    if (!m.musicProgram.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(m.musicProgram, ec))
            fail("top level", "field \"musicProgram\": no such file: " + m.musicProgram.string());
    }

    // Class ids need only be unique within their level; the same id may appear on two levels.
    std::array<std::set<int32_t>, 4> classIds;
    for (size_t level = 0; level < 4; ++level) {
        for (const ClassItem& c : m.classes[level]) {
            const std::string where = "class " + std::to_string(c.id) + " of level " + std::to_string(level + 1);
            if (c.id == -1)
                fail(where, "field \"id\" may not be -1, which marks the end of a path");
            if (!classIds[level].insert(c.id).second)
                fail(where, "field \"id\" is used twice on this level");
            checkText(where, "caption", c.caption, kClassCaptionSize);
        }
    }

    std::set<int32_t> pathIds;
    for (const ClassPath& p : m.paths) {
        const std::string where = "path " + std::to_string(p.id);
        if (!pathIds.insert(p.id).second)
            fail(where, "field \"id\" is used twice");
        // Example: {101, 201, -1, -1} passes; {101, -1, 301, -1} fails because 301 follows the
        // end; a path starting with -1 fails; and each id must exist on its own level, so 201 must
        // be a level-2 class.
        bool ended = false;
        for (size_t level = 0; level < 4; ++level) {
            const int32_t c = p.classes[level];
            if (c == -1) {
                if (level == 0)
                    fail(where, "field \"classes\" must start with a class of level 1");
                ended = true;
                continue;
            }
            if (ended)
                fail(where, "field \"classes\" names a class below the path's end (-1)");
            if (!classIds[level].count(c)) {
                fail(where, "field \"classes\" names class " + std::to_string(c) + ", unknown on level " +
                                std::to_string(level + 1));
            }
        }
    }

    // Entry ids and reference numbers are each unique across entries; one number may serve as both
    // an id and a reference number.
    std::set<int32_t> entryIds, refNos;
    for (const CatalogueItem& e : m.entries) {
        const std::string where = entryName(e);
        if (!entryIds.insert(e.id).second)
            fail(where, "field \"id\" is used twice");
        if (!refNos.insert(e.refNo).second)
            fail(where, "field \"refNo\" " + std::to_string(e.refNo) + " is used by another entry");
        checkText(where, "caption", e.caption, kEntryCaptionSize);
        checkText(where, "keywords", e.keywords, 0);
        std::set<int32_t> filed;
        for (int32_t p : e.paths) {
            if (!pathIds.count(p))
                fail(where, "field \"paths\" names path " + std::to_string(p) + ", which the manifest does not have");
            if (!filed.insert(p).second)
                fail(where, "field \"paths\" names path " + std::to_string(p) + " twice");
        }
        if (const std::optional<std::string> problem = flashFileProblem(e.movie))
            fail(where, "field \"movie\": " + *problem);
        std::error_code ec;
        // With an error code, file_size gives the largest unsigned value, which turns into -1 here
        // and passes; flashFileProblem has already refused a missing or unreadable file.
        if (int64_t(fs::file_size(e.movie, ec)) > m.containerSizeLimit)
            fail(where, "field \"movie\": the file is larger than the container size limit");
    }
}

void checkOutputFolder(const fs::path& outDir)
{
    std::error_code ec;
    // Passes when the folder is absent or an empty folder; a file, or a folder with anything in
    // it, is refused.
    if (fs::exists(outDir, ec) && !(fs::is_directory(outDir, ec) && fs::is_empty(outDir, ec)))
        throw zandrel::Error("the output folder " + outDir.string() + " already exists and is not empty");
}

std::pair<std::string, std::string> splitPassword(const std::string& password)
{
    const std::u32string chars = [&] {
        std::u32string out;
        const QList<uint> ucs4 = QString::fromStdString(password).toUcs4();
        out.assign(ucs4.begin(), ucs4.end());
        return out;
    }();
    // Splits by code points so no UTF-8 sequence is cut; the first half takes the odd one: 15
    // characters give 8 and 7, "abcde" gives "abc" and "de".
    const size_t half = (chars.size() + 1) / 2;
    const QString first = QString::fromUcs4(chars.data(), qsizetype(half));
    const QString rest = QString::fromUcs4(chars.data() + half, qsizetype(chars.size() - half));
    return {first.toStdString(), rest.toStdString()};
}

void packInstallation(const Manifest& m, const fs::path& outDir)
{
    validateManifest(m);

    const fs::path target = fs::absolute(outDir).lexically_normal();
    // lexically_normal keeps a trailing separator, leaving an empty file name: for "out/inst/" the
    // path ends in inst/, so its parent is taken twice to reach out.
    const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    checkOutputFolder(target);
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        throw zandrel::Error("cannot create the folder " + parent.string() + ": " + ec.message());

    // Everything goes into a temporary folder beside the target first.
    QTemporaryDir work(QString::fromStdString((parent / ("." + target.filename().string() + "-XXXXXX")).string()));
    if (!work.isValid())
        throw zandrel::Error("cannot create a folder beside " + target.string() + ": " + work.errorString().toStdString());
    const fs::path root = work.path().toStdString();
    fs::create_directories(root / "Database");
    fs::create_directories(root / "Data");

    media::ContainerWriterOptions options;
    options.maxContainerSize = m.containerSizeLimit;
    // Movies are added in entry order, so locations[i] is where entry i lies, which the read-back
    // and catalogueTables depend on.
    media::ContainerWriter containers(root / "Data", options);
    std::vector<media::ContainerItem> locations;
    for (const CatalogueItem& e : m.entries) {
        try {
            locations.push_back(containers.addFile(e.movie));
        } catch (const zandrel::Error& error) {
            // Rethrown with the entry's name so the error says which movie failed.
            fail(entryName(e), std::string("field \"movie\": ") + error.what());
        }
    }
    // Finished before the read-back below opens the containers.
    containers.finish();

    // Read the head of every item back as the viewer will (descrambled).
    for (size_t i = 0; i < m.entries.size(); ++i) {
        media::MediaSource source;
        const media::MediaStatus status = media::MediaSource::open(
            (root / "Data" / locations[i].SerialNo).string(), locations[i].BeginP, locations[i].EndP, source);
        if (!status.ok())
            fail(entryName(m.entries[i]), "field \"movie\": " + status.message());
        std::ifstream in(m.entries[i].movie, std::ios::binary);
        char expected[64] = {}, stored[64] = {};
        // Up to 64 bytes, fewer for a shorter movie: gcount gives how many were read, and the
        // stored copy must match that many.
        const auto count = in.read(expected, sizeof expected).gcount();
        if (source.readPlain(0, stored, count) != count || std::memcmp(expected, stored, size_t(count)) != 0)
            fail(entryName(m.entries[i]), "field \"movie\": the container does not give the movie back");
    }

    // The database is written with the same password that Settings.ini.def carries.
    jet::writeDatabase(root / "Database" / "Configure.mdb", catalogueTables(m, locations), m.password);

    // The password goes in two halves under pss and mypi in section DuVize, then is read back and
    // joined to check the round trip.
    const auto [pss, mypi] = splitPassword(m.password);
    std::string settings = platform::IniFile::withValue({}, "DuVize", "pss", pss);
    settings = platform::IniFile::withValue(settings, "DuVize", "mypi", mypi);
    const auto readPss = platform::IniFile::findValue(settings, "DuVize", "pss");
    const auto readMypi = platform::IniFile::findValue(settings, "DuVize", "mypi");
    if (std::string(readPss.value_or("")) + std::string(readMypi.value_or("")) != m.password)
        fail("top level", "field \"password\" does not read back from Settings.ini.def unchanged");
    writeFile(root / "Settings.ini.def", settings);

    if (!m.musicProgram.empty()) {
        std::string name = zandrel::InstallationMusicProgram;
        // Backslashes in the name become '/' so any folder parts in it act as folders on this
        // platform.
        std::replace(name.begin(), name.end(), '\\', '/');
        const fs::path music = root / name;
        fs::copy_file(m.musicProgram, music, ec);
        if (ec)
            throw zandrel::Error("cannot copy " + m.musicProgram.string() + " into the installation: " + ec.message());
        // Execute bits are added to whatever the copy got; a failure here is not reported.
        fs::permissions(music, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
    }

    // remove deletes only a file or an empty folder, and checkOutputFolder above admits only an
    // absent or empty target.
    if (fs::exists(target, ec))
        fs::remove(target, ec); // the empty folder it may be
    fs::rename(root, target, ec);
    if (ec)
        throw zandrel::Error("cannot move the installation into " + target.string() + ": " + ec.message());
    // The folder has been moved, so QTemporaryDir must not try to delete it on destruction.
    work.setAutoRemove(false);
    // The temporary folder was private; an installation is for every user.
    fs::permissions(target,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
}

} // namespace authoring
