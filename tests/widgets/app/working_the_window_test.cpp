// The window as people work it: Qt's own texts in Chinese whatever the
// locale, the keyboard leaving a player that would keep it, captions that
// do not fit, the tree's lines, and a movie the player cannot show.
#include "app/app_title.h"
#include "app/dialogs.h"
#include "app/item_views.h"
#include "platform/error.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <clocale>

using namespace steps;
using zandrel::CatalogNode;
using zandrel::app::applicationTitle;

namespace {

// Builds a leaf node of kind Entry with a caption and reference number and no children; the tests
// below only nest these under class nodes.
CatalogNode entry(const std::string& caption, std::int32_t refNo)
{
    CatalogNode n;
    n.kind = CatalogNode::Kind::Entry;
    n.caption = caption;
    n.refNo = refNo;
    return n;
}

// Builds a Class node keyed by `key` that takes ownership of `children` by move, so whole
// catalogue trees can be written as one nested expression.
CatalogNode classNode(const std::string& caption, const std::string& key, std::vector<CatalogNode> children)
{
    CatalogNode n;
    n.kind = CatalogNode::Kind::Class;
    n.caption = caption;
    n.classKey = key;
    n.children = std::move(children);
    return n;
}

// The tool tip a view shows over the middle of one of its items ("" for none).
QString toolTipOver(QTreeWidget* view, QTreeWidgetItem* item)
{
    // Hide any tip left over from an earlier call and wait until it is gone, so the isVisible
    // check below can only see a tip raised by this help event.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    const QPoint at = view->visualItemRect(item).center();
    // The help event carries both the viewport-local point and its global position and is sent
    // synchronously, so the view has handled it before the tip is read.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A player that, like the real one, takes the keyboard through an inner
// widget and keeps Tab for the movie, and refuses files that are no Flash
// movie.
class PickyViewer : public viewer::FakeMovieViewer {
public:
    // The inner child takes strong focus and is the focus proxy of widget(), so focusing the
    // player lands on it, and the filter installed on it sees every key press first.
    PickyViewer()
    {
        inner = new QWidget(widget());
        inner->setObjectName(QStringLiteral("inner"));
        inner->setFocusPolicy(Qt::StrongFocus);
        widget()->setFocusProxy(inner);
        inner->installEventFilter(this);
    }
    void setMovie(const QString& path) override
    {
        // Reads the whole file and compares its first three bytes with the three accepted heads; a
        // file shorter than three bytes gives a shorter string and is refused too.
        const std::string head = testsupport::readFile(path.toStdString()).substr(0, 3);
        if (head != "FWS" && head != "CWS" && head != "ZWS")
            throw zandrel::Error(path.toStdString() + ": not a Flash movie");
        FakeMovieViewer::setMovie(path);
    }
    // Records every key press and returns true only for Tab and Backtab, so those two never reach
    // the inner widget; the tab test expects the window to move focus on anyway.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            keysSeen << key;
            return key == Qt::Key_Tab || key == Qt::Key_Backtab;
        }
        return false;
    }
    QWidget* inner = nullptr;
    QList<int> keysSeen;
};

// Owns the catalogue, dialogs, launcher and main window, and keeps a raw pointer to the
// PickyViewer whose ownership moves into the services; window is declared last, so it is destroyed
// before the catalogue it points at.
struct PickyWindow {
    explicit PickyWindow(testsupport::FakeCatalog catalog = {}, zandrel::InstallationPaths paths = {})
        : catalog(std::move(catalog))
    {
        auto made = std::make_unique<PickyViewer>();
        // Take the raw pointer before the unique_ptr is moved away into the services.
        viewer = made.get();
        zandrel::app::MainWindowServices services = testServices(dialogs, launcher, std::move(made));
        // this->catalog is required here: the constructor parameter of the same name has already
        // been moved from.
        services.catalog = &this->catalog;
        services.paths = std::move(paths);
        window = std::make_unique<zandrel::app::TfrmMain>(std::move(services));
    }
    testsupport::FakeCatalog catalog;
    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    PickyViewer* viewer = nullptr;
    std::unique_ptr<zandrel::app::TfrmMain> window;
};

} // namespace

// LANG, the C library locale and Qt's default locale are all forced to C; Qt's standard button and
// menu texts must still come out in Chinese.
TEST(WorkingTheWindow, QtsOwnTextsAreChineseWhateverTheLocale)
{
    const QByteArray savedLang = qgetenv("LANG");
    qputenv("LANG", "C");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    Window w;
    showActive(*w);
    // The exit question through the real message box: read its buttons, answer No.
    QStringList buttons;
    // A zero-delay timer fires once showMessage's modal loop is running, reads the active box's
    // buttons and clicks No; the ASSERT inside the lambda only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    zandrel::app::QtDialogs real;
    const auto answer = real.showMessage(&*w, QMessageBox::Question, "退出应用程序",
                                         zandrel::app::TfrmMain::exitQuestionText(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::No);
    // Sorting makes the check independent of the order in which the style lays out the buttons.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"否(&N)", "是(&Y)"}));

    // The keyword field's own menu.
    std::unique_ptr<QMenu> menu(child<QLineEdit>(*w, "edtQueryWord")->createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text().section(u'\t', 0, 0); // without the shortcut
    // contains rather than equality: the menu also holds other actions and separators.
    for (const char* text : {"撤消(&U)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "全选"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(text))) << text << " in " << items.join(' ').toStdString();

    // Restores LANG and the default QLocale; the C library locale stays at C.
    qputenv("LANG", savedLang);
    QLocale::setDefault(QLocale::system());
}

TEST(WorkingTheWindow, TabAndShiftTabLeaveAPlayerThatWouldKeepThem)
{
    PickyWindow w;
    showActive(*w.window);
    auto* pages = child<QTabWidget>(*w.window, "PageControl1");
    // Focuses the player, checks the focus proxy received it, presses `key` on whatever has focus
    // and returns the widget that has focus afterwards.
    const auto pressIn = [&](int key) {
        w.viewer->widget()->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), w.viewer->inner);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        return QApplication::focusWidget();
    };
    // On the first page, Tab leaves the player for the tab bar, and a second Tab goes on to the
    // tree; Backtab from the player lands on the tree.
    EXPECT_EQ(pressIn(Qt::Key_Tab), pages->tabBar());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child(*w.window, "TreeView1"));
    EXPECT_EQ(pressIn(Qt::Key_Backtab), child(*w.window, "TreeView1"));
    pages->setCurrentIndex(1);
    // On the second page, Backtab from the player lands on bbnView instead.
    EXPECT_EQ(pressIn(Qt::Key_Backtab), child(*w.window, "bbnView"));
    EXPECT_EQ(pressIn(Qt::Key_Tab), pages->tabBar());

    // Every other key still reaches the movie.
    w.viewer->keysSeen.clear();
    // Space goes through pressIn, while Left is sent straight to the inner widget; keysSeen was
    // cleared just before, so exactly these two keys, in this order, are expected.
    pressIn(Qt::Key_Space);
    QTest::keyClick(w.viewer->inner, Qt::Key_Left);
    EXPECT_EQ(w.viewer->keysSeen, QList<int>({Qt::Key_Space, Qt::Key_Left}));
}

TEST(WorkingTheWindow, AMovieThePlayerCannotShowIsCaptionedRecordedAndLeavesAnEmptyStage)
{
    // Reference 1 holds bytes that start with none of PickyViewer's accepted heads, so its
    // setMovie throws; reference 2 holds a real movie.
    Installation install({{1, "PK\x03\x04 not a movie at all"}, {2, Installation::movieFor(2)}});
    PickyWindow w(catalogue([](CatalogNode& root) { root.children = {entry("[坏票]", 1), entry("[好票]", 2)}; }, {},
                            &install),
                  install.paths());
    auto* tree = child<QTreeWidget>(*w.window, "TreeView1");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // Showing the good entry first gives a previous movie that the failed one must not leave on
    // stage.
    tree->setCurrentItem(root->child(1));
    ASSERT_EQ(testsupport::readFile(w.viewer->movie().toStdString()), Installation::movieFor(2));

    // stderr is captured around the failing selection only: exactly one line, naming the bad
    // entry, is expected, and no error dialog.
    testing::internal::CaptureStderr();
    tree->setCurrentItem(root->child(0));
    const std::string said = testing::internal::GetCapturedStderr();
    // The title and history still change as for any shown entry: history holds the good entry and
    // then the bad one, so the count is 2.
    EXPECT_EQ(w.window->windowTitle(), applicationTitle() + " - [坏票]");
    EXPECT_EQ(w.window->historyCount(), 2);
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join('\n').toStdString();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("[坏票]"), std::string::npos) << said;
    // The stage is empty: a movie of its own, not the previous one.
    const std::string stage = testsupport::readFile(w.viewer->movie().toStdString());
    // The replacement stage is an uncompressed movie of its own rather than movie 2, and
    // VPlaySound is set to "0" on it.
    EXPECT_EQ(stage.substr(0, 3), "FWS");
    EXPECT_NE(stage, Installation::movieFor(2));
    EXPECT_EQ(w.viewer->variable("VPlaySound"), "0");

    // Back returns to the good one, as with any shown entry.
    triggerAction(*w.window, "acnBack");
    EXPECT_EQ(testsupport::readFile(w.viewer->movie().toStdString()), Installation::movieFor(2));
}

TEST(WorkingTheWindow, CaptionsThatDoNotFitShowWholeAsToolTipsAndTheTreeScrollsSideways)
{
    const std::string longCaption = "[人民币 第五套 1999年版 100元 水印 安全线 光变油墨 胶印缩微文字 隐形面额数字]";
    Window w(catalogue(
        [&](CatalogNode& root) {
            root.children = {classNode(
                "人民币", "1",
                {classNode("第五套", "1#1", {classNode("1999年版", "1#1#1", {entry(longCaption, 1), entry("[1元]", 2)})})})};
        },
        [&](std::vector<zandrel::SearchItem>& list, const std::string&) { list = {{longCaption, 1}, {"[1元]", 2}}; }));
    // A fixed window size with a 180-pixel tree pane makes the long caption wider than both the
    // tree and the list.
    w->resize(804, 585);
    showActive(*w);
    auto* splitter = child<QSplitter>(*w, "clientSplitter");
    splitter->setSizes({180, splitter->width() - 180 - 4});
    settle();

    auto* tree = child<QTreeWidget>(*w, "TreeView1");
    // MatchRecursive is needed because the long entry sits three class levels below the root.
    QTreeWidgetItem* deep = tree->findItems(QString::fromStdString(longCaption), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(deep);
    tree->expandAll();
    settle();
    // A positive scroll-bar maximum means the tree's content is wider than its viewport.
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(toolTipOver(tree, deep), QString::fromStdString(longCaption));
    // The short sibling caption fits, so it gets no tip.
    EXPECT_EQ(toolTipOver(tree, deep->parent()->child(1)), "");

    child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(1);
    child<QLineEdit>(*w, "edtQueryWord")->setText("100");
    child<QPushButton>(*w, "bbnSearch")->click();
    settle();
    auto* list = child<QTreeWidget>(*w, "ListView1");
    // The list's single column is exactly as wide as the viewport, so a long caption is cut off
    // instead of scrolling, and only that item shows a tip.
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width());
    EXPECT_EQ(toolTipOver(list, list->topLevelItem(0)), QString::fromStdString(longCaption));
    EXPECT_EQ(toolTipOver(list, list->topLevelItem(1)), "");
    // A wider pane that fits the caption needs no tool tip.
    splitter->setSizes({700, splitter->width() - 700 - 4});
    settle();
    EXPECT_EQ(toolTipOver(list, list->topLevelItem(0)), "");
}

TEST(WorkingTheWindow, TheTreeDrawsConnectingLinesTheBaseStyleLeavesOut)
{
    zandrel::app::TreeLineStyle lines;
    QStyle* base = lines.baseStyle();
    // Draws the branch indicator for `state` onto a white 19×18 image and counts pixels whose grey
    // value is below 200; a count of 0 means nothing was drawn.
    const auto darkPixels = [](QStyle* style, QStyle::State state) {
        QImage image(19, 18, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOption option;
        option.rect = image.rect();
        option.state = state;
        option.palette = QApplication::palette();
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter);
        painter.end();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 200;
        return n;
    };
    // A node with a sibling below: a line down through the row and one across.
    const QStyle::State item = QStyle::State_Item | QStyle::State_Sibling;
    // For an item with a sibling below, the base style draws nothing, while TreeLineStyle draws
    // more than 8 dark pixels of line.
    EXPECT_EQ(darkPixels(base, item), 0);
    EXPECT_GT(darkPixels(&lines, item), 8);
    // A node with children keeps the base style's own button, and gains the lines.
    const QStyle::State parent = item | QStyle::State_Children;
    // With children, the base style draws its expand button (a positive count), and TreeLineStyle
    // draws strictly more dark pixels than that.
    EXPECT_GT(darkPixels(&lines, parent), darkPixels(base, parent));
    EXPECT_GT(darkPixels(base, parent), 0);
}
