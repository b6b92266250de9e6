// The zandrel program as the start-up benchmark runs it: the same start-up,
// but the process ends as soon as its window is on screen and painted,
// skipping shutdown, so that its run time is the time to the window shown
// with its tree filled (filled while the window is made).
#include "app/program.h"
#include "viewer/web/web_movie_viewer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace {

class QuitOnceShown : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, [] { std::_Exit(0); }); // after the paint the exposure brings
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QuitOnceShown quitOnceShown;
    zandrel::app::RunOptions options;
    options.windowShown = [&](QWidget& window) { window.windowHandle()->installEventFilter(&quitOnceShown); };
    return zandrel::app::runProgram(argc, argv, [] { return std::make_unique<viewer::WebMovieViewer>(); }, options);
}
