// The search page: where its controls sit as the pane grows, and its keys.
#include "app/anchor_panel.h"
#include "widget_steps.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace steps;

namespace {

// Distances of a control to the edges of the page's panel.
struct Margins {
    // Each value is the gap in pixels between the control and that edge of its parent.
    int left, top, right, bottom;
};

// QRect::right() is left + width - 1, hence the extra 1. For example, a control at x 4 and width
// 193 in a 200-wide page gives 200 - 196 - 1 = 3 on the right.
Margins margins(QWidget* control)
{
    const QRect g = control->geometry();
    const QSize page = control->parentWidget()->size();
    return {g.left(), g.top(), page.width() - g.right() - 1, page.height() - g.bottom() - 1};
}

// Opens the window at 804x585, active, with tab 1 (the search page) current, and settles layouts
// before any test measures.
struct SearchPage {
    explicit SearchPage(Window& w)
        : w(w)
    {
        w->resize(804, 585);
        showActive(*w);
        child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(1);
        settle();
    }
    QWidget* get(const char* name) { return child(*w, name); }
    // The Window belongs to the test, so this must not outlive it.
    Window& w;
};

} // namespace

TEST(SearchPage, ControlsKeepToTheirEdgesAsThePaneGrows)
{
    Window w;
    SearchPage page(w);
    auto* edit = page.get("edtQueryWord");
    auto* search = page.get("bbnSearch");
    auto* list = page.get("ListView1");
    auto* view = page.get("bbnView");
    auto* label = page.get("Label1");
    ASSERT_TRUE(edit && search && list && view && label);

    // The same fixed distances must hold at every size tried below. Only the sizes of the list and
    // the edit may change.
    auto check = [&] {
        EXPECT_EQ(margins(edit).left, 4);
        EXPECT_EQ(margins(edit).top, 16);
        EXPECT_EQ(margins(edit).right, 3);
        EXPECT_EQ(edit->height(), 20);
        EXPECT_EQ(margins(search).top, 40);
        EXPECT_EQ(margins(search).right, 3);
        EXPECT_EQ(search->size(), QSize(115, 25));
        EXPECT_EQ(margins(label).left, 4);
        EXPECT_EQ(margins(label).top, 76);
        EXPECT_EQ(margins(list).left, 4);
        EXPECT_EQ(margins(list).top, 92);
        EXPECT_EQ(margins(list).right, 4);
        // The view button sits 4 pixels below the list's last row.
        EXPECT_EQ(view->y() - list->geometry().bottom() - 1, 4);
        EXPECT_EQ(margins(view).right, 4);
        EXPECT_EQ(margins(view).bottom, 4);
        EXPECT_EQ(view->size(), QSize(115, 25));
    };
    check();
    const int editWidth = edit->width();
    const int listHeight = list->height();

    // Taller window: longer list, the view button stays in the corner.
    w->resize(804, 785);
    settle();
    check();
    // The window is 200 pixels taller and the list is exactly 200 taller, so the list is held to
    // both the top and the bottom of the page.
    EXPECT_EQ(list->height(), listHeight + 200);

    // Wider pane: wider edit and list, buttons stay at the right edge.
    auto* splitter = child<QSplitter>(*w, "clientSplitter");
    // The left pane is set to 334 and the right gets the remainder less 4. An edit exactly 100
    // wider, with its fixed left and right gaps, means the page grew by 100.
    splitter->setSizes({334, splitter->width() - 334 - 4});
    settle();
    check();
    EXPECT_EQ(edit->width(), editWidth + 100);
    // The result column follows.
    auto* results = qobject_cast<QTreeWidget*>(list);
    // The single result column is kept as wide as the list's viewport, after the resize too.
    EXPECT_EQ(results->columnWidth(0), results->viewport()->width());
}

TEST(SearchPage, EditCaptionSitsJustAboveTheEdit)
{
    Window w;
    SearchPage page(w);
    auto* caption = qobject_cast<QLabel*>(page.get("edtQueryWordLabel"));
    auto* edit = page.get("edtQueryWord");
    ASSERT_TRUE(caption && edit);
    EXPECT_EQ(caption->text(), "请输入钞票的关键词(&W)：");
    EXPECT_EQ(caption->buddy(), edit);
    EXPECT_EQ(caption->x(), edit->x());
    // bottom() + 1 is the first row below the caption, so the caption may touch the edit but never
    // overlap it.
    EXPECT_LE(caption->geometry().bottom() + 1, edit->y());
    EXPECT_EQ(qobject_cast<QLabel*>(page.get("Label1"))->text(), "请选择钞票票样后，单击“查看”");
    EXPECT_EQ(qobject_cast<QPushButton*>(page.get("bbnSearch"))->text(), "搜索相关钞票(&L)");
    EXPECT_EQ(qobject_cast<QPushButton*>(page.get("bbnView"))->text(), "查看钞票(&V)");
    // Being the default button is what lets Enter in the keyword field click it in the test below.
    EXPECT_TRUE(qobject_cast<QPushButton*>(page.get("bbnSearch"))->isDefault());
    auto* list = qobject_cast<QTreeWidget*>(page.get("ListView1"));
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->columnWidth(0), qobject_cast<QTreeWidget*>(list)->viewport()->width());
}

TEST(SearchPage, AcceleratorsAndEnterReachTheirControls)
{
    Window w;
    SearchPage page(w);
    auto* search = qobject_cast<QPushButton*>(page.get("bbnSearch"));
    auto* view = qobject_cast<QPushButton*>(page.get("bbnView"));
    auto* edit = page.get("edtQueryWord");
    QSignalSpy searched(search, &QPushButton::clicked);
    QSignalSpy viewed(view, &QPushButton::clicked);

    // Focus starts in the viewer, so Alt+W must reach the edit from outside the page.
    w.viewer->widget()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // A mnemonic clicks its button with a short visible press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // The mnemonic click comes after a short visible press, not at once, so the test waits for it
    // instead of reading the count right away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return searched.count() == 1; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewed.count() == 1; }));

    // Enter in the keyword field clicks the default button, search.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // Enter's click lands synchronously: the count is read with no wait, and the view button's
    // count is unchanged.
    EXPECT_EQ(searched.count(), 2);
    EXPECT_EQ(viewed.count(), 1);
}

TEST(SearchPage, AcceleratorsSleepWhileTheTreePageShows)
{
    Window w;
    SearchPage page(w);
    // With the tree page current, the search page's mnemonics must do nothing.
    child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(0);
    settle();
    QSignalSpy searched(qobject_cast<QPushButton*>(page.get("bbnSearch")), &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // Waits longer than a mnemonic's delayed press, so a late click would still be counted.
    QTest::qWait(300);
    EXPECT_EQ(searched.count(), 0);
}

TEST(AnchorPanel, PlacesByAnchoredEdges)
{
    using zandrel::app::Anchoring;
    using zandrel::app::AnchorPanel;
    // Marks an edge the control is not held to.
    constexpr int N = Anchoring::NotAnchored;
    // The size used wherever a case gives -1 for width or height.
    const QSize hint(50, 10);
    const QSize panel(200, 100);
    struct Case {
        Anchoring anchoring;
        QRect expected;
    };
    // As the expected rectangles show, the six values are the distances to the left, top, right
    // and bottom edges, then a fixed width and height. For example, right 3 with width 115 in a
    // 200-wide panel gives x = 200 - 3 - 115 = 82. In the last case, 100 - 92 - 33 is -25, which
    // is clamped to a height of 0.
    const Case cases[] = {
        {{4, 16, N, N, -1, -1}, QRect(4, 16, 50, 10)},      // left, top
        {{4, 16, 3, N, -1, 20}, QRect(4, 16, 193, 20)},     // stretches across
        {{N, 40, 3, N, 115, 25}, QRect(82, 40, 115, 25)},   // follows the right edge
        {{N, N, 4, 4, 115, 25}, QRect(81, 71, 115, 25)},    // bottom-right corner
        {{4, 92, 4, 33, -1, -1}, QRect(4, 92, 192, 0)},     // too small: no negative size
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchorPanel::place(c.anchoring, hint, panel), c.expected);
}
