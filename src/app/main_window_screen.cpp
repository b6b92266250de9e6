// TfrmMain on the screen: the placement it is shown at and keeps for the
// next start, and full screen for the movie.
#include "app/main_window.h"

#include "app/window_placement.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QWindow>

#include <cstdio>

namespace zandrel::app {

void TfrmMain::ShowPlaced()
{
    const std::optional<WindowPlacement> placement = WindowPlacement::load();
    if (!placement) {
        showMaximized();
        return;
    }
    // The first screen Qt lists is the primary one.
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    // The frame goes on the screen too, where the platform knows it before
    // the window is shown (a window manager adds it later, and keeps it on
    // the screen itself).
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setGeometry(fitIntoScreens(placement->normal.marginsAdded(frame), areas).marginsRemoved(frame));
    if (placement->leftPaneWidth > 0) {
        // The splitter keeps the viewer area at its minimum.
        clientSplitter->setSizes({placement->leftPaneWidth,
                                  std::max(1, width() - placement->leftPaneWidth - clientSplitter->handleWidth())});
    }
    if (placement->maximised)
        showMaximized();
    else
        show();
}

void TfrmMain::savePlacement()
{
    // A window never shown has nothing to keep.
    if (!m_shown)
        return;
    WindowPlacement placement;
    placement.normal = normalGeometry();
    // Full screen is not kept: the next start shows the window as it was
    // before.
    const Qt::WindowStates state = m_fullScreen ? m_stateBeforeFullScreen : windowState();
    placement.maximised = state.testFlag(Qt::WindowMaximized);
    const QList<int> sizes = m_fullScreen ? m_paneSizes : clientSplitter->sizes();
    placement.leftPaneWidth = sizes.value(0, -1);
    try {
        placement.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zandrel: the window's size and place are not kept: %s\n", e.what());
    }
}

void TfrmMain::SetMovieFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    acnFullScreen->setChecked(on);
    acnLeaveFullScreen->setEnabled(on);
    if (on) {
        m_stateBeforeFullScreen = windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized);
        m_paneSizes = clientSplitter->sizes();
        // The viewer stays where it is (a player moved to another parent
        // would load its page again): the panes around it are hidden.
        ToolBar1->hide();
        Panel1->hide();
        ScrollBox1->setFrameStyle(QFrame::NoFrame);
        setWindowState(m_stateBeforeFullScreen | Qt::WindowFullScreen);
    } else {
        setWindowState(m_stateBeforeFullScreen);
        restorePanes();
    }
    focusViewer();
}

void TfrmMain::restorePanes()
{
    ToolBar1->show();
    Panel1->show();
    ScrollBox1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    ScrollBox1->setLineWidth(2);
    if (!m_paneSizes.isEmpty())
        clientSplitter->setSizes(m_paneSizes);
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The window manager may end full screen by itself.
    if (event->type() == QEvent::WindowStateChange && m_fullScreen && !windowState().testFlag(Qt::WindowFullScreen)) {
        guarded([this] {
            m_fullScreen = false;
            acnFullScreen->setChecked(false);
            acnLeaveFullScreen->setEnabled(false);
            restorePanes();
        });
    }
}

void TfrmMain::acnFullScreenExecute()
{
    SetMovieFullScreen(!m_fullScreen);
}

void TfrmMain::acnLeaveFullScreenExecute()
{
    SetMovieFullScreen(false);
}

} // namespace zandrel::app
