// The main window on the screen: full screen for the movie, and the size,
// place, maximised state and left pane width it keeps for the next start.
#include "app/main_window.h"
#include "app/window_placement.h"
#include "platform/paths.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>

using namespace steps;
using zandrel::app::fitIntoScreens;
using zandrel::app::WindowPlacement;

namespace {

// The window's preferences go into a scratch installation; nothing is kept
// of the window when a test starts.
class WindowScreen : public ::testing::Test {
protected:
    // Removes any placement file from an earlier run, so each test starts with nothing kept.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::filesystem::remove(WindowPlacement::file());
    }
    // Removed again so the next test, or a later run, does not inherit this test's placement.
    void TearDown() override { std::filesystem::remove(WindowPlacement::file()); }

    // The scratch installation the window's preferences go into.
    zandrel::InstallationPaths paths() const
    {
        // Only ExeDir is set, pointing into the scratch directory; its trailing slash is kept.
        zandrel::InstallationPaths p;
        p.ExeDir = m_dir.path().toStdString() + "/";
        return p;
    }

    static QSplitter* splitter(QWidget& window) { return child<QSplitter>(window, "clientSplitter"); }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private:
    // Lives as long as the fixture, so the scratch installation is deleted when each test ends.
    QTemporaryDir m_dir;
};

// A player that would keep every key for its movie, as a web page may.
struct KeepsEveryKey : QObject {
    // Accepting ShortcutOverride claims every key for the player ahead of the window's shortcuts.
    // The test below needs F11 and Escape to work despite that.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return false;
    }
};

} // namespace

// Entry 1 has a movie, so ShowEntry loads it into the fake viewer. clearCalls() then makes the
// later check see only what happened during the full-screen switch.
TEST_F(WindowScreen, F11AndEscapeToggleFullScreenAndTheMoviePlaysOnWhereItIs)
{
    Installation install({{1, Installation::movieFor(1)}});
    Window w(install);
    w->showMaximized();
    showActive(*w);
    w->ShowEntry(1, "[壹圆]");
    triggerAction(*w, "acnNoSound"); // narration off
    QWidget* player = w->viewerWidget();
    QWidget* area = player->parentWidget();
    const QString movie = w.viewer->movie();
    const QList<int> panes = splitter(*w)->sizes();
    KeepsEveryKey keeps;
    player->installEventFilter(&keeps);
    w.viewer->clearCalls();

    player->setFocus();
    QTest::keyClick(player, Qt::Key_F11);
    settle();
    EXPECT_TRUE(w->movieFullScreen());
    EXPECT_TRUE(w->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(action(*w, "acnFullScreen")->isChecked());
    EXPECT_FALSE(child(*w, "ToolBar1")->isVisible());
    EXPECT_FALSE(child(*w, "Panel1")->isVisible());
    // The same player, in the same place, now fills the window.
    EXPECT_EQ(player->parentWidget(), area);
    EXPECT_TRUE(player->isVisible());
    // The player's rectangle, mapped into window coordinates, must equal the whole window.
    EXPECT_EQ(QRect(player->mapTo(w.window.get(), QPoint(0, 0)), player->size()), w->rect());
    EXPECT_TRUE(player->hasFocus());

    QTest::keyClick(player, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(w->movieFullScreen());
    EXPECT_FALSE(w->windowState().testFlag(Qt::WindowFullScreen));
    // Leaving full screen restores the maximised state the window had before, along with the pane
    // sizes saved earlier.
    EXPECT_TRUE(w->isMaximized());
    EXPECT_FALSE(action(*w, "acnFullScreen")->isChecked());
    EXPECT_TRUE(child(*w, "ToolBar1")->isVisible());
    EXPECT_TRUE(child(*w, "Panel1")->isVisible());
    EXPECT_EQ(splitter(*w)->sizes(), panes);
    // Nothing was loaded again and nothing was told to the movie: it plays
    // on with narration off.
    EXPECT_TRUE(w.viewer->calls().isEmpty());
    EXPECT_EQ(w.viewer->movie(), movie);
    // -1 is the narration mode that acnNoSound set; leaving full screen must not change it.
    EXPECT_EQ(w->narrationMode(), -1);

    // The option menu's item toggles it too; Escape outside full screen is
    // the movie's.
    triggerAction(*w, "acnFullScreen");
    EXPECT_TRUE(w->movieFullScreen());
    triggerAction(*w, "acnFullScreen");
    EXPECT_FALSE(w->movieFullScreen());
    // Without the filter, Escape reaches the player as a key press. EventCounter's count of 1
    // shows the window left it to the movie.
    player->removeEventFilter(&keeps);
    EventCounter escapes(player, QEvent::KeyPress);
    QTest::keyClick(player, Qt::Key_Escape);
    EXPECT_FALSE(w->movieFullScreen());
    EXPECT_EQ(escapes.count, 1);
}

// A window manager dropping the full-screen state is noticed: the toolbar, the panel and the
// action's check follow it back.
TEST_F(WindowScreen, TheWindowManagerEndingFullScreenBringsThePanesBack)
{
    Window w({}, paths());
    showActive(*w);
    w->SetMovieFullScreen(true);
    w->setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_FALSE(w->movieFullScreen());
    EXPECT_FALSE(action(*w, "acnFullScreen")->isChecked());
    EXPECT_TRUE(child(*w, "ToolBar1")->isVisible());
    EXPECT_TRUE(child(*w, "Panel1")->isVisible());
}

// The first rectangle in "mostly on the second" overlaps the first screen by 80 pixels and the
// second by 720, so it moves to x 1280. With no overlap, "gone" lands on the first screen, shifted
// so its right edge is at 1280 (480 + 800). A rectangle larger than every screen becomes the whole
// second screen.
TEST(FitIntoScreens, MovesAndShrinksIntoTheScreenItOverlapsMost)
{
    const QList<QRect> screens = {QRect(0, 0, 1280, 1000), QRect(1280, 0, 1920, 1050)};
    struct Case {
        const char* name;
        QRect rect;
        QRect fitted;
    };
    const Case cases[] = {
        {"inside the first", QRect(100, 80, 500, 400), QRect(100, 80, 500, 400)},
        {"inside the second", QRect(1500, 100, 800, 600), QRect(1500, 100, 800, 600)},
        {"mostly on the second", QRect(1200, 100, 800, 600), QRect(1280, 100, 800, 600)},
        {"beyond the bottom", QRect(100, 900, 500, 400), QRect(100, 600, 500, 400)},
        {"above and left of everything", QRect(-900, -700, 500, 400), QRect(0, 0, 500, 400)},
        {"on a screen that is gone", QRect(4000, 200, 800, 600), QRect(480, 200, 800, 600)},
        {"taller than its screen", QRect(50, 50, 1000, 2000), QRect(50, 0, 1000, 1000)},
        {"larger than every screen", QRect(50, 50, 3000, 2000), QRect(1280, 0, 1920, 1050)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitIntoScreens(c.rect, screens), c.fitted);
    }
    // With no screens at all, the rectangle is returned unchanged.
    EXPECT_EQ(fitIntoScreens(QRect(1, 2, 3, 4), {}), QRect(1, 2, 3, 4));
}

TEST_F(WindowScreen, TheWindowComesBackAsTheUserLeftIt)
{
    const QRect area = screenArea();
    const QRect normal(area.x() + 60, area.y() + 50, 500, 400);
    {
        Window w({}, paths());
        // There is no placement file yet, so ShowPlaced maximises.
        w->ShowPlaced(); // nothing kept: maximised, as always
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        EXPECT_TRUE(w->isMaximized());
        w->showNormal();
        w->setGeometry(normal);
        // The right pane gets the window width less the 300-pixel left pane and 4 more.
        splitter(*w)->setSizes({300, normal.width() - 304});
        settle();
        // FormDestroy is what writes the placement that load() reads below.
        w->FormDestroy();
    }
    std::optional<WindowPlacement> kept = WindowPlacement::load();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->normal, normal);
    EXPECT_FALSE(kept->maximised);
    EXPECT_EQ(kept->leftPaneWidth, 300);
    {
        Window w({}, paths());
        w->ShowPlaced();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        settle();
        EXPECT_FALSE(w->isMaximized());
        EXPECT_EQ(w->geometry(), normal);
        EXPECT_EQ(splitter(*w)->sizes().value(0), 300);
        // Left maximised, and in full screen: kept as maximised, with the
        // restored size and the pane as they were.
        w->showMaximized();
        settle();
        w->SetMovieFullScreen(true);
        settle();
        w->FormDestroy();
    }
    kept = WindowPlacement::load();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->maximised);
    EXPECT_EQ(kept->normal, normal);
    EXPECT_EQ(kept->leftPaneWidth, 300);
    {
        Window w({}, paths());
        w->ShowPlaced();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        EXPECT_TRUE(w->isMaximized());
        EXPECT_FALSE(w->movieFullScreen());
        // The window comes back maximised with the kept normal rectangle behind it, and not in
        // full screen.
        EXPECT_EQ(w->normalGeometry(), normal);
    }
}

TEST_F(WindowScreen, APlaceOffTodaysScreensIsBroughtOntoThem)
{
    // As a larger screen, or a second one, left it.
    std::filesystem::create_directories(std::filesystem::path(WindowPlacement::file()).parent_path());
    testsupport::writeFile(WindowPlacement::file(),
                           "[Window]\nleft=5000\ntop=-3000\nwidth=3000\nheight=2000\nmaximised=0\nleftpane=250\n");
    Window w({}, paths());
    w->ShowPlaced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    settle();
    EXPECT_FALSE(w->isMaximized());
    // A 3000x2000 window at 5000,-3000 must end up moved and shrunk so that its frame fits the
    // screen's available area.
    EXPECT_TRUE(screenArea().contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                                                       << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    // The pane width is restored even though the rectangle had to be changed.
    EXPECT_EQ(splitter(*w)->sizes().value(0), 250);
}

// A window destroyed without ever being shown writes no placement file.
TEST_F(WindowScreen, AWindowNeverShownKeepsNothing)
{
    Window w({}, paths());
    w->FormDestroy();
    EXPECT_FALSE(std::filesystem::exists(WindowPlacement::file()));
}
