#pragma once
// Where the main window was when the user left it: its restored size and
// place, whether it was maximised, and the left pane's width. Kept per
// user (UserConfigDir()/window.ini), never in an installation: screens
// belong to the user's machine, not to the catalogue.
#include <QList>
#include <QRect>

#include <optional>
#include <string>

namespace zandrel::app {

struct WindowPlacement {
    QRect normal;           // the restored window's client area
    bool maximised = false;
    int leftPaneWidth = -1; // -1: as the window makes it

    static std::string file();
    // What was kept, or nothing when no usable placement was (no file, or
    // no positive size in it).
    static std::optional<WindowPlacement> load();
    // Throws zandrel::Error naming the file when it cannot be written.
    void save() const;
};

// rect moved, and made smaller where it must, so that it lies within one of
// the screens' available areas: the one it overlaps most, or the first
// (the primary screen) when it overlaps none. Unchanged when no area is given.
QRect fitIntoScreens(const QRect& rect, const QList<QRect>& available);

} // namespace zandrel::app
