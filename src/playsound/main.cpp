// The background-music program. The viewer finds it by its window title and
// stops it by asking that window to close; SIGTERM also ends it.
#include "playsound/melody.h"
#include "playsound/player.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zandrel-playsound"));
    quitOnSignals(app);

    QWidget window;
    // The viewer looks for exactly this title.
    window.setWindowTitle(QStringLiteral("Zandrel声音播放 1.0"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("♪ 背景音乐"), &window));
    window.resize(220, 60);

    playsound::Player player;
    player.start(playsound::melodyPcm(), playsound::SampleRate);

    window.showMinimized();
    return app.exec();
}
