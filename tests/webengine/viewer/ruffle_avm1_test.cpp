// Real movies with the trace output Flash Player gave (from Ruffle's own
// test suite, in the shared test data), played through the viewer and
// through the player alone in a page of its own, side by side: wherever the
// player alone traces what Flash Player traced, the viewer must too.
#include "bare_ruffle_page.h"
#include "swf/movie_writer.h"
#include "viewer/swf/swf_info.h"
#include "viewer/web/web_movie_viewer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct MovieCase {
    QString name;
    QString movie;
    QString expected; // output.txt, lines joined with \n
    int frames = 1;   // how many frames Flash Player's run had
    double frameRate = 12.0;
};

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QList<MovieCase> movieCases()
{
    const QDir root(QStringLiteral(ZANDREL_TESTDATA_DIR "/ruffle-avm1"));
    QList<MovieCase> out;
    const QRegularExpression frames(QStringLiteral("^\\s*num_(frames|ticks)\\s*=\\s*(\\d+)"),
                                    QRegularExpression::MultilineOption);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = root.filePath(name);
        if (!QFile::exists(dir + QStringLiteral("/test.swf")))
            continue;
        MovieCase c;
        c.name = name;
        c.movie = dir + QStringLiteral("/test.swf");
        c.expected = readText(dir + QStringLiteral("/output.txt"));
        const auto m = frames.match(readText(dir + QStringLiteral("/test.toml")));
        if (m.hasMatch())
            c.frames = m.captured(2).toInt();
        QFile file(c.movie);
        if (file.open(QIODevice::ReadOnly))
            c.frameRate = viewer::readSwfInfo(file.readAll()).frameRate;
        out.append(c);
    }
    return out;
}

// trace() lines of one player, with the page time each was traced at.
struct Traces {
    QList<std::pair<double, QString>> lines;

    void add(const QString& line, double at) { lines.append({at, line}); }

    // What the movie traced in its first `frames` frames, counted from its
    // first line (a movie's first frame traces in one go), with the final
    // newlines trimmed as in output.txt.
    QString firstFrames(int frames, double frameRate) const
    {
        QStringList out;
        if (!lines.isEmpty()) {
            const double last = lines.first().first + 1000.0 * (frames - 0.5) / frameRate;
            for (const auto& [at, line] : lines) {
                if (at <= last)
                    out << line;
            }
        }
        QString text = out.join(QLatin1Char('\n'));
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text;
    }
};

TEST(RuffleAvm1Movies, ViewerTracesWhatFlashPlayerDidWhereverThePlayerAloneDoes)
{
    const QList<MovieCase> cases = movieCases();
    ASSERT_FALSE(cases.isEmpty()) << "no movies in " ZANDREL_TESTDATA_DIR "/ruffle-avm1";

    // Both players visible (a hidden page's animation frames are throttled).
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    viewer::WebMovieViewer player;
    testsupport::BareRufflePage bare;
    layout->addWidget(player.widget());
    layout->addWidget(bare.view());
    window.resize(1100, 420);
    window.show();
    QSignalSpy playerReady(&player, &viewer::WebMovieViewer::ready);
    QSignalSpy bareReady(&bare, &testsupport::BareRufflePage::ready);
    ASSERT_TRUE(player.isReady() || playerReady.wait(60000));
    ASSERT_TRUE(bare.isReady() || bareReady.wait(60000));

    Traces ours, alone;
    QObject::connect(&player, &viewer::WebMovieViewer::traced, [&](const QString& m, double at) { ours.add(m, at); });
    QObject::connect(&bare, &testsupport::BareRufflePage::traced,
                     [&](const QString& m, double at) { alone.add(m, at); });

    // Plays the movie in both until both have run the frames Flash Player
    // ran (the viewer's movie starts a frame of its host's later) and their
    // output has arrived; true when both loaded it.
    auto play = [&](const MovieCase& c) {
        ours.lines.clear();
        alone.lines.clear();
        QSignalSpy playerLoaded(&player, &viewer::WebMovieViewer::movieLoaded);
        QSignalSpy bareLoaded(&bare, &testsupport::BareRufflePage::loaded);
        player.setMovie(c.movie);
        player.setVariable(QStringLiteral("VPlaySound"), QStringLiteral("0"));
        bare.load(c.movie, {{QStringLiteral("VPlaySound"), QStringLiteral("0")}});
        const bool loaded = (playerLoaded.count() || playerLoaded.wait(20000))
                            && (bareLoaded.count() || bareLoaded.wait(20000));
        QTest::qWait(int(1000.0 * (c.frames + 1) / c.frameRate) + 200);
        // Lines of a long output arrive for a while (movies that trace on
        // every frame never stop: they get a second).
        qsizetype seen = -1;
        for (int i = 0; i < 7 && ours.lines.size() + alone.lines.size() != seen; ++i) {
            seen = ours.lines.size() + alone.lines.size();
            QTest::qWait(150);
        }
        return loaded;
    };

    int viewerMatches = 0, bareMatches = 0;
    QStringList viewerOnly, bareOnly;
    for (const MovieCase& c : cases) {
        bool viewerMatch = false, bareMatch = false;
        // A busy machine can run two frames in one go and blur the count
        // at the end of the run: a disagreement is played again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_TRUE(play(c)) << c.name.toStdString();
            viewerMatch = ours.firstFrames(c.frames, c.frameRate) == c.expected;
            bareMatch = alone.firstFrames(c.frames, c.frameRate) == c.expected;
            if (viewerMatch == bareMatch)
                break;
        }
        viewerMatches += viewerMatch;
        bareMatches += bareMatch;
        if (viewerMatch && !bareMatch)
            viewerOnly << c.name;
        if (bareMatch && !viewerMatch) {
            bareOnly << c.name;
            ADD_FAILURE() << c.name.toStdString() << ": the player alone traces what Flash Player did, the viewer"
                          << " traces:\n" << ours.firstFrames(c.frames, c.frameRate).toStdString();
        }
    }
    std::printf("Flash Player's trace output matched on %d of %lld movies by the viewer, on %d by the player"
                " alone\n", viewerMatches, qsizetype(cases.size()), bareMatches);
    if (!viewerOnly.isEmpty())
        std::printf("  viewer only: %s\n", qPrintable(viewerOnly.join(QLatin1String(", "))));
    if (!bareOnly.isEmpty())
        std::printf("  player alone only: %s\n", qPrintable(bareOnly.join(QLatin1String(", "))));
    RecordProperty("viewer_matches", viewerMatches);
    RecordProperty("player_alone_matches", bareMatches);
}

} // namespace

namespace {

// What a movie can read about itself and its player, each on one line.
std::vector<uint8_t> selfReportingMovie(int version)
{
    swf::MovieWriter writer(version, 400, 300, 24.0);
    if (version >= 8)
        writer.fileAttributes(0);
    writer.setBackgroundColor(0xFFFFFF);
    swf::ActionBuilder a;
    auto property = [&](const char* label, int index) { // GetProperty of this clip
        a.push(label).push("").push(index).op(0x22).stringAdd().trace();
    };
    auto call = [&](const char* label, const char* method) { // this.method()
        a.push(label).push(0).pushVariable("this").push(method).callMethod().stringAdd().trace();
    };
    property("_url=", 15);
    property("_target=", 11);
    property("_name=", 13);
    property("_framesloaded=", 12);
    property("_totalframes=", 5);
    call("getBytesTotal=", "getBytesTotal");
    call("getBytesLoaded=", "getBytesLoaded");
    a.push("$version=").pushVariable("$version").stringAdd().trace();
    a.push("VPlaySound=").pushVariable("VPlaySound").stringAdd().trace();
    a.push("_level1=").pushVariable("_level1").op(0x44).stringAdd().trace(); // TypeOf
    // for (k in _root) keys += k + ",";
    const auto done = a.newLabel(), next = a.newLabel();
    a.assign("keys", "");
    a.pushVariable("_root").op(0x55); // Enumerate2
    a.bind(next);
    const uint8_t register0[] = {0};
    a.op(0x87, register0).pushNull().op(0x49).ifTrue(done); // StoreRegister, Equals2
    const uint8_t pushRegister0[] = {4, 0};
    a.push("keys").pushVariable("keys").op(0x96, pushRegister0).stringAdd().push(",").stringAdd().setVariable();
    a.jump(next);
    a.bind(done);
    a.push("keys=").pushVariable("keys").stringAdd().trace();
    a.stop();
    writer.doAction(a);
    writer.showFrame();
    writer.showFrame();
    return writer.finish(version >= 6);
}

// A movie reads the same about itself in the viewer as in the player alone.
TEST(RuffleAvm1Movies, AMovieSeesWhatItWouldSeeInThePlayerAlone)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    viewer::WebMovieViewer player;
    testsupport::BareRufflePage bare;
    layout->addWidget(player.widget());
    layout->addWidget(bare.view());
    window.resize(900, 400);
    window.show();
    QSignalSpy playerReady(&player, &viewer::WebMovieViewer::ready);
    QSignalSpy bareReady(&bare, &testsupport::BareRufflePage::ready);
    ASSERT_TRUE(player.isReady() || playerReady.wait(60000));
    ASSERT_TRUE(bare.isReady() || bareReady.wait(60000));
    QStringList ours, alone;
    QObject::connect(&player, &viewer::WebMovieViewer::traced, [&](const QString& m) { ours << m; });
    QObject::connect(&bare, &testsupport::BareRufflePage::traced, [&](const QString& m) { alone << m; });

    QTemporaryDir dir;
    for (int version : {5, 6, 8}) {
        SCOPED_TRACE(version);
        ours.clear();
        alone.clear();
        const QString path = dir.filePath(QStringLiteral("movie%1.swf").arg(version));
        const std::vector<uint8_t> movie = selfReportingMovie(version);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(movie.data()), qint64(movie.size()));
        file.close();
        player.setMovie(path);
        player.setVariable(QStringLiteral("VPlaySound"), QStringLiteral("0"));
        bare.load(path, {{QStringLiteral("VPlaySound"), QStringLiteral("0")}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ours.size() >= 11 && alone.size() >= 11; }, 20000))
            << ours.join('|').toStdString() << "\n" << alone.join('|').toStdString();
        // The two pages number their movies on their own.
        const QRegularExpression serial(QStringLiteral("movie/\\d+\\.swf"));
        ours.replaceInStrings(serial, QStringLiteral("movie/N.swf"));
        alone.replaceInStrings(serial, QStringLiteral("movie/N.swf"));
        // The root's own keys are the same, listed in another order: the
        // page's variables reach the root after $version in the viewer.
        auto sortKeys = [](QStringList& lines) {
            for (QString& line : lines) {
                if (line.startsWith(QLatin1String("keys="))) {
                    QStringList keys = line.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts);
                    keys.sort();
                    line = QStringLiteral("keys=") + keys.join(QLatin1Char(','));
                }
            }
        };
        sortKeys(ours);
        sortKeys(alone);
        EXPECT_EQ(ours, alone);
        EXPECT_TRUE(ours.contains(QStringLiteral("keys=$version,VPlaySound,keys")));
    }
}

} // namespace
