// The main window: start-up state, tool bar and option menu, action
// mirroring, layout on resize, the right-button filter, the error guard and
// playback.
#include "app/app_title.h"
#include "app/main_window.h"
#include "platform/error.h"
#include "widget_steps.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace steps;
using zandrel::app::applicationTitle;
using Call = viewer::FakeMovieViewer::Call;

TEST(MainWindow, StartsWithTitleFirstPageAndInitialActionStates)
{
    Window w;
    EXPECT_EQ(w->windowTitle(), applicationTitle());
    EXPECT_EQ(w->objectName(), "frmMain");
    auto* pages = child<QTabWidget>(*w, "PageControl1");
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->tabText(0), "目录");
    EXPECT_EQ(pages->tabText(1), "搜索（高级）");

    struct Expected {
        const char* name;
        const char* caption;
        bool enabled;
        bool checked;
    };
    // Narration starts in mode 0: female narration checked, the others not.
    const Expected actions[] = {
        {"acnNoSound", "关闭解说", true, false},
        {"acnBack", "后退", false, false},
        {"acnNext", "   前进   ", false, false},
        {"acnHelp", "帮助", true, false},
        {"acnExit", "退出", true, false},
        {"acnBackground", "背景音乐", true, true},
        {"acnMale", "男声解说", true, false},
        {"acnFemale", "女声解说", true, true},
        {"acnWarningBeforeExit", "退出前提示", true, true},
        {"acnFuzzySearch", "拼音/繁简匹配", true, false},
    };
    for (const Expected& e : actions) {
        SCOPED_TRACE(e.name);
        QAction* a = action(*w, e.name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(a->isEnabled(), e.enabled);
        EXPECT_EQ(a->isChecked(), e.checked);
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    // The narration mode reached the viewer, though no movie is loaded yet.
    EXPECT_EQ(w.viewer->calls(), (QList<Call>{{Call::Variable, "VPlaySound", "0"}}));
    EXPECT_TRUE(w.viewer->movie().isEmpty());
}

TEST(MainWindow, BackAndForwardAreGreyedAndDoNothing)
{
    Window w;
    showActive(*w);
    QSignalSpy back(action(*w, "acnBack"), &QAction::triggered);
    QSignalSpy next(action(*w, "acnNext"), &QAction::triggered);
    // Both buttons are disabled, so clicking them must not trigger their actions.
    for (const char* name : {"ToolButton1", "ToolButton2"}) {
        auto* button = child<QToolButton>(*w, name);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(next.count(), 0);
}

TEST(MainWindow, ToolBarHoldsItsEightPlacesInOrder)
{
    Window w;
    showActive(*w);
    auto* bar = child<QToolBar>(*w, "ToolBar1");
    ASSERT_TRUE(bar);
    // Separators are expected to be 8 wide and buttons 67×35.
    EXPECT_EQ(bar->height(), 38);
    EXPECT_FALSE(bar->isMovable());

    struct Place {
        const char* name;
        const char* caption; // nullptr for a separator
    };
    const Place places[] = {
        {"ToolButton1", "后退"}, {"ToolButton2", "   前进   "}, {"ToolButton3", nullptr},
        {"ToolButton4", "选项"}, {"ToolButton5", nullptr},       {"ToolButton6", "关于"},
        {"ToolButton8", nullptr}, {"ToolButton7", "退出"},
    };
    const QList<QAction*> items = bar->actions();
    ASSERT_EQ(items.size(), int(std::size(places)));
    int left = -1;
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(places[i].name);
        QWidget* widget = bar->widgetForAction(items[i]);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->objectName(), places[i].name);
        // The x positions must rise strictly from left to right.
        EXPECT_GT(widget->x(), left); // left to right
        left = widget->x();
        if (!places[i].caption) {
            EXPECT_EQ(widget->width(), 8);
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(widget);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(places[i].caption));
        EXPECT_EQ(button->size(), QSize(67, 35));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_TRUE(button->autoRaise());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

TEST(MainWindow, OptionMenuListsExactlyItsItems)
{
    Window w;
    auto* button = child<QToolButton>(*w, "ToolButton4");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QMenu* menu = button->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "miOptions");

    const QList<QAction*> items = menu->actions();
    // nullptr marks a separator; there are 11 items in all, 4 of them separators.
    const char* expected[] = {"关闭解说", "拼音/繁简匹配", nullptr, "打开目录…", "最近打开", nullptr,
                              "全屏",     nullptr,         "背景音乐", nullptr,   "退出前提示"};
    ASSERT_EQ(items.size(), int(std::size(expected)));
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(items[i]->isVisible());
        if (!expected[i]) {
            EXPECT_TRUE(items[i]->isSeparator());
            continue;
        }
        EXPECT_FALSE(items[i]->isSeparator());
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i]));
        EXPECT_TRUE(items[i]->icon().isNull());
    }
    EXPECT_EQ(items[0], action(*w, "acnNoSound"));
    EXPECT_EQ(items[1], action(*w, "acnFuzzySearch"));
    EXPECT_EQ(items[3], action(*w, "acnOpenCatalogue"));
    EXPECT_EQ(items[4]->menu(), child<QMenu>(*w, "miRecent"));
    EXPECT_EQ(items[6], action(*w, "acnFullScreen"));
    EXPECT_EQ(items[6]->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(items[8], action(*w, "acnBackground"));
    EXPECT_EQ(items[10], action(*w, "acnWarningBeforeExit"));
    // A window with nobody to switch catalogues for it greys those items.
    EXPECT_FALSE(items[3]->isEnabled());
    EXPECT_FALSE(items[4]->isEnabled());
}

TEST(MainWindow, HelpAndNarrationVoicesAreShownNowhere)
{
    Window w;
    showActive(*w);
    for (int page : {0, 1}) {
        child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(page);
        const QStringList texts = shownTexts(*w);
        EXPECT_TRUE(texts.contains("关于"));
        // These actions exist, but no visible text on either page may contain their captions.
        for (const char* hidden : {"帮助", "男声解说", "女声解说"}) {
            for (const QString& text : texts)
                EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << text.toStdString();
        }
    }
}

TEST(MainWindow, ControlsMirrorTheirActionAtOnce)
{
    Window w;
    showActive(*w);
    struct Binding {
        const char* action;
        const char* button;
    };
    for (const Binding& b : {Binding{"acnBack", "ToolButton1"}, Binding{"acnNext", "ToolButton2"},
                             Binding{"acnHelp", "ToolButton6"}, Binding{"acnExit", "ToolButton7"}}) {
        SCOPED_TRACE(b.action);
        QAction* a = action(*w, b.action);
        auto* button = child<QToolButton>(*w, b.button);
        ASSERT_TRUE(a && button);
        const QString ownCaption = button->text();
        // Toggling twice checks both directions and leaves the action as it was.
        a->setEnabled(!a->isEnabled());
        EXPECT_EQ(button->isEnabled(), a->isEnabled());
        a->setEnabled(!a->isEnabled());
        EXPECT_EQ(button->isEnabled(), a->isEnabled());
        a->setText("x");
        a->setIconText("x");
        // Button 6 keeps its own caption; the others follow their action.
        EXPECT_EQ(button->text(), b.action == std::string("acnHelp") ? ownCaption : QString("x"));
    }
    // Menu items are the actions themselves: caption and check follow.
    QAction* noSound = action(*w, "acnNoSound");
    noSound->setText("打开解说");
    // The first menu item is acnNoSound itself, so a new caption shows there at once.
    EXPECT_EQ(child<QToolButton>(*w, "ToolButton4")->menu()->actions().at(0)->text(), "打开解说");
}

TEST(MainWindow, EnabledButtonRunsItsActionOnce)
{
    Window w;
    showActive(*w);
    QSignalSpy help(action(*w, "acnHelp"), &QAction::triggered);
    clickButton(*w, "ToolButton6");
    EXPECT_EQ(help.count(), 1);
    // Exit closes the window.
    clickButton(*w, "ToolButton7");
    EXPECT_FALSE(w->isVisible());
}

TEST(MainWindow, CheckedActionsKeepTheirStateUntilTheirHandlerSetsIt)
{
    // The handlers own the check marks; triggering does not flip them by itself.
    // acnFemale is checked at start; Qt's own toggle alone would uncheck it.
    Window w;
    ASSERT_TRUE(action(*w, "acnFemale")->isChecked());
    // If Qt's own toggling were left on, this trigger would clear the check.
    triggerAction(*w, "acnFemale");
    EXPECT_TRUE(action(*w, "acnFemale")->isChecked());
}

TEST(MainWindow, ExtraWidthGoesToTheViewerArea)
{
    Window w;
    // Resized once before being shown and once after, so the area's change can be measured against
    // a known starting width.
    w->resize(804, 585);
    showActive(*w);
    auto* pane = child(*w, "Panel1");
    auto* area = child<QFrame>(*w, "ScrollBox1");
    auto* splitter = child<QSplitter>(*w, "clientSplitter");
    ASSERT_TRUE(pane && area && splitter);
    EXPECT_EQ(pane->width(), 234);
    EXPECT_EQ(splitter->handleWidth(), 4);
    EXPECT_EQ(child(*w, "Panel2")->width(), 3);
    const int areaWidth = area->width();

    w->resize(1204, 785);
    settle();
    EXPECT_EQ(pane->width(), 234);
    // All 400 extra pixels of width go to the area; the pane keeps its 234.
    EXPECT_EQ(area->width(), areaWidth + 400);
    // The viewer fills the area, beneath its sunken border.
    EXPECT_EQ(w.viewer->widget()->geometry(), area->contentsRect());
    EXPECT_EQ(child(*w, "imgLoading")->geometry(), area->contentsRect());
    EXPECT_EQ(area->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(area->frameShadow(), QFrame::Sunken);

    // Dragging the split bar sets the pane's width.
    splitter->setSizes({300, splitter->width() - 300 - 4});
    settle();
    EXPECT_EQ(pane->width(), 300);
    EXPECT_EQ(w.viewer->widget()->geometry(), area->contentsRect());
}

TEST(MainWindow, ViewerTakesTheKeyboardWhenShownAndWhenItsAreaResizes)
{
    Window w;
    showActive(*w);
    EXPECT_EQ(QApplication::focusWidget(), w.viewer->widget());
    child(*w, "TreeView1")->setFocus();
    ASSERT_NE(QApplication::focusWidget(), w.viewer->widget());
    // A resize alone gives the keyboard back to the viewer.
    w->resize(w->width() + 50, w->height());
    settle();
    EXPECT_EQ(QApplication::focusWidget(), w.viewer->widget());
}

TEST(MainWindow, TabRunsFromTheViewerThroughThePageAndBack)
{
    Window w;
    showActive(*w);
    auto* pages = child<QTabWidget>(*w, "PageControl1");
    auto focusChain = [&] {
        QStringList names;
        w.viewer->widget()->setFocus();
        // Presses Tab at most eight times and stops once the focus returns to the viewer, so a
        // broken chain cannot loop forever.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            QString name = f ? f->objectName() : QString();
            if (f && f == pages->tabBar())
                name = "PageControl1"; // the page control's tab bar
            names << name;
            if (f == w.viewer->widget())
                break;
        }
        return names;
    };
    EXPECT_EQ(focusChain(), QStringList({"PageControl1", "TreeView1", "ShockwaveFlashClient"}));
    pages->setCurrentIndex(1);
    EXPECT_EQ(focusChain(), QStringList({"PageControl1", "edtQueryWord", "bbnSearch", "ListView1", "bbnView",
                                         "ShockwaveFlashClient"}));
}

TEST(MainWindow, RightPressOnTheViewerIsSwallowedElsewhereDelivered)
{
    Window w;
    showActive(*w);
    QWidget* viewerWidget = w.viewer->widget();
    QWidget* treeViewport = child<QTreeWidget>(*w, "TreeView1")->viewport();
    EventCounter onViewer(viewerWidget, QEvent::MouseButtonPress);
    EventCounter onTree(treeViewport, QEvent::MouseButtonPress);
    EventCounter menuOnViewer(viewerWidget, QEvent::ContextMenu);

    // A right press and release on the viewer must not reach it, while a left press must.
    QTest::mousePress(viewerWidget, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(viewerWidget, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(onViewer.count, 0);
    QTest::mousePress(viewerWidget, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(viewerWidget, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(onViewer.count, 1);
    // On the tree, a right press is still delivered.
    QTest::mousePress(treeViewport, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(treeViewport, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(onTree.count, 1);

    // Nor does the context-menu request Qt makes of the same press.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), viewerWidget->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewerWidget, &request);
    EXPECT_EQ(menuOnViewer.count, 0);
}

TEST(MainWindow, ErrorInAHandlerEndsTheEventAndShowsItsMessage)
{
    Window w;
    showActive(*w);
    QPushButton* search = child<QPushButton>(*w, "bbnSearch");
    int after = 0;
    // The throw comes before ++after, so after stays 0 unless the throw is skipped.
    w->connectHandler(search, &QPushButton::clicked, [&] {
        throw zandrel::Error(zandrel::ErrorCode::QueryFailed, {"near \"clock\": syntax error"},
                             "near \"clock\": syntax error");
        ++after;
    });
    child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(1);
    QTest::mouseClick(search, Qt::LeftButton);
    // The guard shows the error's message with its own prefix, and the event ends there.
    EXPECT_EQ(w.dialogs.errors, QStringList({"查询目录数据库出错：near \"clock\": syntax error"}));
    EXPECT_EQ(after, 0);
    // The program goes on: the next event runs normally.
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(w.dialogs.errors.size(), 2);
    EXPECT_TRUE(w->isVisible());
}

TEST(MainWindow, PlayMediaShowsTheMovieWithNarrationAndCaption)
{
    Window w;
    w.viewer->clearCalls();
    // An empty path (extraction failed) changes nothing at all.
    w->PlayMedia(QString(), "[壹圆]");
    EXPECT_TRUE(w.viewer->calls().isEmpty());
    EXPECT_EQ(w->windowTitle(), applicationTitle());

    w->PlayMedia("/tmp/a.swf", "[壹圆]");
    EXPECT_EQ(w.viewer->calls(),
              (QList<Call>{{Call::Movie, "/tmp/a.swf", ""}, {Call::Variable, "VPlaySound", "0"}}));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [壹圆]");

    // A later failure leaves the movie and caption of the last success.
    w->PlayMedia(QString(), "[贰圆]");
    EXPECT_EQ(w.viewer->movie(), "/tmp/a.swf");
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [壹圆]");

    // The current narration mode goes with every movie.
    w->SetNarrationMode(-1);
    w.viewer->clearCalls();
    w->PlayMedia("/tmp/b.swf", "[贰圆]");
    EXPECT_EQ(w.viewer->calls(),
              (QList<Call>{{Call::Movie, "/tmp/b.swf", ""}, {Call::Variable, "VPlaySound", "-1"}}));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [贰圆]");
}

TEST(MainWindow, FontIsSongTiNinePointsOnAnInstalledChineseFace)
{
    Window w;
    EXPECT_EQ(w->font().family(), "宋体");
    EXPECT_EQ(w->font().pointSize(), 9);
    const QFontInfo shown(child(*w, "Label1")->font());
    // Whatever face is actually used for "宋体" must support simplified Chinese; its family is
    // printed on failure.
    EXPECT_TRUE(QFontDatabase::writingSystems(shown.family()).contains(QFontDatabase::SimplifiedChinese))
        << shown.family().toStdString();
}
