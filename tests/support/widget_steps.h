#pragma once
// Step-like helpers for the main window's tests: windows over fakes, a
// scratch installation, and the user's actions.
#include "app/main_window.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_launcher.h"
#include "fakes/fake_movie_viewer.h"

#include "media/container_writer.h"
#include "media/decode_flash_file.h"

#include <QAction>
#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace steps {

// The product's own music program as the test windows are given it (never
// run: the fake launcher only records it).
inline const QString OwnMusic = QStringLiteral("/opt/zandrel/bin/zandrel-playsound");

// What a window is given in tests: these fakes and the viewer it will own.
zandrel::app::MainWindowServices testServices(FakeDialogs& dialogs, zandrel::shell::FakeLauncher& launcher,
                                              std::unique_ptr<viewer::MovieViewer> viewer);

// The same with a new fake viewer, returned through viewer.
zandrel::app::MainWindowServices fakeServices(
    FakeDialogs& dialogs, zandrel::shell::FakeLauncher& launcher, viewer::FakeMovieViewer*& viewer);

// A main window with fake dialogs and a fake viewer, not yet shown.
struct Window {
    // What the catalogue would give the window; empty parts give nothing.
    struct Catalogue {
        zandrel::media::MediaLookup lookup;
        std::function<void(zandrel::CatalogNode&)> tree;
        std::function<void(std::vector<zandrel::SearchItem>&, const std::string&)> search;
    };

    explicit Window(zandrel::media::MediaLookup lookup = {});
    explicit Window(Catalogue catalogue);
    ~Window();

    zandrel::app::TfrmMain* operator->() const { return window.get(); }
    zandrel::app::TfrmMain& operator*() const { return *window; }

    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    viewer::FakeMovieViewer* viewer = nullptr; // owned by the window
    std::unique_ptr<zandrel::app::TfrmMain> window;
};

// A scratch installation whose container holds one small movie per RefNo;
// ExeDir, DataDir and TempDir point into it while it lives.
class Installation {
public:
    explicit Installation(const std::map<std::int32_t, std::string>& movies);
    ~Installation();

    // The catalogue's media lookup over these movies; other RefNos have no row.
    zandrel::media::MediaLookup lookup() const;
    // A movie whose bytes tell its RefNo.
    static std::string movieFor(std::int32_t refNo);

private:
    QTemporaryDir m_dir;
    std::map<std::int32_t, zandrel::media::ContainerItem> m_items;
    std::string m_savedExeDir, m_savedDataDir, m_savedTempDir;
};

// Counts the events of one type that reach a widget (after the
// application's own event hook has had its say).
struct EventCounter : QObject {
    EventCounter(QWidget* target, QEvent::Type type);
    bool eventFilter(QObject*, QEvent* event) override;
    QEvent::Type type;
    int count = 0;
};

// Shows the window and waits until it is exposed and active.
void showActive(QWidget& window);

// The child with this object name; fails the test when there is none.
template <class T = QWidget>
T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no child named " << name;
    return found;
}

QAction* action(QObject& window, const char* name);
// Triggers the action as the user could: fails the test when there is no
// such action or it is disabled (greyed in its menu or on its button).
void triggerAction(QObject& window, const char* name);
void clickButton(QObject& window, const char* name);

// Every text the window puts on screen: captions of visible controls, tab
// texts, tool tips, the window caption and the items of its menus.
QStringList shownTexts(QWidget& window);

// Lets pending layout and resize events run.
void settle();

} // namespace steps
