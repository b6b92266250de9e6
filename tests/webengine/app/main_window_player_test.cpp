// The main window with the real player: a tree selection plays the note's
// movie, a right-button press on the player never reaches it, the keyboard
// leaves it by Tab and steps back by Alt+Left from inside it, a file that
// is no movie leaves an empty stage without a dialog, and full screen keeps
// the page as it is.
#include "app/app_title.h"
#include "app/main_window.h"
#include "authoring/demo_movie.h"
#include "viewer/web/web_movie_viewer.h"
#include "widget_steps.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace steps;

namespace {

// Narration is turned off and the bytes are carried in a std::string so they fit the
// installation's map of contents by reference number.
std::string demoMovie()
{
    authoring::DemoNote note;
    note.caption = "人民币 壹圆";
    note.denomination = "1";
    authoring::MovieOptions options;
    options.narration = false;
    const std::vector<uint8_t> bytes = authoring::makeDemoMovie(note, options);
    return std::string(bytes.begin(), bytes.end());
}

class MainWindowPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reference numbers 1 and 2 hold two copies of the demo movie and 3 holds bytes that are
        // no movie, matching the refNos the catalog tree gives below.
        install = std::make_unique<Installation>(
            std::map<std::int32_t, std::string>{{1, demoMovie()}, {2, demoMovie()}, {3, "PK\x03\x04 not a movie"}});
        auto made = std::make_unique<viewer::WebMovieViewer>();
        // The raw pointer is taken before the viewer is moved into the services, since made is
        // empty after the move.
        player = made.get();
        zandrel::app::MainWindowServices services = testServices(dialogs, launcher, std::move(made));
        services.catalog = &install->catalog;
        services.paths = install->paths();
        // Three entries in this order, each caption paired with the refNo whose content it should
        // show.
        install->catalog.fillTree = [](zandrel::CatalogNode& root) {
            for (const auto& [caption, refNo] : {std::pair{"[人民币 壹圆]", 1}, {"[人民币 贰圆]", 2}, {"[不是影片]", 3}}) {
                zandrel::CatalogNode entry;
                entry.kind = zandrel::CatalogNode::Kind::Entry;
                entry.caption = caption;
                entry.refNo = refNo;
                root.children.push_back(entry);
            }
        };
        window = std::make_unique<zandrel::app::TfrmMain>(std::move(services));
        window->resize(804, 585);
        showActive(*window);
        QSignalSpy ready(player, &viewer::WebMovieViewer::ready);
        // isReady() is checked first because the ready signal may have fired before the spy
        // existed; the wait allows up to 60 seconds for the engine to start.
        ASSERT_TRUE(player->isReady() || ready.wait(60000)) << "the player did not start";
    }

    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    std::unique_ptr<Installation> install;
    viewer::WebMovieViewer* player = nullptr;
    // Declared last so it is destroyed first, while the installation, dialogs and launcher its
    // services point into still exist.
    std::unique_ptr<zandrel::app::TfrmMain> window;
};

} // namespace

TEST_F(MainWindowPlayer, SelectingAnEntryPlaysItsMovie)
{
    auto* tree = child<QTreeWidget>(*window, "TreeView1");
    QSignalSpy shown(player, &viewer::WebMovieViewer::movieShown);
    // The first entry's movie must reach its first frame, its movie string must match the
    // signal's, and the window title must carry the entry caption.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(shown.wait(30000)) << "no first frame";
    EXPECT_EQ(shown.at(0).at(0).toString(), player->movie());
    EXPECT_EQ(window->windowTitle(), zandrel::app::applicationTitle() + " - [人民币 壹圆]");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainWindowPlayer, RightPressNeverReachesThePlayer)
{
    QWidget* view = player->widget();
    // Input goes to the focus proxy when the view has one, so the press counter watches that
    // widget.
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    EventCounter presses(input, QEvent::MouseButtonPress);
    const QPoint middle = input->rect().center();
    QTest::mousePress(input, Qt::RightButton, {}, middle);
    QTest::mouseRelease(input, Qt::RightButton, {}, middle);
    EXPECT_EQ(presses.count, 0);
    // The left press that does arrive shows the counter works, so the right press's zero count is
    // meaningful.
    QTest::mousePress(input, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(input, Qt::LeftButton, {}, middle);
    EXPECT_EQ(presses.count, 1);
}

TEST_F(MainWindowPlayer, TabLeavesThePlayerAndAltLeftFromInsideItGoesBack)
{
    auto* tree = child<QTreeWidget>(*window, "TreeView1");
    auto* pages = child<QTabWidget>(*window, "PageControl1");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setCurrentItem(root->child(0));
    // Two selections put two steps into the history, so Alt+Left has somewhere to go back to.
    tree->setCurrentItem(root->child(1));

    // The keys go to the player's inner widget (the view's focus proxy).
    QWidget* view = player->widget();
    // Focus is put back on the player before each key, because each key is expected to move focus
    // elsewhere.
    const auto focusPlayer = [&] {
        view->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
        QWidget* inner = QApplication::focusWidget();
        EXPECT_TRUE(inner == view || view->isAncestorOf(inner));
        return inner;
    };
    QTest::keyClick(focusPlayer(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), pages->tabBar());
    QTest::keyClick(focusPlayer(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tree);

    // Going back selects the first entry again and shows its title; the mouse forward button then
    // moves the history top back to 1.
    QTest::keyClick(focusPlayer(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window->historyTop(), 0);
    EXPECT_EQ(tree->currentItem(), root->child(0));
    EXPECT_EQ(window->windowTitle(), zandrel::app::applicationTitle() + " - [人民币 壹圆]");
    QTest::mouseClick(focusPlayer(), Qt::ForwardButton, {}, QPoint(20, 20));
    EXPECT_EQ(window->historyTop(), 1);

    // The search page's accelerators still reach past the player.
    pages->setCurrentIndex(1);
    QTest::keyClick(focusPlayer(), Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "edtQueryWord"));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

TEST_F(MainWindowPlayer, AFileThatIsNoMovieLeavesAnEmptyStageWithoutADialog)
{
    auto* tree = child<QTreeWidget>(*window, "TreeView1");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QSignalSpy shown(player, &viewer::WebMovieViewer::movieShown);
    tree->setCurrentItem(root->child(0));
    ASSERT_TRUE(shown.wait(30000)) << "no first frame";
    const QString first = player->movie();

    // The non-movie entry still counts as a history step and changes the title, with no error
    // dialog.
    tree->setCurrentItem(root->child(2));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    EXPECT_EQ(window->windowTitle(), zandrel::app::applicationTitle() + " - [不是影片]");
    EXPECT_EQ(window->historyCount(), 2);
    EXPECT_NE(player->movie(), first);
    // A second movieShown, for the empty stage, may arrive later than the checks above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 2; }, 30000)) << "the empty stage was not shown";
    EXPECT_EQ(shown.last().at(0).toString(), player->movie());
}

TEST_F(MainWindowPlayer, FullScreenKeepsThePageAndTheMovieRunning)
{
    auto* tree = child<QTreeWidget>(*window, "TreeView1");
    QSignalSpy shown(player, &viewer::WebMovieViewer::movieShown);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(shown.wait(30000)) << "no first frame";
    // Taken after the first frame; the narration mode is then expected to read -1 at the end.
    triggerAction(*window, "acnNoSound");
    QWebEnginePage* page = player->view()->page();
    // Runs a script and spins the event loop until its callback sets done, giving up after 10
    // seconds.
    const auto run = [&](const QString& script) {
        QVariant result;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
        return result;
    };
    // A mark only this page holds: a page loaded again would not have it.
    run(QStringLiteral("window.zandrelMark = 'still here'; 1"));
    QSignalSpy loads(page, &QWebEnginePage::loadStarted);
    QWidget* view = player->widget();
    QWidget* parent = view->parentWidget();
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    EXPECT_TRUE(window->movieFullScreen());
    // The view keeps its parent in full screen, so it is not moved into another window.
    EXPECT_EQ(view->parentWidget(), parent);
    QTest::qWait(500);
    // Falls back to the input widget in case nothing holds focus after full screen.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : input, Qt::Key_Escape);
    EXPECT_FALSE(window->movieFullScreen());
    QTest::qWait(500);

    // No new load, still one first frame and the mark still present show the same page kept
    // running.
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(shown.count(), 1); // the movie was not started again
    EXPECT_EQ(run(QStringLiteral("window.zandrelMark")).toString(), "still here");
    EXPECT_EQ(window->narrationMode(), -1);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}
