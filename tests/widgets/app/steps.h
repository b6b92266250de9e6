#pragma once
// Step-like helpers for the main window's tests.
#include "app/main_window.h"
#include "fake_dialogs.h"
#include "viewer/fake_movie_viewer.h"

#include <QAction>
#include <gtest/gtest.h>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace steps {

// A main window with fake dialogs and a fake viewer, not yet shown.
struct Window {
    explicit Window(zandrel::media::MediaLookup lookup = {});
    ~Window();

    zandrel::app::TfrmMain* operator->() const { return window.get(); }
    zandrel::app::TfrmMain& operator*() const { return *window; }

    FakeDialogs dialogs;
    viewer::FakeMovieViewer* viewer = nullptr; // owned by the window
    std::unique_ptr<zandrel::app::TfrmMain> window;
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
void triggerAction(QObject& window, const char* name);
void clickButton(QObject& window, const char* name);

// Every text the window puts on screen: captions of visible controls, tab
// texts, tool tips, the window caption and the items of its menus.
QStringList shownTexts(QWidget& window);

// Lets pending layout and resize events run.
void settle();

} // namespace steps
