// site: the catalogue as a static web site (the page, the player's files,
// the catalogue as JSON and every movie made ready for the player), for any
// web server to serve.
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "authoring/installation_builder.h"
#include "cli/cli.h"
#include "cli/json_writer.h"
#include "cli/media_location.h"
#include "cli/progress_bar.h"
#include "cli/site_movie.h"
#include "data/catalog_connection.h"
#include "data/catalog_model.h"
#include "data/database.h"
#include "data/han_tables.h"
#include "data/media_index.h"
#include "data/search_keys.h"
#include "data/text_values.h"
#include "media/media_item.h"
#include "viewer/player_files.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

namespace fs = std::filesystem;

namespace {

// The page's own files, kept in the program (share/site/).
const char* const PageFiles[] = {"index.html", "site.js", "site.css"};

// The player's files the viewer uses.
fs::path locateRuffle()
{
    // An empty path means the viewer found no player folder.
    const QString dir = viewer::locateRuffle();
    if (dir.isEmpty())
        throw zandrel::Error("the movie player's files (ruffle.js) are not installed; run scripts/setup"
                             " or set ZANDREL_RUFFLE_DIR");
    return dir.toStdString();
}

// A new file of the site (in the folder only this run writes).
void writeFile(const fs::path& path, const char* data, std::size_t size)
{
    // The file is created or truncated; the 0666 mode is reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && platform::writeAll(fd, std::string_view(data, size));
    // errno is saved before close, so a failing write reports its own cause rather than whatever
    // close leaves behind.
    int error = errno;
    // A close failure is reported only when the write succeeded, so the first error is the one
    // reported.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        throw zandrel::Error("cannot write " + path.string() + ": " + std::strerror(error));
}

// This overload passes a Qt byte array's data and size to the descriptor-based writer.
void writeFile(const fs::path& path, const QByteArray& data)
{
    writeFile(path, data.constData(), std::size_t(data.size()));
}

// The player's files as the viewer installs them: scripts, code, licences.
void copyRuffle(const fs::path& from, const fs::path& to)
{
    // Only regular files ending in .js or .wasm, or starting with LICENSE, are copied; copy_file
    // with default options reports an error if the target already exists.
    fs::create_directories(to);
    for (const fs::directory_entry& file : fs::directory_iterator(from)) {
        const std::string name = file.path().filename().string();
        const bool wanted = name.ends_with(".js") || name.ends_with(".wasm") || name.starts_with("LICENSE");
        if (!wanted || !file.is_regular_file())
            continue;
        std::error_code ec;
        fs::copy_file(file.path(), to / name, ec);
        if (ec)
            throw zandrel::Error("cannot copy " + file.path().string() + ": " + ec.message());
    }
}

// The node is written in compact form: "t" is the caption, entries carry "r" for their RefNo, and
// every other node carries "c" for its children, recursively.
void writeNode(cli::JsonWriter& json, const zandrel::CatalogNode& node)
{
    json.beginObject();
    json.key("t");
    json.value(node.caption);
    if (node.kind == zandrel::CatalogNode::Kind::Entry) {
        json.key("r");
        json.value(static_cast<std::int64_t>(node.refNo));
    } else {
        json.key("c");
        json.beginArray();
        for (const zandrel::CatalogNode& child : node.children)
            writeNode(json, child);
        json.endArray();
    }
    json.endObject();
}

// Every entry row in stored order, as the documented search and the search
// keys see it: the texts as stored (the documented search matches those),
// trimmed (as lists show them), their keys, and whether a text is missing.
void writeEntries(cli::JsonWriter& json, zandrel::CatalogQuery& query)
{
    // The shared query is closed and given new SQL, so whatever it held before is lost; it is
    // closed again at the end.
    query.close();
    // The two extra columns are computed in SQL and mark NULL texts; they become the "nt" and "nk"
    // flags.
    query.setSql("SELECT *, Caption IS NULL AS ZandrelNoCaption, Keywords IS NULL AS ZandrelNoKeywords "
                 "FROM EntityData ORDER BY EntityData.rowid");
    query.open();
    zandrel::SearchKeyMaker maker;
    std::vector<std::string> keys;
    // Keys from the caption and keywords go into one list in first-seen order, skipping empty keys
    // and duplicates. The reference from make is used before the next call.
    auto addKeys = [&](const std::string& text) {
        const zandrel::TextKeys& k = maker.make(text);
        for (const std::string* key : {&k.simplified, &k.folded, &k.pinyin, &k.initials}) {
            if (!key->empty() && std::find(keys.begin(), keys.end(), *key) == keys.end())
                keys.push_back(*key);
        }
    };
    json.beginArray();
    while (!query.eof()) {
        const std::string rawCaption = query.fieldAsText("Caption");
        const std::string rawKeywords = query.fieldAsText("Keywords");
        const std::string caption = zandrel::TrimText(rawCaption);
        const std::string keywords = zandrel::TrimText(rawKeywords);
        const std::string refNo = zandrel::TrimText(query.fieldAsText("RefNo"));
        json.beginObject();
        json.key("id");
        json.value(zandrel::TrimText(query.fieldAsText("ID")));
        json.key("t");
        json.value(caption);
        // "lt" appears only when trimming changed the caption: " Cat " gives t "Cat" and lt " Cat
        // ".
        if (rawCaption != caption) {
            json.key("lt");
            json.value(rawCaption);
        }
        if (query.fieldAsInteger("ZandrelNoCaption")) {
            json.key("nt");
            json.value(true);
        }
        json.key("k");
        // The keywords are written untrimmed, and trimmed only for making keys.
        json.value(rawKeywords);
        if (query.fieldAsInteger("ZandrelNoKeywords")) {
            json.key("nk");
            json.value(true);
        }
        json.key("r");
        // A RefNo that StrToInt rejects is written as null instead of failing the whole site.
        try {
            json.value(static_cast<std::int64_t>(zandrel::StrToInt(refNo)));
        } catch (const zandrel::Error&) {
            json.null();
        }
        keys.clear();
        addKeys(caption);
        addKeys(keywords);
        // Each key is followed by a newline, so the keys "a" and "b" give "a\nb\n", and an entry
        // without keys gives "".
        std::string joined;
        for (const std::string& key : keys)
            joined += key + '\n';
        json.key("s");
        json.value(joined);
        json.endObject();
        query.next();
    }
    json.endArray();
    query.close();
}

// Traditional characters with their simplified forms, one pair after the
// other: the page simplifies what people type as the search does.
std::string simplifiedPairs()
{
    // Each pair is the UTF-8 of the traditional character followed directly by that of its
    // simplified form.
    std::string pairs;
    auto put = [&](char32_t c) {
        const QString text = QString::fromUcs4(&c, 1);
        pairs += text.toStdString();
    };
    // Every code point in the range is tried, but only characters whose simplified form differs
    // from them are written.
    for (char32_t c = 0x2E80; c < 0x30000; ++c) {
        const char32_t s = zandrel::han::simplified(c);
        if (s != c) {
            put(c);
            put(s);
        }
    }
    return pairs;
}

// The outcome for one reference number: either problem is set, or file holds the written movie
// together with its stage size and colour.
struct MovieResult {
    std::string file;    // under the site
    std::string font;    // device font, under the site; empty when none
    std::string problem; // why there is no movie
    int width = 0, height = 0;
    // This background is kept when the movie is not made.
    std::uint32_t background = 0xFFFFFF;
};

// Only the low 24 bits are printed, as six lowercase hex digits: 0xFFFFFF gives "#ffffff", and
// 0x1000000 gives "#000000".
std::string colour(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", unsigned(rgb & 0xFFFFFF));
    return text;
}

int run(const cli::Invocation& inv)
{
    const std::vector<std::string> args = cli::positionalArguments(inv.args);
    if (args.empty())
        throw cli::UsageError("OUTDIR is missing");
    if (args.size() > 1)
        throw cli::UsageError("too many arguments");
    // A trailing slash leaves no filename: "/tmp/out/" normalises to a path without one, so its
    // parent "/tmp/out" is used.
    const fs::path target = fs::absolute(args.front()).lexically_normal();
    const fs::path outDir = target.has_filename() ? target : target.parent_path();
    // The output folder is checked before any database or movie work is done.
    authoring::checkOutputFolder(outDir);
    // The player's files are located early, so a missing player fails before the catalogue is
    // read.
    const fs::path ruffle = locateRuffle();

    zandrel::TdmeDatabase database;
    database.DataModuleCreate(inv.installDir);
    zandrel::CatalogNode tree;
    zandrel::BuildCatalogTree(tree, database.query());
    const std::vector<zandrel::MediaLocationRow> locations = zandrel::ListMediaLocations(database.query());
    const std::vector<zandrel::EntryReference> references = zandrel::ListEntryReferences(database.query());

    // The first row of a reference number is the one the viewer plays.
    std::map<std::int32_t, const zandrel::MediaLocationRow*> firstRow;
    // emplace keeps the first row for each reference number; rows whose RefNo did not parse are
    // skipped.
    for (const auto& row : locations)
        if (row.RefNo)
            firstRow.emplace(*row.RefNo, &row);
    // Each movie once, in the order its first entry is stored.
    std::vector<const zandrel::EntryReference*> jobs;
    std::set<std::int32_t> seen;
    std::int64_t totalBytes = 0;
    // A job is created for each distinct parsed RefNo, in entry order. The byte total adds EndP
    // minus BeginP of the first row when both are set and ordered: BeginP 100, EndP 600 adds 500.
    for (const auto& entry : references) {
        if (!entry.RefNo || !seen.insert(*entry.RefNo).second)
            continue;
        jobs.push_back(&entry);
        const auto it = firstRow.find(*entry.RefNo);
        if (it != firstRow.end() && it->second->BeginP && it->second->EndP && *it->second->EndP > *it->second->BeginP)
            totalBytes += std::int64_t(*it->second->EndP) - *it->second->BeginP;
    }

    // The parent is created so that the work folder can sit beside OUTDIR and the final rename
    // stays within one folder.
    const fs::path parent = outDir.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        throw zandrel::Error("cannot create the folder " + parent.string() + ": " + ec.message());
    // Everything goes into a hidden folder beside OUTDIR, renamed at the end.
    QTemporaryDir work(QString::fromStdString((parent / ("." + outDir.filename().string() + "-XXXXXX")).string()));
    // The folder name ends in "-XXXXXX", which QTemporaryDir replaces with unique characters.
    if (!work.isValid())
        throw zandrel::Error("cannot create a folder beside " + outDir.string() + ": " + work.errorString().toStdString());
    const fs::path root = work.path().toStdString();

    // The page files come from the program's Qt resources under ":/zandrel/site/".
    for (const char* name : PageFiles) {
        QFile page(QStringLiteral(":/zandrel/site/") + QString::fromLatin1(name));
        if (!page.open(QIODevice::ReadOnly))
            throw zandrel::Error(std::string("the page file ") + name + " is missing from the program");
        writeFile(root / name, page.readAll());
    }
    copyRuffle(ruffle, root / "ruffle");
    fs::create_directories(root / "movies");

    cli::SiteMovieMaker maker;
    std::map<std::u32string, std::string> fonts; // characters beyond printable ASCII -> file
    std::map<std::int32_t, MovieResult> movies;
    std::vector<std::string> failures;
    // The bar is sized by job count and by the byte total worked out above.
    cli::ProgressBar progress(jobs.size(), totalBytes);
    std::size_t done = 0, written = 0;
    std::int64_t bytes = 0;
    progress.update(0, 0, true);
    // One buffer is reused for every movie and resized to each length.
    QByteArray file;
    for (const zandrel::EntryReference* entry : jobs) {
        const std::int32_t refNo = *entry->RefNo;
        // operator[] creates a result for every job, so every reference number appears under
        // "movies", playable or not.
        MovieResult& result = movies[refNo];
        const auto it = firstRow.find(refNo);
        std::string serial;
        if (it == firstRow.end()) {
            result.problem = "the catalogue has no media location for it";
        } else {
            serial = it->second->SerialNo;
            zandrel::media::MediaSource source;
            try {
                cli::openMediaLocation(*it->second, database.paths(), source);
            } catch (const zandrel::Error& e) {
                result.problem = e.what();
            }
            if (result.problem.empty()) {
                // A negative count means a read error and a short count means the container ends
                // early; only complete reads add to bytes.
                file.resize(qsizetype(source.length()));
                const std::int64_t got = source.readPlain(0, file.data(), source.length());
                if (got != source.length())
                    result.problem = got < 0 ? "the container cannot be read" : "the container ends before the movie";
                else
                    bytes += got;
            }
            if (result.problem.empty()) {
                try {
                    // If preparing the movie throws before result.file is set, the movie is marked
                    // unavailable. An error thrown after that comes from writing the site itself,
                    // and it is thrown again to stop the whole run.
                    cli::SiteMovie movie = maker.prepare(file);
                    result.file = "movies/" + std::to_string(refNo) + ".swf";
                    writeFile(root / result.file, movie.bytes);
                    result.width = movie.width;
                    result.height = movie.height;
                    result.background = movie.backgroundRgb;
                    if (!movie.deviceText.empty()) {
                        // Every font movie has printable ASCII: movies whose
                        // other characters are alike share one.
                        std::u32string key;
                        // Only characters outside 0x20–0x7E form the key: "AB中" gives "中", and
                        // movies with plain ASCII text all share the key "".
                        for (char32_t c : movie.deviceText)
                            if (c < 0x20 || c >= 0x7F)
                                key += c;
                        auto font = fonts.find(key);
                        if (font == fonts.end()) {
                            std::string name;
                            // When no font data comes back, the empty name is still cached, so
                            // that text is not tried again and its movies carry no font.
                            if (const std::optional<QByteArray> data = maker.deviceFont(movie.deviceText)) {
                                // Names are numbered by the map's size, which also counts cached
                                // empty names, so the numbers may skip: font-1.swf, then
                                // font-3.swf.
                                name = "movies/font-" + std::to_string(fonts.size() + 1) + ".swf";
                                writeFile(root / name, *data);
                            }
                            font = fonts.emplace(std::move(key), name).first;
                        }
                        result.font = font->second;
                    }
                    // written counts only the movies that were prepared and saved.
                    ++written;
                } catch (const zandrel::Error& e) {
                    if (!result.file.empty())
                        throw; // the site itself could not be written
                    result.problem = std::string("not a movie the player can show: ") + e.what();
                }
            }
        }
        if (!result.problem.empty())
            failures.push_back(zandrel::withVisibleNul("RefNo " + std::to_string(refNo) + " [" + entry->Caption + "]"
                + (serial.empty() ? "" : " (container \"" + serial + "\")") + ": " + result.problem));
        // Progress advances once per job, whatever the outcome.
        progress.update(++done, bytes);
    }
    progress.update(done, bytes, true);
    progress.done();

    {
        // The catalogue is written after the movies, so "movies" records every outcome.
        std::ofstream out(root / "catalogue.json", std::ios::binary | std::ios::trunc);
        cli::JsonWriter json(out);
        json.beginObject();
        json.key("rootCaption");
        json.value(zandrel::CatalogRootCaption);
        json.key("deviceFont");
        json.value(cli::SiteMovieMaker::deviceFontName());
        json.key("tree");
        writeNode(json, tree);
        json.key("entries");
        // writeEntries reuses the query after the tree and lists are built from it, and leaves it
        // closed.
        writeEntries(json, database.query());
        json.key("movies");
        json.beginObject();
        // The map orders reference numbers numerically, so the JSON keys follow that order.
        for (const auto& [refNo, movie] : movies) {
            json.key(std::to_string(refNo));
            json.beginObject();
            if (movie.problem.empty()) {
                json.key("file");
                json.value(movie.file);
                if (!movie.font.empty()) {
                    json.key("font");
                    json.value(movie.font);
                }
                json.key("width");
                json.value(movie.width);
                json.key("height");
                json.value(movie.height);
                json.key("background");
                json.value(colour(movie.background));
            } else {
                json.key("unavailable");
                json.value(movie.problem);
            }
            json.endObject();
        }
        json.endObject();
        json.key("simplified");
        json.value(simplifiedPairs());
        json.endObject();
        out << '\n';
        out.close();
        // Checking after close covers any write or flush error from the whole document.
        if (!out)
            throw zandrel::Error("cannot write " + (root / "catalogue.json").string());
    }

    // remove deletes only an empty folder; its error is ignored here, and a folder that is still
    // in place makes the rename fail.
    if (fs::exists(outDir, ec))
        fs::remove(outDir, ec); // the empty folder it may be
    // Renaming the whole work folder makes the finished site appear at OUTDIR in one step.
    fs::rename(root, outDir, ec);
    if (ec)
        throw zandrel::Error("cannot move the site into " + outDir.string() + ": " + ec.message());
    // Auto-removal is turned off only after a successful rename; on any earlier throw
    // QTemporaryDir deletes the partial work.
    work.setAutoRemove(false);
    // The temporary folder was private; a site is for every reader.
    fs::permissions(outDir,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);

    // The entry count includes repeated and unparsed RefNos, whereas the movie count is per
    // distinct reference number.
    std::cout << "Wrote the site of " << references.size() << (references.size() == 1 ? " entry" : " entries")
              << " with " << written << " of " << jobs.size() << " movies (" << cli::megabytes(bytes) << ") to "
              << outDir.string() << ".\n";
    if (!failures.empty()) {
        std::cerr << failures.size() << (failures.size() == 1 ? " movie is" : " movies are")
                  << " unavailable on the site:\n";
        for (const auto& f : failures)
            std::cerr << "  " << f << '\n';
        // The site is still written, but the status is 1 when any movie is unavailable.
        return 1;
    }
    return 0;
}

} // namespace

ZANDREL_CLI_COMMAND(cli::Command{
    "site",
    "site OUTDIR",
    "Write the catalogue as a static web site (page, player, catalogue as JSON, movies made ready to play) "
    "into OUTDIR, which must be new or empty",
    run,
});
