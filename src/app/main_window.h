#pragma once
// TfrmMain: the program's one main window: tool bar, left pane with the class
// tree and the search page, split bar, and the viewer area with the movie
// viewer. Every command hangs off an action; the controls mirror their action.
#include <QMainWindow>
#include <QString>

#include "app/error_guard.h"
#include "app/navigation_history.h"
#include "data/catalog_model.h"
#include "media/decode_flash_file.h"
#include "platform/paths.h"

#include <cstdint>
#include <string>
#include <vector>

#include <functional>
#include <memory>

class QAction;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace viewer {
class MovieViewer;
}

namespace zandrel {
class CatalogService;
}

namespace zandrel::shell {
class Launcher;
}

namespace zandrel::app {

class ApplicationEvents;
class BackgroundMusicPlayer;
class Dialogs;

class CatalogueSwitcher;

// What the main window is given by whoever creates it.
struct MainWindowServices {
    Dialogs* dialogs = nullptr;                       // required; outlives the window
    // Required; outlives the window. Starts and stops the background-music
    // program and serves the About dialog.
    shell::Launcher* launcher = nullptr;
    // The product's own background-music program (zandrel-playsound); empty
    // when it is not installed.
    QString musicProgram;
    std::unique_ptr<::viewer::MovieViewer> viewer;      // required; the window owns it
    // The catalogue the tree and the search page show, and where the
    // window's one TDecodeFlashFile finds each movie; outlives the window.
    // Null: the tree holds only its root, every search finds nothing and
    // every lookup fails.
    CatalogService* catalog = nullptr;
    // The installation: its preferences (ExeDir), containers (DataDir) and
    // this run's folder for movies (TempDir).
    InstallationPaths paths;
    // Outlives the window. Null: the option menu's 打开目录… and 最近打开
    // are greyed.
    CatalogueSwitcher* catalogues = nullptr;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(MainWindowServices services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Shutdown steps that run once, when the program leaves its event loop:
    // the window's placement is kept for the next start, then the
    // catalogue's own shutdown steps run (CloseCatalogue).
    void FormDestroy();

    // Switching catalogues, for the catalogue's owner (CatalogueSwitcher).
    // CloseCatalogue: the old catalogue's preferences saved, its decoder
    // freed, its music program closed; the window stays as it is.
    // OpenCatalogue: the start-up steps (FormCreate) over the catalogue now
    // open at paths, and what the old one left is cleared: the search page,
    // the history, the caption, the movie shown (an empty stage takes its
    // place).
    void CloseCatalogue();
    void OpenCatalogue(InstallationPaths paths);

    // Shows the window as the user left it the last time (WindowPlacement),
    // fitted into today's screens; maximised when nothing was kept.
    void ShowPlaced();

    // Full screen for the movie: the tool bar and the left pane are hidden,
    // and the viewer, never moved to another parent, fills the screen and
    // plays on. F11 and the option menu's 全屏 toggle it; Escape leaves it.
    void SetMovieFullScreen(bool on);
    bool movieFullScreen() const { return m_fullScreen; }

    // Playback: shows a movie file and names the entry in the caption; an
    // empty path changes nothing.
    void PlayMedia(const QString& moviePath, const QString& caption);
    // Turns one RefNo into a movie file and shows it.
    void ShowEntry(int refNo, const QString& caption);

    // Back and Forward: the index of the entry shown last (-1: none) and
    // how many entries are recorded.
    int historyTop() const { return m_history.current(); }
    int historyCount() const { return m_history.count(); }

    // Narration mode passed to every movie as "VPlaySound".
    void SetNarrationMode(int mode);
    int narrationMode() const { return NarrationMode; }
    // Preferences (main_window_preferences.cpp): 1 starts the music program,
    // anything else stops the one this window started.
    void SetBackgroundMusic(int value);
    int backgroundMusic() const { return BackgroundMusic; }
    int warnBeforeExit() const { return WarnBeforeExit; }
    // 1 when searches also look in the search keys (pinyin, initials,
    // simplified and folded text), else 0.
    int fuzzySearch() const { return FuzzySearch; }
    static QString exitQuestionText();

    // Connects a signal to a handler (taking no arguments) that runs inside
    // the error guard.
    template <class Sender, class Signal, class Handler>
    void connectHandler(Sender* sender, Signal signal, Handler handler);

    // Runs one handler inside the error guard (for events that are not
    // signals). A template: the application's event hook runs it for every
    // event, so it must not allocate.
    template <class Handler>
    bool guarded(Handler&& handler)
    {
        return runGuarded(*m_dialogs, this, std::forward<Handler>(handler));
    }

    Dialogs& dialogs() const { return *m_dialogs; }
    ::viewer::MovieViewer& movieViewer() const { return *m_viewer; }
    QWidget* viewerWidget() const;
    media::TDecodeFlashFile* decoder() const { return m_decoder.get(); }
    const InstallationPaths& paths() const { return m_paths; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window.
    void createActions();
    void createToolBar();
    void createLeftPane();
    void createSearchPage();
    void createViewerArea();
    void wireEvents();
    void setTabOrder();
    void centreRestoredGeometry();

    // The class tree and the search list.
    void BuildCatalogTree(QTreeWidget* tree);
    void FillSearchList(const QString& keyword);
    QTreeWidgetItem* newEntryItem(const QString& caption, std::int32_t refNo);

    // Navigation history (Back and Forward): the list itself is
    // NavigationHistory; the window greys the actions and re-shows entries.
    void ResetHistory();
    void PushHistory(const THistoryEntry& entry);
    // One step; entry gets the entry stepped to, if any. True when a further
    // step is possible.
    bool HistoryBack(THistoryEntry& entry);
    bool HistoryForward(THistoryEntry& entry);
    void ShowHistoryEntry(const THistoryEntry& entry);
    void UpdateHistoryButtons();
    // Back or Forward: one step, then the entry stepped to is shown.
    void stepHistory(bool (TfrmMain::*step)(THistoryEntry&), QAction* action);
    // Shows the entry an item stands for and records it; class nodes and the root show nothing.
    void showAndRecord(QTreeWidgetItem* item, int kind);

    // Handlers of the wiring table.
    void FormCreate();
    void FormShow();
    void FormResize();
    void ScrollBox1Resize();
    void PageControl1Change(int index);
    void TreeView1Change(QTreeWidgetItem* node);
    void bbnSearchClick();
    void bbnViewClick();
    void acnNoSoundExecute();
    void acnBackExecute();
    void acnNextExecute();
    void acnHelpExecute();
    void acnExitExecute();
    void acnBackgroundExecute();
    void acnMaleExecute();
    void acnFemaleExecute();
    void acnWarningBeforeExitExecute();
    void acnFuzzySearchExecute();
    void acnOpenCatalogueExecute();
    void acnFullScreenExecute();
    void acnLeaveFullScreenExecute();
    // The recent catalogues as items of miRecent, from the switcher's list
    // as it is now.
    void fillRecentMenu();
    // Keeps the window's placement for the next start (WindowPlacement); one
    // that cannot be kept is said on standard error.
    void savePlacement();
    // The panes come back as they were before full screen.
    void restorePanes();
    // System.ini (or the user's copy for a read-only installation): read at
    // start-up, written at shutdown.
    void LoadPreferences();
    void SavePreferences();
    void CloseMusicProgram();
    void ApplicationEvents1Message(QObject* receiver, QEvent* event, bool& handled);
    // The action a Back/Forward key or mouse button stands for, if any.
    QAction* navigationAction(QEvent* event) const;
    // Tab and Shift+Tab pressed in the player.
    void focusNextFromViewer(bool forward);

    void focusViewer();
    // Puts a blank movie in the viewer, for a movie it cannot show.
    void showEmptyStage();
    // Shows a page of PageControl1 without running PageControl1Change, which
    // answers only the user's own page changes.
    void setActivePage(int index);
    bool m_pageChangeInCode = false;

    Dialogs* m_dialogs;
    shell::Launcher* m_launcher;
    std::unique_ptr<BackgroundMusicPlayer> m_music;
    std::unique_ptr<::viewer::MovieViewer> m_viewer;
    CatalogService* m_catalog;
    InstallationPaths m_paths;
    std::unique_ptr<media::TDecodeFlashFile> m_decoder;
    std::uint64_t m_lastItemSerial = 0;

    NavigationHistory m_history;
    // Set while an entry is re-shown by Back or Forward: the tree's change
    // of selection then neither plays nor records it again.
    bool Navigating = false;
    bool m_destroyed = false;
    bool m_shown = false;

    CatalogueSwitcher* m_catalogues = nullptr;
    // Full screen, and what the window was before it.
    bool m_fullScreen = false;
    Qt::WindowStates m_stateBeforeFullScreen;
    QList<int> m_paneSizes;

    // Fields the preferences and playback share.
    int NarrationMode = 0;
    int BackgroundMusic = 1;
    int WarnBeforeExit = 1;
    int FuzzySearch = 0;

    // Components, named as the window's definition names them; tests find
    // them by the same object names.
    QObject* ActionList1 = nullptr;
    QAction* acnNoSound = nullptr;
    QAction* acnBack = nullptr;
    QAction* acnNext = nullptr;
    QAction* acnHelp = nullptr;
    QAction* acnExit = nullptr;
    QAction* acnBackground = nullptr;
    QAction* acnMale = nullptr;
    QAction* acnFemale = nullptr;
    QAction* acnWarningBeforeExit = nullptr;
    QAction* acnFuzzySearch = nullptr;
    QAction* acnOpenCatalogue = nullptr;
    QAction* acnFullScreen = nullptr;
    QAction* acnLeaveFullScreen = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QMenu* miOptions = nullptr;
    QMenu* miRecent = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;

    QSplitter* clientSplitter = nullptr;
    QWidget* Panel1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QScrollArea* ScrollBox2 = nullptr;
    QLabel* edtQueryWordLabel = nullptr;
    QLineEdit* edtQueryWord = nullptr;
    QPushButton* bbnSearch = nullptr;
    QLabel* Label1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* bbnView = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* ScrollBox1 = nullptr;
    QLabel* imgLoading = nullptr;
    ApplicationEvents* ApplicationEvents1 = nullptr;
};

template <class Sender, class Signal, class Handler>
void TfrmMain::connectHandler(Sender* sender, Signal signal, Handler handler)
{
    QObject::connect(sender, signal, this, [this, handler] { guarded(handler); });
}

} // namespace zandrel::app
