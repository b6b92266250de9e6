#include "app/program.h"

#include "app/application.h"
#include "app/dialogs.h"
#include "app/error_guard.h"
#include "app/main_window.h"
#include "data/catalog_model.h"
#include "data/catalog_queries.h"
#include "data/database.h"
#include "shell/launcher.h"
#include "viewer/movie_viewer.h"

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zandrel::app {

// ---------------------------------------------------------------- command line

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine result;
    if (!args.empty())
        result.forwarded.push_back(args.front());
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
        } else if (arg == "--version") {
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Version;
        } else if (arg == "--install-dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                result.action = CommandLine::Action::UsageError;
                result.error = QStringLiteral("--install-dir needs a directory");
                return result;
            }
            result.installDir = args[++i];
        } else if (arg.rfind("--install-dir=", 0) == 0) {
            std::string dir = arg.substr(std::string("--install-dir=").size());
            if (dir.empty()) {
                result.action = CommandLine::Action::UsageError;
                result.error = QStringLiteral("--install-dir needs a directory");
                return result;
            }
            result.installDir = dir;
        } else {
            // Qt's own options (-platform, -style, ...) are left to Qt, which
            // leaves behind whatever it does not know either.
            result.forwarded.push_back(arg);
        }
    }
    return result;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: zandrel [--install-dir DIR]\n"
        "Shows the banknote catalogue installed in DIR (by default the directory\n"
        "of this program): browse it by class, search it, and watch each note.\n"
        "\n"
        "  --install-dir DIR  the catalogue installation to open\n"
        "  --help             show this help and exit\n"
        "  --version          show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("zandrel " ZANDREL_VERSION "\n");
}

// ---------------------------------------------------------------- program

// The data module is one instance for the whole run (every catalogue query
// uses it); Program only says when it is created.
struct Program::DataModule {
    TdmeDatabase& database = dmeDatabase;
};

namespace {

// Stands in for a player that could not start: the window still opens and
// the catalogue can be browsed; the error has been shown.
class BlankMovieViewer : public ::viewer::MovieViewer {
public:
    BlankMovieViewer()
        : m_widget(new QWidget)
    {
        m_widget->setFocusPolicy(Qt::StrongFocus);
    }
    ~BlankMovieViewer() override
    {
        if (m_widget && !m_widget->parent())
            delete m_widget;
    }
    void setMovie(const QString& path) override { m_movie = path; }
    void setVariable(const QString&, const QString&) override {}
    QWidget* widget() override { return m_widget; }
    QString movie() const override { return m_movie; }

private:
    QPointer<QWidget> m_widget;
    QString m_movie;
};

} // namespace

Program::Program(Dialogs& dialogs, ViewerFactory makeViewer, shell::Launcher* launcher)
    : m_dialogs(dialogs)
    , m_makeViewer(std::move(makeViewer))
    , m_ownLauncher(launcher ? nullptr : std::make_unique<shell::DesktopLauncher>())
    , m_launcher(launcher ? launcher : m_ownLauncher.get())
{
}

Program::~Program()
{
    shutdown();
}

void Program::start(const std::optional<std::string>& installDir)
{
    // The data module: paths first, then the catalogue. An error here is
    // shown once; the window still opens, with an empty catalogue.
    m_data = std::make_unique<DataModule>();
    runGuarded(m_dialogs, nullptr, [&] { m_data->database.DataModuleCreate(installDir); });

    MainWindowServices services;
    services.dialogs = &m_dialogs;
    services.launcher = m_launcher;
    services.lookupMedia = &LookupMediaLocation;
    services.buildCatalogTree = [](CatalogNode& tree) { BuildCatalogTree(tree); };
    services.fillSearchList = [](std::vector<SearchItem>& list, const std::string& keyword) {
        FillSearchList(list, keyword);
    };
    runGuarded(m_dialogs, nullptr, [&] { services.viewer = m_makeViewer(); });
    if (!services.viewer)
        services.viewer = std::make_unique<BlankMovieViewer>();
    m_window = std::make_unique<TfrmMain>(std::move(services));
}

void Program::shutdown()
{
    if (m_window) {
        m_window->FormDestroy();
        m_window.reset();
    }
    m_data.reset();
}

// ---------------------------------------------------------------- main

namespace {

// For the start-up benchmark only (environment ZANDREL_QUIT_AFTER_SHOW):
// ends the process once the window is on screen and painted, skipping
// shutdown, so that the process's run time is the time to the window shown
// with its tree filled (filled while the window is made).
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

bool turnOffSandboxForRoot(bool runningAsRoot)
{
    if (!runningAsRoot || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::fputs("zandrel: running as root, so the movie player's sandbox is turned off\n", stderr);
    return true;
}

int runProgram(int argc, char** argv, const Program::ViewerFactory& makeViewer)
{
    const CommandLine command = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "zandrel: %s\n%s", command.error.toLocal8Bit().constData(),
                     usageText().toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    turnOffSandboxForRoot(geteuid() == 0);
    // The movie player shares OpenGL contexts with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    std::vector<std::string> forwarded = command.forwarded;
    std::vector<char*> qtArgv;
    for (std::string& arg : forwarded)
        qtArgv.push_back(arg.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(forwarded.size());

    ZandrelApplication app(qtArgc, qtArgv.data());
    QCoreApplication::setApplicationName(QStringLiteral("zandrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZANDREL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("zandrel"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/zandrel/zandrel.svg")));
    const QStringList leftOver = QCoreApplication::arguments().mid(1);
    if (!leftOver.isEmpty()) {
        std::fprintf(stderr, "zandrel: unknown argument %s\n%s", leftOver.front().toLocal8Bit().constData(),
                     usageText().toLocal8Bit().constData());
        return 2;
    }

    QtDialogs dialogs;
    app.setDialogs(&dialogs);
    // One launcher for the whole run: it remembers the music program it
    // started, for desktops where that program's window cannot be seen.
    shell::DesktopLauncher launcher;
    Program program(dialogs, makeViewer, &launcher);
    program.start(command.installDir);
    program.mainWindow()->showMaximized();
    QuitOnceShown quitOnceShown;
    if (qEnvironmentVariableIsSet("ZANDREL_QUIT_AFTER_SHOW"))
        program.mainWindow()->windowHandle()->installEventFilter(&quitOnceShown);
    const int status = app.exec();
    program.shutdown();
    app.setDialogs(nullptr);
    return status;
}

} // namespace zandrel::app
