// The background-music program. It shows nothing on screen: its window is
// made but never mapped, and carries the title by which the viewer finds it
// and asks it to close. SIGTERM also ends it; the viewer that starts it has
// the kernel send that when the viewer itself ends, however it ends.
#include "platform/music_program.h"
#include "playsound/melody.h"
#include "playsound/player.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Turns SIGTERM and SIGINT into an orderly quit from the event loop.
void quitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// A window that is never shown does not end the program by closing; this
// makes a close request to it end the program.
class QuitOnClose : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            QApplication::quit();
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(zandrel::OwnMusicProgramName));
    quitOnSignals(app);

    QWidget window;
    QuitOnClose quitOnClose;
    window.installEventFilter(&quitOnClose);
    // Made on the display, never mapped; the title goes on the window made.
    window.winId();
    window.setWindowTitle(QString::fromUtf8(zandrel::MusicWindowTitle));

    playsound::Player player;
    player.start(playsound::melodyPcm(), playsound::SampleRate);

    return app.exec();
}
