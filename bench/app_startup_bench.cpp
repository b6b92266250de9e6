// The program's start-up and first movies, measured in one run with the real
// player: program start to the window shown, to the player ready, and a
// selection in the class tree to the movie's first frame (its first trace()
// line, from the frame-1 script every demo movie has), cold (the first
// movie) and warm (the ones after), plus the memory of the whole process tree
// (the program and Chromium's helper processes) with a movie playing. Then,
// in the same process, the player alone in a page of its own
// (BareRufflePage: same Ruffle, same settings) plays the same movie files,
// alternating with warm selections in the program, for the ratio of the two
// first-frame times.
//
// zandrel_app_bench INSTALL_DIR [MOVIES]: prints one "name value unit" line
// per figure; MOVIES (default 5) warm selections give each median.
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/program.h"
#include "platform/shared_names.h"
#include "bare_ruffle_page.h"
#include "viewer/swf/level_zero_host.h"
#include "viewer/web/web_movie_viewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// Shows nothing: a benchmark must not wait on a dialog; errors end the run.
struct NoDialogs : zandrel::app::Dialogs {
    void showError(QWidget*, const QString& message) override
    {
        std::fprintf(stderr, "app_bench: %s\n", message.toLocal8Bit().constData());
        std::exit(1);
    }
    QMessageBox::StandardButton showMessage(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                            QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton = QMessageBox::NoButton) override
    {
        return QMessageBox::Ok;
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// One field of /proc/PID/status or smaps_rollup, in kB.
long procKb(int pid, const char* file, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// This process and every descendant.
std::vector<int> processTree()
{
    std::vector<int> tree{int(getpid())};
    std::multimap<int, int> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toInt(), pid);
    }
    for (size_t i = 0; i < tree.size(); ++i) {
        auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

double seconds(qint64 ms)
{
    return ms / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc < 2) {
        std::fprintf(stderr, "usage: zandrel_app_bench INSTALL_DIR [MOVIES]\n");
        return 2;
    }
    const std::string installDir = argv[1];
    const int warmMovies = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    zandrel::app::turnOffSandboxForRoot(geteuid() == 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    NoDialogs dialogs;
    viewer::WebMovieViewer* player = nullptr;
    zandrel::app::Program program(dialogs, [&] {
        auto made = std::make_unique<viewer::WebMovieViewer>();
        player = made.get();
        return made;
    });
    program.start(installDir);
    zandrel::app::TfrmMain* window = program.mainWindow();
    QSignalSpy playerReady(player, &viewer::WebMovieViewer::ready);
    window->showMaximized();
    if (!QTest::qWaitForWindowExposed(window, 20000))
        return 1;
    const qint64 shown = sinceStart.elapsed();
    if (!player->isReady() && !playerReady.wait(30000)) {
        std::fprintf(stderr, "app_bench: the player never became ready\n");
        return 1;
    }
    const qint64 playerUp = sinceStart.elapsed();

    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    std::vector<QTreeWidgetItem*> entries;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).startsWith(QLatin1Char('[')))
            entries.push_back(*it);
    }
    if (entries.size() < size_t(warmMovies) + 1) {
        std::fprintf(stderr, "app_bench: the catalogue has too few entries\n");
        return 1;
    }
    // First frame: the movie's first trace() line after the selection.
    QSignalSpy firstTrace(player, &viewer::WebMovieViewer::traced);
    auto waitForTrace = [](QSignalSpy& spy) {
        if (spy.isEmpty() && !spy.wait(20000)) {
            std::fprintf(stderr, "app_bench: no first frame\n");
            std::exit(1);
        }
    };
    QTemporaryDir copies;
    QStringList movies; // the files the program played, for the player alone
    auto select = [&](QTreeWidgetItem* entry) -> qint64 {
        firstTrace.clear();
        QElapsedTimer t;
        t.start();
        tree->setCurrentItem(entry);
        waitForTrace(firstTrace);
        const qint64 ms = t.elapsed();
        const QString copy = copies.filePath(QStringLiteral("%1.swf").arg(movies.size()));
        QFile::copy(player->movie(), copy);
        movies << copy;
        return ms;
    };
    auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const qint64 cold = select(entries[0]);
    std::vector<qint64> warm;
    for (int i = 1; i <= warmMovies; ++i)
        warm.push_back(select(entries[size_t(i)]));
    QTest::qWait(2000); // the last movie playing, settled

    long rss = 0, pss = 0;
    const std::vector<int> processes = processTree();
    for (int pid : processes) {
        rss += procKb(pid, "status", "VmRSS");
        pss += procKb(pid, "smaps_rollup", "Pss");
    }

    // The player alone, the same size as the program's player, beside it.
    QElapsedTimer bareStart;
    bareStart.start();
    testsupport::BareRufflePage bare;
    bare.view()->resize(player->widget()->size());
    bare.view()->show();
    QSignalSpy bareReady(&bare, &testsupport::BareRufflePage::ready);
    if (!bare.isReady() && !bareReady.wait(30000)) {
        std::fprintf(stderr, "app_bench: the player alone never became ready\n");
        return 1;
    }
    const qint64 bareUp = bareStart.elapsed();
    QSignalSpy bareTrace(&bare, &testsupport::BareRufflePage::traced);
    const QVariantMap narration{{QString::fromLatin1(zandrel::NarrationVariable), QStringLiteral("0")}};
    bare.load(movies.first(), narration); // its first movie, not counted
    waitForTrace(bareTrace);
    // While one player is measured the other shows an empty movie, so that
    // neither draws while the other loads.
    const QString blank = copies.filePath(QStringLiteral("blank.swf"));
    {
        QFile file(blank);
        file.open(QIODevice::WriteOnly);
        file.write(viewer::blankMovie());
    }
    auto idle = [](QSignalSpy& loaded, const std::function<void()>& load) {
        loaded.clear();
        load();
        loaded.wait(20000);
        QTest::qWait(100);
    };
    QSignalSpy bareLoaded(&bare, &testsupport::BareRufflePage::loaded);
    QSignalSpy playerLoaded(player, &viewer::WebMovieViewer::movieLoaded);
    std::vector<qint64> ours, alone;
    for (int i = 1; i <= warmMovies; ++i) {
        idle(bareLoaded, [&] { bare.load(blank, narration); });
        ours.push_back(select(entries[size_t(i)]));
        idle(playerLoaded, [&] { player->setMovie(blank); });
        bareTrace.clear();
        QElapsedTimer t;
        t.start();
        bare.load(movies[i], narration);
        waitForTrace(bareTrace);
        alone.push_back(t.elapsed());
    }
    const double ratio = double(median(ours)) / double(std::max<qint64>(1, median(alone)));
    // Each page's own process, both having played the same movies.
    QTest::qWait(2000);
    const long ourPage = procKb(int(player->view()->page()->renderProcessPid()), "smaps_rollup", "Pss");
    const long barePage = procKb(int(bare.view()->page()->renderProcessPid()), "smaps_rollup", "Pss");

    std::printf("window_shown %.3f s\n", seconds(shown));
    std::printf("player_ready %.3f s (goal < 1.0); a page with the player alone, made later in the same"
                " process: %.3f s\n", seconds(playerUp), seconds(bareUp));
    std::printf("first_frame_cold %.3f s\n", seconds(cold));
    std::printf("first_frame_warm_median %.3f s (%d movies)\n", seconds(median(warm)), warmMovies);
    std::printf("first_frame_warm %.3f s, player alone %.3f s, ratio %.2f (goal <= 1.1)\n",
                seconds(median(ours)), seconds(median(alone)), ratio);
    std::printf("processes %zu\n", processes.size());
    std::printf("memory_pss %.1f MB (goal < 400), rss sum %.1f MB\n", pss / 1024.0, rss / 1024.0);
    std::printf("page_process_pss %.1f MB, player alone %.1f MB, ratio %.2f\n", ourPage / 1024.0,
                barePage / 1024.0, double(ourPage) / double(std::max(1L, barePage)));
    program.shutdown();
    return 0;
}
