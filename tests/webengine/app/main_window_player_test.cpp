// The main window with the real player: a tree selection plays the note's
// movie, and a right-button press on the player never reaches it.
#include "app/app_title.h"
#include "app/main_window.h"
#include "authoring/demo_movie.h"
#include "steps.h"
#include "viewer/web/web_movie_viewer.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace steps;

namespace {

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
        install = std::make_unique<Installation>(std::map<std::int32_t, std::string>{{1, demoMovie()}});
        auto made = std::make_unique<viewer::WebMovieViewer>();
        player = made.get();
        zandrel::app::MainWindowServices services = testServices(dialogs, launcher, std::move(made));
        services.lookupMedia = install->lookup();
        services.buildCatalogTree = [](zandrel::CatalogNode& root) {
            zandrel::CatalogNode entry;
            entry.kind = zandrel::CatalogNode::Kind::Entry;
            entry.caption = "[人民币 壹圆]";
            entry.refNo = 1;
            root.children = {entry};
        };
        window = std::make_unique<zandrel::app::TfrmMain>(std::move(services));
        window->resize(804, 585);
        showActive(*window);
        QSignalSpy ready(player, &viewer::WebMovieViewer::ready);
        ASSERT_TRUE(player->isReady() || ready.wait(60000)) << "the player did not start";
    }

    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    std::unique_ptr<Installation> install;
    viewer::WebMovieViewer* player = nullptr;
    std::unique_ptr<zandrel::app::TfrmMain> window;
};

} // namespace

TEST_F(MainWindowPlayer, SelectingAnEntryPlaysItsMovie)
{
    auto* tree = child<QTreeWidget>(*window, "TreeView1");
    QSignalSpy shown(player, &viewer::WebMovieViewer::movieShown);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(shown.wait(30000)) << "no first frame";
    EXPECT_EQ(shown.at(0).at(0).toString(), player->movie());
    EXPECT_EQ(window->windowTitle(), zandrel::app::applicationTitle() + " - [人民币 壹圆]");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(MainWindowPlayer, RightPressNeverReachesThePlayer)
{
    QWidget* view = player->widget();
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    EventCounter presses(input, QEvent::MouseButtonPress);
    const QPoint middle = input->rect().center();
    QTest::mousePress(input, Qt::RightButton, {}, middle);
    QTest::mouseRelease(input, Qt::RightButton, {}, middle);
    EXPECT_EQ(presses.count, 0);
    QTest::mousePress(input, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(input, Qt::LeftButton, {}, middle);
    EXPECT_EQ(presses.count, 1);
}
