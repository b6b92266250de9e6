// The class tree, the keyword search and Back/Forward, over a small
// catalogue given to the window in place of the data module.
#include "app/app_title.h"
#include "platform/error.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace steps;
using zandrel::CatalogNode;
using zandrel::SearchItem;
using zandrel::app::applicationTitle;

namespace {

// Builds a Class node whose children stay in the order passed; by default it has none, as 美元 does.
CatalogNode classNode(const char* caption, const char* key, std::vector<CatalogNode> children = {})
{
    CatalogNode n;
    n.kind = CatalogNode::Kind::Class;
    n.caption = caption;
    n.classKey = key;
    n.children = std::move(children);
    return n;
}

// An Entry leaf; its refNo must match a movie in the fixture's Installation for selecting it to
// show anything.
CatalogNode entryNode(const char* caption, std::int32_t refNo)
{
    CatalogNode n;
    n.kind = CatalogNode::Kind::Entry;
    n.caption = caption;
    n.refNo = refNo;
    return n;
}

// 人民币 > 第五套 > [壹圆] [伍圆], then [样票] filed at 人民币 itself; 美元 (empty).
void smallCatalogue(CatalogNode& root)
{
    // The root takes the program's own root caption, which the tree test expects to read 所有币种.
    root.kind = CatalogNode::Kind::Root;
    root.caption = zandrel::CatalogRootCaption;
    root.children = {
        classNode("人民币", "1",
                  {classNode("第五套", "1#1", {entryNode("[壹圆]", 11), entryNode("[伍圆]", 12)}),
                   entryNode("[样票]", 13)}),
        classNode("美元", "2"),
    };
}

// Members are constructed in declaration order, so install, results, searches and searchError
// exist before w, whose constructor receives install.paths() and a search callback that reads them
// through this.
class Navigation : public ::testing::Test {
protected:
    // Movies 11 to 13 back the catalogue entries; 21 and 22 are reachable only as search results.
    Navigation()
        : install({{11, Installation::movieFor(11)}, {12, Installation::movieFor(12)},
                   {13, Installation::movieFor(13)}, {21, Installation::movieFor(21)},
                   {22, Installation::movieFor(22)}})
        , w(catalogue(smallCatalogue,
                      [this](std::vector<SearchItem>& list, const std::string& keyword) {
                          // Every keyword that reaches the search is logged, so tests can see how
                          // it was trimmed and that a blank one never got this far.
                          searches.push_back(keyword);
                          // With searchError set, the search throws a QueryFailed error carrying
                          // that text and leaves the list untouched; otherwise it hands back the
                          // canned results.
                          if (searchError)
                              throw zandrel::Error(zandrel::ErrorCode::QueryFailed, {searchError}, searchError);
                          list = results;
                      },
                      &install),
            install.paths())
    {
        // Widgets are found by object name; the helpers below rely on these three.
        tree = child<QTreeWidget>(*w, "TreeView1");
        list = child<QTreeWidget>(*w, "ListView1");
        pages = child<QTabWidget>(*w, "PageControl1");
    }

    // The node with this caption.
    QTreeWidgetItem* node(const char* caption)
    {
        // The match is exact and covers every level; expecting one hit flags a caption that is
        // missing or duplicated, and value(0) then yields a null item rather than failing on an
        // empty list.
        const auto found = tree->findItems(QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << caption;
        return found.value(0);
    }
    void select(const char* caption) { tree->setCurrentItem(node(caption)); }

    // The RefNo of the movie now shown, read back from the movie file.
    std::string shownMovie() { return testsupport::readFile(w.viewer->movie().toStdString()); }
    // Counts only Movie calls in the viewer's log, so variable settings are not counted;
    // clearCalls resets the tally.
    int moviesLoaded() const
    {
        int n = 0;
        for (const auto& call : w.viewer->calls())
            n += call.kind == viewer::FakeMovieViewer::Call::Movie;
        return n;
    }
    bool backEnabled() { return action(*w, "acnBack")->isEnabled(); }
    bool nextEnabled() { return action(*w, "acnNext")->isEnabled(); }

    // Goes through the edit and the button as a user would, so the window's trimming and
    // empty-keyword check apply.
    void search(const QString& keyword)
    {
        child<QLineEdit>(*w, "edtQueryWord")->setText(keyword);
        child<QPushButton>(*w, "bbnSearch")->click();
    }
    // The View button acts on the list's current item, so the row is selected first.
    void viewResult(int row)
    {
        list->setCurrentItem(list->topLevelItem(row));
        child<QPushButton>(*w, "bbnView")->click();
    }

    Installation install;
    std::vector<SearchItem> results;
    std::vector<std::string> searches;
    // Null lets searches succeed; otherwise its text becomes the thrown error's argument and
    // message.
    const char* searchError = nullptr;
    Window w;
    QTreeWidget* tree = nullptr;
    QTreeWidget* list = nullptr;
    QTabWidget* pages = nullptr;
};

} // namespace

TEST_F(Navigation, TreeShowsTheCatalogueWithOnlyTheRootExpanded)
{
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "所有币种");
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "人民币");
    EXPECT_FALSE(root->child(0)->isExpanded());
    // Sub-classes first, then the class's own entries, in catalogue order.
    QTreeWidgetItem* rmb = root->child(0);
    ASSERT_EQ(rmb->childCount(), 2);
    EXPECT_EQ(rmb->child(0)->text(0), "第五套");
    EXPECT_EQ(rmb->child(1)->text(0), "[样票]");
    EXPECT_EQ(node("第五套")->childCount(), 2);
    EXPECT_EQ(node("美元")->childCount(), 0);
    // The root alone starts expanded; the indentation and no movie at start-up belong to the
    // expected initial state.
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_TRUE(moviesLoaded() == 0);
}

TEST_F(Navigation, SelectingAnEntryShowsAndRecordsItClassesDoNot)
{
    select("人民币");
    select("所有币种");
    EXPECT_EQ(moviesLoaded(), 0);
    // Classes, the root included, show nothing and add nothing to the history.
    EXPECT_EQ(w->historyCount(), 0);

    select("[壹圆]");
    EXPECT_EQ(shownMovie(), Installation::movieFor(11));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [壹圆]");
    EXPECT_EQ(w->historyCount(), 1);
    // A single entry leaves both ways closed.
    EXPECT_FALSE(backEnabled());
    EXPECT_FALSE(nextEnabled());

    select("[伍圆]");
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));
    EXPECT_TRUE(backEnabled());
}

TEST_F(Navigation, BackAndForwardReshowWithoutRecording)
{
    select("[壹圆]");
    select("[伍圆]");
    select("[样票]");
    // The log is cleared so moviesLoaded() counts only the steps below.
    w.viewer->clearCalls();

    triggerAction(*w, "acnBack");
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));
    EXPECT_EQ(tree->currentItem(), node("[伍圆]"));
    EXPECT_EQ(moviesLoaded(), 1); // the re-selection itself plays nothing
    triggerAction(*w, "acnBack");
    EXPECT_EQ(shownMovie(), Installation::movieFor(11));
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(nextEnabled());
    // Stepping does not record: three entries remain and only the position moves.
    EXPECT_EQ(w->historyCount(), 3);

    triggerAction(*w, "acnNext");
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [伍圆]");
    EXPECT_TRUE(backEnabled());
    EXPECT_TRUE(nextEnabled());

    // Showing another entry drops what lay ahead.
    select("[样票]");
    select("[壹圆]");
    // After Next the position is 1 ([伍圆]); selecting [样票] records at 2 in place of what lay there,
    // and [壹圆] adds 3, giving count 4, top 3 and nothing ahead.
    EXPECT_EQ(w->historyCount(), 4);
    EXPECT_EQ(w->historyTop(), 3);
    EXPECT_FALSE(nextEnabled());
}

TEST_F(Navigation, BackReexpandsACollapsedBranch)
{
    select("[壹圆]");
    select("[样票]");
    node("第五套")->setExpanded(false);
    node("人民币")->setExpanded(false);
    // Back to [壹圆] must expand both of its ancestors again and bring the tree page (index 0)
    // forward.
    triggerAction(*w, "acnBack");
    EXPECT_TRUE(node("第五套")->isExpanded());
    EXPECT_TRUE(node("人民币")->isExpanded());
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(Navigation, EmptyKeywordAsksForOneAndLeavesTheList)
{
    results = {{"[壹圆]", 11}};
    search("美元");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Spaces and a tab alone count as no keyword: the callback is not called again and the earlier
    // result stays listed.
    search(" \t  ");
    EXPECT_EQ(searches.size(), 1u);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // The prompt is one message with an OK button; only its start and end are checked.
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_EQ(w.dialogs.messages[0].caption, "搜索");
    EXPECT_EQ(w.dialogs.messages[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(w.dialogs.messages[0].text.startsWith("还没有输入需要查找的关键词"));
    EXPECT_TRUE(w.dialogs.messages[0].text.endsWith("。\r\n\r\n请输入需要查找的票样的相关关键词，然后再执行搜索操作！"));
}

TEST_F(Navigation, SearchListsResultsAndNamesAKeywordThatFoundNothing)
{
    results = {{"[壹圆]", 11}, {"[伍圆]", 12}};
    search("  圆 ");
    // The keyword reaches the search trimmed.
    EXPECT_EQ(searches, std::vector<std::string>{"圆"});
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "[伍圆]");
    EXPECT_TRUE(w.dialogs.messages.isEmpty());

    results.clear();
    search("欧元");
    // With no results the list empties and one message quotes the keyword.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    ASSERT_EQ(w.dialogs.messages.size(), 1);
    EXPECT_TRUE(w.dialogs.messages[0].text.startsWith("找不到与输入搜索关键词“欧元”相关的票样"));
    EXPECT_TRUE(w.dialogs.messages[0].text.endsWith("\r\n\r\n请重新输入其他相关关键词，然后再次执行搜索操作！"));
}

TEST_F(Navigation, FailedSearchShowsTheErrorOnlyAndEmptiesTheList)
{
    results = {{"[壹圆]", 11}};
    search("圆");
    searchError = "unrecognized token: \"'\"";
    search("o'clock");
    // A thrown error empties the list and shows one error in the interface's words with the
    // database's text after it, and no found-nothing message.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(w.dialogs.errors, QStringList({"查询目录数据库出错：unrecognized token: \"'\""}));
    EXPECT_TRUE(w.dialogs.messages.isEmpty());
}

TEST_F(Navigation, ViewingAResultShowsAndRecordsIt)
{
    results = {{"[甲]", 21}, {"[乙]", 22}};
    search("甲乙");
    // Nothing selected: nothing happens, by button or double click.
    child<QPushButton>(*w, "bbnView")->click();
    // A double click near the bottom of the viewport lands below both rows, on no item.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
    EXPECT_EQ(moviesLoaded(), 0);

    viewResult(1);
    EXPECT_EQ(shownMovie(), Installation::movieFor(22));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [乙]");
    select("[壹圆]");
    triggerAction(*w, "acnBack");
    // Back from a catalogue entry to a result switches to the search page (index 1) and reselects
    // that result's row.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    EXPECT_EQ(shownMovie(), Installation::movieFor(22));
}

TEST_F(Navigation, ArrowKeysShowEachEntryAndTheSameEntryTwiceIsRecordedTwice)
{
    // The window is shown and activated so the tree can hold the keyboard focus the key clicks
    // need.
    showActive(*w);
    node("人民币")->setExpanded(true);
    node("第五套")->setExpanded(true);
    select("[壹圆]");
    tree->setFocus();
    // Each Down moves to the next visible row and shows it at once: [伍圆], then [样票], each
    // recorded.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(shownMovie(), Installation::movieFor(13));
    EXPECT_EQ(w->historyCount(), 3);

    results = {{"[甲]", 21}};
    search("甲");
    viewResult(0);
    viewResult(0);
    // Viewing the same result twice records two entries, so the first Back still shows [甲] and
    // only the second reaches [样票].
    EXPECT_EQ(w->historyCount(), 5);
    triggerAction(*w, "acnBack");
    EXPECT_EQ(shownMovie(), Installation::movieFor(21));
    triggerAction(*w, "acnBack");
    EXPECT_EQ(shownMovie(), Installation::movieFor(13));
}

TEST_F(Navigation, ResultGoneAfterANewSearchStillReshowsByRefNo)
{
    results = {{"[甲]", 21}};
    search("甲");
    viewResult(0);
    results = {{"[乙]", 22}};
    search("乙");
    // Row 0 is now [乙]; [甲] from the earlier search is no longer listed.
    list->setCurrentItem(list->topLevelItem(0));
    select("[壹圆]");
    triggerAction(*w, "acnBack");
    // Back still switches to the search page but, finding no row for RefNo 21, leaves the
    // selection alone and shows the movie and caption kept in the history.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0)); // selection unchanged
    EXPECT_EQ(shownMovie(), Installation::movieFor(21));
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [甲]");
}

TEST_F(Navigation, UserSwitchingToSearchFocusesTheKeyword)
{
    showActive(*w);
    w.viewer->widget()->setFocus();
    QTabBar* tabs = pages->tabBar();
    // Clicking the second tab, as a user would, must move the focus from the viewer to the keyword
    // edit.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(QApplication::focusWidget(), child(*w, "edtQueryWord"));
}

TEST(NavigationTree, ErrorWhileBuildingKeepsWhatWasReadAndFinishesSetUp)
{
    // The builder fills the root with one class and then throws, as a read that fails part way
    // would.
    Window w(catalogue([](CatalogNode& root) {
        root.caption = zandrel::CatalogRootCaption;
        root.children = {classNode("人民币", "1")};
        throw zandrel::Error(zandrel::ErrorCode::NotAnInteger, {"12a"}, "'12a' is not a valid integer value");
    }));
    // The error is shown once in the interface's words; the class already read stays in the tree
    // and the title carries no entry caption.
    EXPECT_EQ(w.dialogs.errors, QStringList({"“12a”不是有效的整数值。"}));
    auto* tree = child<QTreeWidget>(*w, "TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(w->windowTitle(), applicationTitle());
}

TEST_F(Navigation, AltArrowsAndTheMouseSideButtonsStepThroughTheHistoryWhereverTheFocusIs)
{
    showActive(*w);
    select("[壹圆]");
    select("[样票]");

    // Alt+Left in the tree goes Back; the tree's selection is where Back put it.
    tree->setFocus();
    // Alt+Left goes Back even with the tree focused, and the tree's current and selected item
    // follow the shown entry.
    QTest::keyClick(tree, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shownMovie(), Installation::movieFor(11));
    EXPECT_EQ(tree->currentItem(), node("[壹圆]"));
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node("[壹圆]")});
    EXPECT_EQ(w->historyTop(), 0);
    EXPECT_TRUE(nextEnabled());

    // Alt+Right in the tree goes Forward; it neither expands nor selects a child.
    QTest::keyClick(tree, Qt::Key_Right, Qt::AltModifier);
    // Alt+Right is taken as Forward, not as the tree's expand-or-descend key.
    EXPECT_EQ(shownMovie(), Installation::movieFor(13));
    EXPECT_EQ(tree->currentItem(), node("[样票]"));
    EXPECT_EQ(w->historyCount(), 2);

    // With nothing ahead, Alt+Right on a collapsed class does nothing at all.
    node("第五套")->setExpanded(false);
    tree->setCurrentItem(node("第五套")); // a class: shows and records nothing
    const int loaded = moviesLoaded();
    // Forward is closed here, yet the key is still taken: the class stays collapsed and current,
    // nothing loads and the history keeps its two entries.
    QTest::keyClick(tree, Qt::Key_Right, Qt::AltModifier);
    EXPECT_FALSE(node("第五套")->isExpanded());
    EXPECT_EQ(tree->currentItem(), node("第五套"));
    EXPECT_EQ(moviesLoaded(), loaded);
    EXPECT_EQ(w->historyCount(), 2);

    // In the viewer, by key and by the mouse's back and forward buttons.
    QWidget* player = w.viewer->widget();
    player->setFocus();
    QTest::keyClick(player, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shownMovie(), Installation::movieFor(11));
    // The mouse's forward button over the viewer goes Forward like Alt+Right.
    QTest::mouseClick(player, Qt::ForwardButton, {}, QPoint(10, 10));
    EXPECT_EQ(shownMovie(), Installation::movieFor(13));
    // Over the tree, whatever has the focus.
    QTest::mouseClick(tree->viewport(), Qt::BackButton, {}, QPoint(5, 5));
    // The back button over the tree goes Back although the viewer holds the focus; the position
    // returns to 0 and nothing is recorded.
    EXPECT_EQ(shownMovie(), Installation::movieFor(11));
    EXPECT_EQ(w->historyTop(), 0);
    EXPECT_EQ(w->historyCount(), 2);
}

TEST_F(Navigation, OnlyTheLeftButtonSelectsInTheTreeAndOpensAResult)
{
    showActive(*w);
    node("人民币")->setExpanded(true);
    node("第五套")->setExpanded(true);
    select("[壹圆]");
    const int loaded = moviesLoaded();
    const QPoint onEntry = tree->visualItemRect(node("[伍圆]")).center();
    // Right and middle clicks and double clicks on another entry must neither select nor show it.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // Reports which button was in play when an expectation fails.
        SCOPED_TRACE(int(button));
        QTest::mouseClick(tree->viewport(), button, {}, onEntry);
        QTest::mouseDClick(tree->viewport(), button, {}, onEntry);
        EXPECT_EQ(tree->currentItem(), node("[壹圆]"));
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{node("[壹圆]")});
        EXPECT_EQ(moviesLoaded(), loaded);
        EXPECT_EQ(w->historyCount(), 1);
    }
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onEntry);
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));

    results = {{"[甲]", 21}};
    search("甲");
    const QPoint onResult = list->visualItemRect(list->topLevelItem(0)).center();
    // In the result list one left click only selects; right and middle double clicks open nothing,
    // and only the left double click shows the result.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onResult);
    QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, onResult);
    QTest::mouseDClick(list->viewport(), Qt::MiddleButton, {}, onResult);
    EXPECT_EQ(shownMovie(), Installation::movieFor(12));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onResult);
    EXPECT_EQ(shownMovie(), Installation::movieFor(21));
}
