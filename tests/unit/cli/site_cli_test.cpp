// zandrel-cli site on installations whose containers are packed by the
// container writer: what it writes, what it does with movies it cannot
// extract, and the OUTDIR it refuses.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "swf/movie_writer.h"
#include "catalogue_fixture.h"
#include "media/container_writer.h"
#include "shell_command.h"
#include "test_support.h"
#include "viewer/swf/playable_movie.h"

#include <iconv.h>

#include <filesystem>

using datatest::Catalogue;
using shelltest::CliRun;
using datatest::Installation;
using testsupport::readFile;
namespace fs = std::filesystem;

namespace {

// A movie with one device-font text field and a trace of the same text.
std::string textMovie(int version, const std::string& text)
{
    // The FileAttributes tag belongs to SWF 8 and later, so the Flash 5 movie is written without
    // one.
    swf::MovieWriter movie(version, 320, 200, 12.0);
    if (version >= 8)
        movie.fileAttributes(0);
    movie.setBackgroundColor(0x102030);
    swf::EditText field;
    // A device font leaves the glyphs to the player, which is why the site checks later decide per
    // movie whether a separate font movie must ship beside it.
    field.fontId = movie.defineDeviceFont("_sans");
    // The field is 300 by 40 pixels, given in twips at 20 per pixel.
    field.bounds = {0, 300 * 20, 0, 40 * 20};
    field.initialText = text;
    movie.placeObject(1, movie.defineEditText(field));
    swf::ActionBuilder a;
    // The same text also goes into a trace action, so the string sits in the action bytecode as
    // well as in the field.
    a.push(text).trace();
    movie.doAction(a);
    movie.showFrame();
    const std::vector<uint8_t> bytes = movie.finish(version >= 6);
    return std::string(bytes.begin(), bytes.end());
}

class SiteCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using I = std::int64_t;
        using S = std::string;
        // Three playable movies: Latin and Chinese text at version 8, and GBK-encoded Chinese at
        // version 5, whose strings predate Unicode and so need converting before a player shows
        // them.
        latin = textMovie(8, "Banknote 100");
        chinese = textMovie(8, "人民币 100");
        flash5 = textMovie(5, testsupport::gbk("人民币 壹佰圆"));
        fs::create_directories(fs::path(installation.dir()) / "Data");
        zandrel::media::ContainerWriter writer(fs::path(installation.dir()) / "Data");
        const auto a = writer.add(latin);
        const auto b = writer.add(chinese);
        const auto c = writer.add(flash5);
        // Added last, this range is the tail of the container, so reaching 1000 bytes past its end
        // (RefNo 1005) overruns the file.
        const auto d = writer.add("not a movie at all");
        writer.finish();
        // Each catalogue entry takes an ID, a caption, keywords and a RefNo, and file() puts it
        // under a class path; the media rows map a RefNo to a container file and a byte range.
        catalogue.path(1, I(5)).classData(1, 5, S("人民币"));
        catalogue.entry(1, S("Latin"), S("纸币"), S("1001")).file(1, 1);
        catalogue.entry(2, S("Chinese"), Null(), S("1002")).file(2, 1);
        catalogue.entry(3, S("Flash 5"), Null(), S("1003")).file(3, 1);
        // A second entry sharing RefNo 1001, so the movie must be written once for two entries.
        catalogue.entry(4, S("Again"), Null(), S("1001")).file(4, 1);
        catalogue.media(I(1001), S("media001.DAT"), a.BeginP, a.EndP);
        // The container name is spelled in two letter cases across these rows, and all three
        // movies are expected to extract, so the lookup must ignore case.
        catalogue.media(I(1002), S("Media001.dat"), b.BeginP, b.EndP);
        catalogue.media(I(1003), S("Media001.dat"), c.BeginP, c.EndP);
        // Movies that cannot be had, each its own way.
        catalogue.entry(5, S("beyond"), Null(), S("1005")).file(5, 1);
        catalogue.entry(6, S("gone"), Null(), S("1006")).file(6, 1);
        catalogue.entry(7, S("junk"), Null(), S("1007")).file(7, 1);
        catalogue.entry(8, S("unlisted"), Null(), S("1008")).file(8, 1);
        // Seven distinct RefNos in all (1001, 1002, 1003, 1005, 1006, 1007, 1008), of which only
        // the first three can be extracted, giving the "3 of 7" in the summary.
        catalogue.media(I(1005), S("Media001.dat"), d.BeginP, d.EndP + 1000);
        // No file of this name is written into Data, so this range points into nothing.
        catalogue.media(I(1006), S("Gone.dat"), 0, 10);
        catalogue.media(I(1007), S("Media001.dat"), d.BeginP, d.EndP);
        installation.write(catalogue);
    }

    // A monostate cell stands for a NULL column value in the written database.
    static jet::Cell Null() { return std::monostate{}; }
    fs::path out() const { return fs::path(installation.dir()) / "web" / "site"; }

    // Every run gets "--install-dir DIR" in front, and the two prepends go in reverse so the flag
    // precedes its value; the long timeout allows for building a whole site.
    CliRun cli(QStringList arguments) const
    {
        arguments.prepend(QString::fromStdString(installation.dir()));
        arguments.prepend("--install-dir");
        shelltest::CliOptions options;
        options.timeoutMs = 120000;
        return shelltest::runCli(arguments, options);
    }

    QJsonObject json(const fs::path& file) const
    {
        // Malformed or non-object JSON gives an empty object, so a broken catalogue.json shows up
        // as failed lookups rather than a crash.
        return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file))).object();
    }

    Installation installation;
    Catalogue catalogue;
    std::string latin, chinese, flash5;
};

TEST_F(SiteCliTest, WritesTheSiteAndNamesEachMovieItCannotHave)
{
    const CliRun run = cli({"site", QString::fromStdString(out().string())});
    // Exit status 1 means the site was still written but some movies could not be had.
    EXPECT_EQ(run.status, 1) << run.err;
    for (const char* name : {"index.html", "site.js", "site.css", "ruffle/ruffle.js", "catalogue.json"})
        EXPECT_TRUE(fs::is_regular_file(out() / name)) << name;

    const QJsonObject movies = json(out() / "catalogue.json").value("movies").toObject();
    const struct {
        const char* refNo;
        const char* entry;
        const char* problem;
    } broken[] = {
        {"1005", "[beyond]", "beyond the end of container"},
        {"1006", "[gone]", "is missing"},
        {"1007", "[junk]", "not a movie"},
        {"1008", "[unlisted]", "no media location"},
    };
    for (const auto& b : broken) {
        const std::string line = std::string("RefNo ") + b.refNo + " " + b.entry;
        const std::size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << run.err;
        // The problem text must appear on the same stderr line as its RefNo and caption, cut at
        // the next newline.
        EXPECT_NE(run.err.substr(at, run.err.find('\n', at) - at).find(b.problem), std::string::npos) << run.err;
        EXPECT_TRUE(movies.value(b.refNo).toObject().value("unavailable").toString().contains(b.problem))
            << b.refNo;
        // No SWF is written for a movie that could not be extracted.
        EXPECT_FALSE(fs::exists(out() / "movies" / (std::string(b.refNo) + ".swf")));
    }
    EXPECT_NE(run.out.find("with 3 of 7 movies"), std::string::npos) << run.out;
    // Nothing left beside the site.
    EXPECT_EQ(std::distance(fs::directory_iterator(out().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SiteCliTest, MoviesAreMadeReadyAsTheViewerPlaysThem)
{
    cli({"site", QString::fromStdString(out().string())});
    const QJsonObject movies = json(out() / "catalogue.json").value("movies").toObject();
    // Movies the player reads as they are go byte for byte, once each.
    EXPECT_EQ(readFile(out() / "movies" / "1001.swf"), latin);
    EXPECT_EQ(readFile(out() / "movies" / "1002.swf"), chinese);
    // Flash 5 Chinese text: what the viewer gives its player.
    const QByteArray played = viewer::playableMovie(QByteArray::fromStdString(flash5)).bytes;
    // The viewer rewrites the Flash 5 movie, so an identical copy would prove the site skipped
    // that step.
    EXPECT_NE(played.toStdString(), flash5);
    EXPECT_EQ(readFile(out() / "movies" / "1003.swf"), played.toStdString());

    const QJsonObject first = movies.value("1001").toObject();
    EXPECT_EQ(first.value("file").toString(), "movies/1001.swf");
    EXPECT_EQ(first.value("width").toInt(), 320);
    EXPECT_EQ(first.value("height").toInt(), 200);
    EXPECT_EQ(first.value("background").toString(), "#102030");
    // Latin text needs the player's font only; Chinese text gets a font
    // movie beside it.
    EXPECT_FALSE(first.contains("font"));
    for (const char* refNo : {"1002", "1003"}) {
        const QString font = movies.value(refNo).toObject().value("font").toString();
        ASSERT_FALSE(font.isEmpty()) << refNo;
        // Bytes 1 and 2 of every SWF header are "WS", whether the first byte marks it compressed
        // or not.
        EXPECT_EQ(readFile(out() / font.toStdString()).substr(1, 2), "WS") << refNo;
    }
}

TEST_F(SiteCliTest, TheCatalogueIsTheViewersTreeAndSearchRows)
{
    cli({"site", QString::fromStdString(out().string())});
    const QJsonObject site = json(out() / "catalogue.json");
    const CliRun tree = cli({"tree", "--json"});
    ASSERT_EQ(tree.status, 0) << tree.err;
    // The same tree: captions and RefNos, node for node.
    std::function<QJsonValue(const QJsonObject&, bool)> shape = [&](const QJsonObject& node, bool fromSite) {
        QJsonArray children;
        for (const QJsonValue& child : node.value(fromSite ? "c" : "children").toArray())
            children.append(shape(child.toObject(), fromSite));
        return QJsonValue(QJsonArray{node.value(fromSite ? "t" : "caption"), node.value(fromSite ? "r" : "refno"),
                                     children});
    };
    EXPECT_EQ(shape(site.value("tree").toObject(), true),
              shape(QJsonDocument::fromJson(QByteArray::fromStdString(tree.out)).object(), false));

    const QJsonArray entries = site.value("entries").toArray();
    // One row per catalogue entry, eight in all, including the unavailable movies and the entry
    // sharing RefNo 1001.
    ASSERT_EQ(entries.size(), 8);
    const QJsonObject first = entries.first().toObject();
    EXPECT_EQ(first.value("id").toString(), "1");
    EXPECT_EQ(first.value("t").toString(), "Latin");
    EXPECT_EQ(first.value("k").toString(), "纸币");
    EXPECT_EQ(first.value("r").toInt(), 1001);
    // The search text holds the lowercased caption, the keywords, their pinyin and pinyin
    // initials, each ending in a newline.
    EXPECT_EQ(first.value("s").toString(), "latin\n纸币\nzhibi\nzb\n");
    // Entry 2 was written with NULL keywords, which is flagged apart from empty keywords.
    EXPECT_TRUE(entries.at(1).toObject().value("nk").toBool()); // Keywords NULL
    // Traditional characters and their simplified forms, in pairs.
    EXPECT_TRUE(site.value("simplified").toString().contains(QStringLiteral("幣币")));
}

TEST_F(SiteCliTest, RefusesAnOutdirThatHoldsAnything)
{
    fs::create_directories(out());
    testsupport::writeFile(out() / "keep.txt", "mine");
    const CliRun run = cli({"site", QString::fromStdString(out().string())});
    // A non-empty OUTDIR fails before anything is written: the stray file is untouched and nothing
    // else appears inside or beside it.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not empty"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(out() / "keep.txt"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(out().parent_path()), fs::directory_iterator()), 1);

    // A missing OUTDIR argument is a usage error, status 2.
    EXPECT_EQ(cli({"site"}).status, 2);
    // An empty folder is taken.
    fs::remove(out() / "keep.txt");
    // A trailing slash is accepted; status 1 again only reflects the unavailable movies.
    EXPECT_EQ(cli({"site", QString::fromStdString(out().string() + "/")}).status, 1);
    EXPECT_TRUE(fs::exists(out() / "index.html"));
}

} // namespace
