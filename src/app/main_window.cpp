#include "app/main_window.h"

#include "app/anchor_panel.h"
#include "app/app_title.h"
#include "app/application_events.h"
#include "app/background_music.h"
#include "app/dialogs.h"
#include "app/error_guard.h"
#include "app/fonts.h"
#include "app/image_list.h"
#include "app/item_views.h"
#include "app/main_window_parts.h"
#include "data/catalog_service.h"
#include "platform/error.h"
#include "platform/shared_names.h"
#include "viewer/movie_viewer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace zandrel::app {

namespace {

constexpr int ToolButtonWidth = 67;
constexpr int ToolButtonHeight = 35;
constexpr int ToolBarHeight = 38;
constexpr int ToolSeparatorWidth = 8;
constexpr int LeftPaneWidth = 234;
constexpr int DividerWidth = 3;
constexpr int SplitBarWidth = 4;
// The client area of the restored window (812 x 612 with a frame).
constexpr QSize RestoredClientSize(804, 585);

bool isMouseButtonEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

QFrame* toolSeparator(const char* name)
{
    auto* line = new QFrame;
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(ToolSeparatorWidth, ToolButtonHeight);
    return line;
}

} // namespace

TfrmMain::TfrmMain(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent)
    , m_dialogs(services.dialogs)
    , m_launcher(services.launcher)
    , m_music(std::make_unique<BackgroundMusicPlayer>(*services.launcher, *services.dialogs, services.musicProgram))
    , m_viewer(std::move(services.viewer))
    , m_catalog(services.catalog)
    , m_paths(std::move(services.paths))
    , m_catalogues(services.catalogues)
{
    Q_ASSERT(m_dialogs && m_launcher && m_viewer);
    setObjectName(QStringLiteral("frmMain"));
    setFont(windowFont());
    // Right-clicking the tool bar must not offer to hide it.
    setContextMenuPolicy(Qt::PreventContextMenu);

    createActions();
    createToolBar();
    createLeftPane();
    createViewerArea();

    clientSplitter = new QSplitter(Qt::Horizontal, this);
    clientSplitter->setObjectName(QStringLiteral("clientSplitter"));
    clientSplitter->addWidget(Panel1);
    clientSplitter->addWidget(ScrollBox1);
    clientSplitter->setHandleWidth(SplitBarWidth);
    clientSplitter->setChildrenCollapsible(false);
    // A larger window gives all its extra width to the viewer area.
    clientSplitter->setStretchFactor(0, 0);
    clientSplitter->setStretchFactor(1, 1);
    clientSplitter->handle(1)->setObjectName(QStringLiteral("Splitter1"));
    setCentralWidget(clientSplitter);

    ApplicationEvents1 = new ApplicationEvents(this);
    ApplicationEvents1->setObjectName(QStringLiteral("ApplicationEvents1"));

    resize(RestoredClientSize);
    clientSplitter->setSizes({LeftPaneWidth, RestoredClientSize.width() - LeftPaneWidth - SplitBarWidth});
    centreRestoredGeometry();

    wireEvents();
    setTabOrder();
    guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain() = default;

// ---------------------------------------------------------------- building

void TfrmMain::createActions()
{
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    auto make = [this](const char* name, const QString& caption, bool enabled, bool checkable,
                       bool checked, int image) {
        auto* action = new QAction(caption, ActionList1);
        action->setObjectName(QString::fromLatin1(name));
        // Tool buttons show iconText, which Qt would trim; the captions keep
        // their blanks.
        action->setIconText(caption);
        action->setEnabled(enabled);
        action->setCheckable(checkable);
        action->setChecked(checked);
        if (image >= 0)
            action->setIcon(imageListIcon(image));
        return action;
    };
    acnNoSound = make("acnNoSound", tr("Narration off"), true, true, false, -1);
    acnBack = make("acnBack", tr("Back"), false, false, false, ImageArrowLeft);
    acnNext = make("acnNext", tr("Forward"), false, false, false, ImageArrowRight);
    acnHelp = make("acnHelp", tr("Help"), true, false, false, ImageHelp);
    acnExit = make("acnExit", tr("Exit"), true, false, false, ImageExit);
    acnBackground = make("acnBackground", tr("Background music"), true, true, true, -1);
    acnMale = make("acnMale", tr("Male narration"), true, true, true, -1);
    acnFemale = make("acnFemale", tr("Female narration"), true, true, false, -1);
    acnWarningBeforeExit = make("acnWarningBeforeExit", tr("Ask before exit"), true, true, false, -1);
    acnFuzzySearch = make("acnFuzzySearch", tr("Pinyin and traditional/simplified matching"), true, true, false, -1);
    acnOpenCatalogue = make("acnOpenCatalogue", tr("Open catalogue…"), m_catalogues != nullptr, false, false, -1);
    acnFullScreen = make("acnFullScreen", tr("Full screen"), true, true, false, -1);
    acnFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // Escape leaves full screen; it is shown by no control.
    acnLeaveFullScreen = make("acnLeaveFullScreen", tr("Leave full screen"), false, false, false, -1);
    acnLeaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    // The window itself carries the shortcuts, whatever holds the focus.
    addAction(acnFullScreen);
    addAction(acnLeaveFullScreen);

    // The option menu: PopupMenu1 holds miOptions, whose items drop down
    // from tool-bar button 4.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    miOptions = new QMenu(tr("Options"), PopupMenu1);
    miOptions->setObjectName(QStringLiteral("miOptions"));
    miOptions->setIcon(imageListIcon(ImageOptions));
    miOptions->menuAction()->setObjectName(QStringLiteral("miOptionsItem"));
    PopupMenu1->addMenu(miOptions);
    miOptions->addAction(acnNoSound);
    miOptions->addAction(acnFuzzySearch);
    miOptions->addSeparator()->setObjectName(QStringLiteral("N8"));
    miOptions->addAction(acnOpenCatalogue);
    miRecent = new QMenu(tr("Recently opened"), miOptions);
    miRecent->setObjectName(QStringLiteral("miRecent"));
    miRecent->menuAction()->setObjectName(QStringLiteral("miRecentItem"));
    miRecent->setEnabled(m_catalogues != nullptr);
    miOptions->addMenu(miRecent);
    miOptions->addSeparator()->setObjectName(QStringLiteral("N9"));
    miOptions->addAction(acnFullScreen);
    miOptions->addSeparator()->setObjectName(QStringLiteral("N3"));
    miOptions->addAction(acnBackground);
    miOptions->addSeparator()->setObjectName(QStringLiteral("N6"));
    miOptions->addAction(acnWarningBeforeExit);
}

void TfrmMain::createToolBar()
{
    ToolBar1 = new EtchedToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setFixedHeight(ToolBarHeight);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    if (QLayout* layout = ToolBar1->layout()) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 1, 0, 1);
    }
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto place = [this](QToolButton* button, const char* name, QAction* action) {
        button->setObjectName(QString::fromLatin1(name));
        if (action)
            button->setDefaultAction(action);
        if (auto* own = qobject_cast<OwnCaptionToolButton*>(button))
            own->applyCaption();
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(ToolButtonWidth, ToolButtonHeight);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        ToolBar1->addWidget(button);
        return button;
    };
    ToolButton1 = place(new QToolButton, "ToolButton1", acnBack);
    ToolButton2 = place(new QToolButton, "ToolButton2", acnNext);
    ToolBar1->addWidget(toolSeparator("ToolButton3"));
    // Opens the option menu only; the button runs no action of its own. Its
    // caption and image are those of miOptions.
    auto* optionButton = new QToolButton;
    optionButton->setMenu(miOptions);
    ToolButton4 = place(optionButton, "ToolButton4", miOptions->menuAction());
    ToolButton4->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(toolSeparator("ToolButton5"));
    ToolButton6 = place(new OwnCaptionToolButton(tr("About")), "ToolButton6", acnHelp);
    ToolBar1->addWidget(toolSeparator("ToolButton8"));
    ToolButton7 = place(new QToolButton, "ToolButton7", acnExit);
}

void TfrmMain::createLeftPane()
{
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* paneLayout = new QHBoxLayout(Panel1);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::North);
    PageControl1->setDocumentMode(false);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* treeLayout = new QVBoxLayout(TabSheet1);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setUniformRowHeights(true);
    decorateTree(TreeView1);
    treeLayout->addWidget(TreeView1);
    PageControl1->addTab(TabSheet1, tr("Contents"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    createSearchPage();
    PageControl1->addTab(TabSheet2, tr("Search (advanced)"));

    Panel2 = new BevelStrip;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(DividerWidth);

    paneLayout->addWidget(PageControl1, 1);
    paneLayout->addWidget(Panel2);
}

void TfrmMain::createSearchPage()
{
    auto* pageLayout = new QVBoxLayout(TabSheet2);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = new QScrollArea;
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    ScrollBox2->setFrameShape(QFrame::NoFrame);
    ScrollBox2->setWidgetResizable(true);
    ScrollBox2->setFocusPolicy(Qt::NoFocus);
    pageLayout->addWidget(ScrollBox2);

    auto* panel = new AnchorPanel;
    panel->setObjectName(QStringLiteral("ScrollBox2Contents"));
    ScrollBox2->setWidget(panel);

    edtQueryWord = new QLineEdit;
    edtQueryWord->setObjectName(QStringLiteral("edtQueryWord"));
    edtQueryWordLabel = new QLabel(tr("Enter the note's key&words:"));
    edtQueryWordLabel->setObjectName(QStringLiteral("edtQueryWordLabel"));
    edtQueryWordLabel->setBuddy(edtQueryWord);
    bbnSearch = new QPushButton(tr("&Look for notes"));
    bbnSearch->setObjectName(QStringLiteral("bbnSearch"));
    // The window's default button: Enter on the search page clicks it (see
    // eventFilter); a focused button answers Enter itself.
    bbnSearch->setAutoDefault(true);
    bbnSearch->setDefault(true);
    Label1 = new QLabel(tr("Choose a note sample, then click “View”"));
    Label1->setObjectName(QStringLiteral("Label1"));
    ListView1 = new QTreeWidget;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderHidden(true);
    ListView1->setColumnCount(1);
    // The one column is as wide as the list; a caption that does not fit
    // shows whole as its tool tip.
    ListView1->header()->setStretchLastSection(true);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView1->setItemDelegate(new WholeTextToolTips(ListView1));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setUniformRowHeights(true);
    bbnView = new QPushButton(tr("&View the note"));
    bbnView->setObjectName(QStringLiteral("bbnView"));
    bbnView->setAutoDefault(true);

    constexpr int N = Anchoring::NotAnchored;
    // The caption label sits 3 pixels above the edit box, left-aligned with it.
    const int labelTop = std::max(0, 16 - 3 - edtQueryWordLabel->sizeHint().height());
    panel->addAnchored(edtQueryWordLabel, {4, labelTop, N, N, -1, -1});
    panel->addAnchored(edtQueryWord, {4, 16, 3, N, -1, 20});
    panel->addAnchored(bbnSearch, {N, 40, 3, N, 115, 25});
    panel->addAnchored(Label1, {4, 76, N, N, -1, -1});
    panel->addAnchored(ListView1, {4, 92, 4, 4 + 25 + 4, -1, -1});
    panel->addAnchored(bbnView, {N, N, 4, 4, 115, 25});
    // Below this the controls would overlap; the scroll box scrolls instead.
    panel->setMinimumSize(4 + 115 + 8, 92 + 40 + 4 + 25 + 4);
    panel->installEventFilter(this);
}

void TfrmMain::createViewerArea()
{
    ScrollBox1 = new QFrame;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    ScrollBox1->setLineWidth(2);
    ScrollBox1->setAutoFillBackground(true);
    QPalette white = ScrollBox1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox1->setPalette(white);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);

    imgLoading = new QLabel(ScrollBox1);
    imgLoading->setObjectName(QStringLiteral("imgLoading"));

    QWidget* viewer = m_viewer->widget();
    viewer->setParent(ScrollBox1);
    viewer->setObjectName(QStringLiteral("ShockwaveFlashClient"));
    viewer->raise();
    viewer->setGeometry(ScrollBox1->contentsRect());
    ScrollBox1->installEventFilter(this);
}

void TfrmMain::wireEvents()
{
    // Checkable actions: the handlers set the check marks themselves, as the
    // actions' definitions say, so Qt's own toggle on trigger is undone first.
    auto onExecute = [this](QAction* action, void (TfrmMain::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            guarded([this, handler] { (this->*handler)(); });
        });
    };
    onExecute(acnNoSound, &TfrmMain::acnNoSoundExecute);
    onExecute(acnBack, &TfrmMain::acnBackExecute);
    onExecute(acnNext, &TfrmMain::acnNextExecute);
    onExecute(acnHelp, &TfrmMain::acnHelpExecute);
    onExecute(acnExit, &TfrmMain::acnExitExecute);
    onExecute(acnBackground, &TfrmMain::acnBackgroundExecute);
    onExecute(acnMale, &TfrmMain::acnMaleExecute);
    onExecute(acnFemale, &TfrmMain::acnFemaleExecute);
    onExecute(acnWarningBeforeExit, &TfrmMain::acnWarningBeforeExitExecute);
    onExecute(acnFuzzySearch, &TfrmMain::acnFuzzySearchExecute);
    onExecute(acnOpenCatalogue, &TfrmMain::acnOpenCatalogueExecute);
    onExecute(acnFullScreen, &TfrmMain::acnFullScreenExecute);
    onExecute(acnLeaveFullScreen, &TfrmMain::acnLeaveFullScreenExecute);
    // The list is read as the menu opens: another viewer may have changed it.
    connect(miRecent, &QMenu::aboutToShow, this, [this] { guarded([this] { fillRecentMenu(); }); });

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_pageChangeInCode)
            guarded([&] { PageControl1Change(index); });
    });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { guarded([&] { TreeView1Change(node); }); });
    connect(bbnSearch, &QPushButton::clicked, this, [this] { guarded([this] { bbnSearchClick(); }); });
    connect(bbnView, &QPushButton::clicked, this, [this] { guarded([this] { bbnViewClick(); }); });
    // A double click anywhere in the list, on an item or not, runs the view
    // handler, which looks at the selection.
    ListView1->viewport()->installEventFilter(this);
    // Only the left button selects in the tree (see eventFilter).
    TreeView1->viewport()->installEventFilter(this);

    ApplicationEvents1->setOnMessage([this](QObject* receiver, QEvent* event, bool& handled) {
        guarded([&] { ApplicationEvents1Message(receiver, event, handled); });
    });
}

void TfrmMain::setTabOrder()
{
    // Tab runs from the viewer into the left pane and back; the tool bar
    // takes no focus. Pages that are hidden drop out of the chain by themselves.
    QWidget* chain[] = {viewerWidget(), PageControl1, TreeView1, edtQueryWord, bbnSearch, ListView1, bbnView};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TfrmMain::centreRestoredGeometry()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// ---------------------------------------------------------------- guard

QWidget* TfrmMain::viewerWidget() const
{
    return m_viewer->widget();
}

void TfrmMain::setActivePage(int index)
{
    m_pageChangeInCode = true;
    PageControl1->setCurrentIndex(index);
    m_pageChangeInCode = false;
}

void TfrmMain::focusViewer()
{
    // Clear the active control, then make the viewer the active control.
    if (QWidget* current = focusWidget(); current && current != viewerWidget())
        current->clearFocus();
    viewerWidget()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- events

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_shown = true;
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    guarded([this] { FormResize(); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox1 && event->type() == QEvent::Resize) {
        guarded([this] { ScrollBox1Resize(); });
    } else if (ListView1 && watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            guarded([this] { bbnViewClick(); });
    } else if (TreeView1 && watched == TreeView1->viewport() && isMouseButtonEvent(event->type())) {
        // A right or middle press would move the current node, and with it
        // play an entry; as in the tree view the layout asks for, it selects
        // nothing.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
    } else if (watched == ScrollBox2->widget() && event->type() == QEvent::KeyPress) {
        // Enter that no control of the search page took clicks the default button.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && bbnSearch->isEnabled()) {
            bbnSearch->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- handlers

void TfrmMain::FormCreate()
{
    LoadPreferences();
    m_decoder = std::make_unique<media::TDecodeFlashFile>(
        [catalog = m_catalog](std::int32_t refNo, std::string& serialNo, std::int32_t& beginP, std::int32_t& endP) {
            return catalog && catalog->lookupMedia(refNo, serialNo, beginP, endP);
        },
        m_paths);
    // A catalogue error ends the tree where it happened and is shown, but the
    // window's remaining set-up still runs: a window without its caption
    // and check marks would help nobody.
    std::exception_ptr treeError;
    try {
        BuildCatalogTree(TreeView1);
    } catch (...) {
        treeError = std::current_exception();
    }
    if (QTreeWidgetItem* root = TreeView1->topLevelItem(0))
        root->setExpanded(true);
    setActivePage(0);
    ResetHistory();
    Navigating = false;
    acnWarningBeforeExit->setChecked(WarnBeforeExit == 1);
    acnMale->setChecked(NarrationMode == 1);
    acnFemale->setChecked(NarrationMode == 0);
    acnNoSound->setChecked(NarrationMode != 0 && NarrationMode != 1);
    acnFuzzySearch->setChecked(FuzzySearch == 1);
    setWindowTitle(applicationTitle());
    if (treeError)
        std::rethrow_exception(treeError);
}

void TfrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    savePlacement();
    CloseCatalogue();
}

void TfrmMain::CloseCatalogue()
{
    // A preferences file that cannot be written is reported, but the music
    // must still stop: it would otherwise play on after the viewer has gone.
    guarded([this] { SavePreferences(); });
    // The decoder deletes files only when it makes new ones; the last movie
    // goes with the run's own folder once the window has gone.
    m_decoder.reset();
    guarded([this] { CloseMusicProgram(); });
}

void TfrmMain::FormShow()
{
    focusViewer();
}

void TfrmMain::FormResize()
{
}

void TfrmMain::ScrollBox1Resize()
{
    const QRect area = ScrollBox1->contentsRect();
    imgLoading->setGeometry(area);
    viewerWidget()->setGeometry(area);
    focusViewer();
}

void TfrmMain::PlayMedia(const QString& moviePath, const QString& caption)
{
    if (moviePath.isEmpty())
        return;
    try {
        m_viewer->setMovie(moviePath);
    } catch (const Error& e) {
        // The player the catalogue was made for takes any file and shows
        // nothing of what it cannot play; the entry counts as shown.
        std::fprintf(stderr, "zandrel: %s cannot be shown: %s\n", caption.toLocal8Bit().constData(), e.what());
        showEmptyStage();
    }
    m_viewer->setVariable(QString::fromLatin1(NarrationVariable), QString::number(NarrationMode));
    setWindowTitle(applicationTitle() + QStringLiteral(" - ") + caption);
}

void TfrmMain::showEmptyStage()
{
    // A movie of one blank frame, made once per run beside the movies.
    static constexpr unsigned char blank[] = {
        'F', 'W', 'S', 6, 30, 0, 0, 0,                      // header, 30 bytes in all
        0x78, 0x00, 0x05, 0x5f, 0x00, 0x00, 0x0f, 0xa0, 0x00, // stage 550 x 400
        0x00, 0x0c, 0x01, 0x00,                             // 12 frames a second, one frame
        0x43, 0x02, 0xff, 0xff, 0xff,                       // white background
        0x40, 0x00, 0x00, 0x00,                             // show the frame, end
    };
    const QString path = QString::fromStdString(m_paths.TempDir) + QStringLiteral("empty-stage.swf");
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(blank), sizeof blank) != qint64(sizeof blank)) {
            file.remove();
            return; // the previous movie stays: still nothing worth a dialog
        }
        file.close();
    }
    try {
        m_viewer->setMovie(path);
    } catch (const Error&) {
    }
}

void TfrmMain::ShowEntry(int refNo, const QString& caption)
{
    m_decoder->LoadMedia(refNo);
    PlayMedia(QString::fromStdString(m_decoder->MovieFile), caption);
}

void TfrmMain::ApplicationEvents1Message(QObject* receiver, QEvent* event, bool& handled)
{
    const QEvent::Type type = event->type();
    // F11, and Escape in full screen, are the window's own: the player,
    // which would keep them for the movie, is not asked.
    if (type == QEvent::ShortcutOverride) {
        auto* target = qobject_cast<QWidget*>(receiver);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && (key->key() == Qt::Key_F11 || (key->key() == Qt::Key_Escape && m_fullScreen));
        if (ours && target && target->window() == this) {
            event->ignore();
            handled = true;
        }
        return;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && !isMouseButtonEvent(type)
        && type != QEvent::ContextMenu)
        return;
    auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != this)
        return;
    QWidget* viewer = viewerWidget();
    const bool onViewer = viewer && (target == viewer || viewer->isAncestorOf(target));

    // Back and Forward from the usual keys and mouse buttons, wherever the
    // focus or the pointer is; the tree never sees them (Alt+Right would
    // expand and select there).
    if (QAction* step = navigationAction(event)) {
        handled = true;
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            && step->isEnabled())
            step->trigger();
        return;
    }

    // The player would keep Tab for the movie: the focus leaves it instead.
    if (type == QEvent::KeyPress && onViewer) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && mods == Qt::NoModifier) {
            handled = true;
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            focusNextFromViewer(forward);
            return;
        }
    }

    // A right-button press aimed at the viewer never reaches the player, so
    // its own context menu cannot open; everywhere else it behaves normally.
    bool rightPress = false;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        rightPress = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    else if (type == QEvent::ContextMenu)
        rightPress = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    if (rightPress && onViewer)
        handled = true;
}

QAction* TfrmMain::navigationAction(QEvent* event) const
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return nullptr;
        if (key->key() == Qt::Key_Left)
            return acnBack;
        if (key->key() == Qt::Key_Right)
            return acnNext;
        return nullptr;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::BackButton)
            return acnBack;
        if (button == Qt::ForwardButton)
            return acnNext;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

void TfrmMain::focusNextFromViewer(bool forward)
{
    // The next control of the chain set in setTabOrder that can take the
    // focus now, passing over the player's own inner widgets.
    QWidget* viewer = viewerWidget();
    QWidget* w = viewer;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == viewer)
            return;
        if (viewer->isAncestorOf(w) || w->window() != this)
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

} // namespace zandrel::app
