#include "app/program.h"

#include "app/application.h"
#include "app/dialogs.h"
#include "app/error_guard.h"
#include "app/main_window.h"
#include "app/recent_catalogues.h"
#include "app/translations.h"
#include "data/catalog_service.h"
#include "data/database.h"
#include "platform/error.h"
#include "platform/install_dir_option.h"
#include "platform/music_program.h"
#include "shell/launcher.h"
#include "viewer/movie_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace zandrel::app {

// ---------------------------------------------------------------- command line

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine result;
    if (!args.empty())
        result.forwarded.push_back(args.front());
    for (size_t i = 1; i < args.size(); ++i) {
        try {
            if (TakeInstallDirOption(args, i, result.installDir))
                continue;
        } catch (const Error& e) {
            result.action = CommandLine::Action::UsageError;
            result.error = QString::fromStdString(e.what());
            return result;
        }
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
        } else if (arg == "--version") {
            if (result.action == CommandLine::Action::Run)
                result.action = CommandLine::Action::Version;
        } else if (arg == "--verbose") {
            result.verbose = true;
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
        "Usage: zandrel [--install-dir DIR] [--verbose]\n"
        "Shows the banknote catalogue installed in DIR (by default the directory\n"
        "of this program, else the catalogue opened last, else one you choose):\n"
        "browse it by class, search it, and watch each note.\n"
        "\n"
        "  --install-dir DIR  the catalogue installation to open\n"
        "  --verbose          let Qt's, Qt WebEngine's and Chromium's own messages\n"
        "                     through to standard error\n"
        "  --help             show this help and exit\n"
        "  --version          show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("zandrel " ZANDREL_VERSION "\n");
}

// ---------------------------------------------------------------- program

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

// The caption of every question and message about opening a catalogue.
QString openCatalogueCaption()
{
    return QCoreApplication::translate("Program", "Open catalogue");
}

} // namespace

Program::Program(Dialogs& dialogs, ViewerFactory makeViewer, shell::Launcher* launcher, QString musicProgram)
    : m_dialogs(dialogs)
    , m_makeViewer(std::move(makeViewer))
    , m_musicProgram(std::move(musicProgram))
    , m_programFolder(QCoreApplication::applicationDirPath().toStdString())
    , m_ownLauncher(launcher ? nullptr : std::make_unique<shell::DesktopLauncher>())
    , m_launcher(launcher ? launcher : m_ownLauncher.get())
{
}

Program::~Program()
{
    shutdown();
}

bool Program::start(const std::optional<std::string>& installDir)
{
    std::optional<std::string> catalogue = installDir;
    if (!catalogue) {
        catalogue = startingCatalogue();
        if (!catalogue)
            return false;
    }

    // The data module: paths first, then the catalogue. An error here is
    // shown once; the window still opens, with an empty catalogue.
    dmeDatabase = std::make_unique<TdmeDatabase>();
    m_catalog = std::make_unique<DataModuleCatalog>(*dmeDatabase);
    runGuarded(m_dialogs, nullptr, [&] { dmeDatabase->DataModuleCreate(catalogue); });

    // Movies go into a folder of this run's own; without one they go where
    // the system keeps temporary files, and extraction fails if it must.
    try {
        m_runFolder = RunFolder::create(QDir::tempPath().toStdString(),
                                        qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zandrel: %s\n", e.what());
    }

    MainWindowServices services;
    services.dialogs = &m_dialogs;
    services.launcher = m_launcher;
    services.musicProgram = !m_musicProgram.isEmpty()
        ? m_musicProgram
        : QString::fromStdString(FindOwnMusicProgram(QCoreApplication::applicationDirPath().toStdString()));
    services.catalog = m_catalog.get();
    services.paths = windowPaths();
    services.catalogues = this;
    runGuarded(m_dialogs, nullptr, [&] { services.viewer = m_makeViewer(); });
    if (!services.viewer)
        services.viewer = std::make_unique<BlankMovieViewer>();
    m_window = std::make_unique<TfrmMain>(std::move(services));
    return true;
}

std::optional<std::string> Program::startingCatalogue()
{
    // A catalogue beside the program opens as it always has.
    if (HoldsCatalogue(m_programFolder))
        return m_programFolder;
    const std::vector<std::string> recent = RecentCatalogues::load();
    QString startDir;
    if (!recent.empty()) {
        if (HoldsCatalogue(recent.front()))
            return recent.front();
        // A disc not inserted, a folder moved: said, then asked for anew.
        const QString last = QString::fromStdString(recent.front());
        const QString text = QCoreApplication::translate(
                                 "Program", "The catalogue opened last, “%1”, cannot be found: it holds no "
                                            "Database\\Configure.mdb.")
                                 .arg(last)
            + QStringLiteral("\r\n\r\n")
            + QCoreApplication::translate("Program", "Choose the folder of the catalogue to open.");
        m_dialogs.showMessage(nullptr, QMessageBox::Warning, openCatalogueCaption(), text, QMessageBox::Ok);
        startDir = QFileInfo(last).path();
    }
    std::optional<std::string> chosen = askForCatalogue(nullptr, startDir);
    if (chosen)
        rememberCatalogue(*chosen);
    return chosen;
}

std::optional<std::string> Program::askForCatalogue(QWidget* parent, const QString& startDir)
{
    QString from = startDir;
    for (;;) {
        const QString folder = m_dialogs.chooseFolder(
            parent, QCoreApplication::translate("Program", "Open catalogue: choose the catalogue's folder"), from);
        if (folder.isEmpty())
            return std::nullopt;
        if (HoldsCatalogue(folder.toStdString()))
            return RecentCatalogues::normalised(folder.toStdString());
        const QString text = QCoreApplication::translate(
                                 "Program", "The folder “%1” holds no catalogue: Database\\Configure.mdb is not in it.")
                                 .arg(folder)
            + QStringLiteral("\r\n\r\n")
            + QCoreApplication::translate("Program",
                                          "Choose the folder that holds the catalogue's Database and Data folders.");
        m_dialogs.showMessage(parent, QMessageBox::Warning, openCatalogueCaption(), text, QMessageBox::Ok);
        from = folder;
    }
}

void Program::openCatalogue(const std::string& dir)
{
    if (!m_window || !dmeDatabase)
        return;
    closeCatalogue();
    runGuarded(m_dialogs, m_window.get(), [&] { dmeDatabase->DataModuleCreate(dir); });
    rememberCatalogue(dir);
    m_window->OpenCatalogue(windowPaths());
}

InstallationPaths Program::windowPaths() const
{
    InstallationPaths paths = dmeDatabase->paths();
    if (!m_runFolder.path().empty())
        paths.TempDir = m_runFolder.path();
    return paths;
}

void Program::closeCatalogue()
{
    if (m_window)
        m_window->CloseCatalogue();
    m_runFolder.clear();
}

std::vector<std::string> Program::recentCatalogues() const
{
    return RecentCatalogues::load();
}

void Program::chooseCatalogue(QWidget* parent)
{
    // Opened beside the catalogue shown now, where others are likely to be.
    const QString besideThisOne = m_window
        ? QFileInfo(QDir(QString::fromStdString(m_window->paths().ExeDir)).absolutePath()).path()
        : QString();
    if (const std::optional<std::string> dir = askForCatalogue(parent, besideThisOne))
        openCatalogue(*dir);
}

void Program::openRecentCatalogue(const std::string& dir, QWidget* parent)
{
    if (HoldsCatalogue(dir)) {
        openCatalogue(dir);
        return;
    }
    try {
        RecentCatalogues::remove(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zandrel: the list of recent catalogues is not kept: %s\n", e.what());
    }
    const QString text = QCoreApplication::translate(
                             "Program", "The catalogue “%1” cannot be found: it holds no Database\\Configure.mdb. "
                                        "It has been taken off the list of recently opened catalogues.")
                             .arg(QString::fromStdString(dir));
    m_dialogs.showMessage(parent, QMessageBox::Warning, openCatalogueCaption(), text, QMessageBox::Ok);
}

void Program::rememberCatalogue(const std::string& dir)
{
    try {
        RecentCatalogues::add(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zandrel: the list of recent catalogues is not kept: %s\n", e.what());
    }
}

void Program::shutdown()
{
    if (m_window) {
        m_window->FormDestroy();
        m_window.reset();
    }
    m_catalog.reset();
    dmeDatabase.reset();
    m_runFolder.remove();
}

// ---------------------------------------------------------------- main

namespace {

// SIGTERM, SIGINT and SIGHUP become one request to leave the event loop.
// The handlers are in place before the application object exists; the
// request is seen once an event loop runs.
class QuitOnSignals {
public:
    QuitOnSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal, &action, nullptr);
    }

    // Needs the application object.
    void watch()
    {
        if (s_pipe[0] < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[16];
            while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
            }
            // Later signals change nothing: the shutdown runs once. exit(),
            // unlike quit(), also ends the loop of a dialog open before the
            // main loop started (a start-up question), and any later one
            // returns at once, so start-up runs through to the shutdown.
            if (!m_received) {
                m_received = true;
                QCoreApplication::exit(0);
            }
        });
    }

    bool received() const { return m_received; }

private:
    static void onSignal(int)
    {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
        errno = saved;
    }

    static inline int s_pipe[2] = {-1, -1}; // for the handler, which can reach nothing else
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_received = false;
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

void quietenLibraryLogging()
{
    // Qt's categories, Qt WebEngine's (qt.webengine*, the page's console in
    // js) and the default one, which Qt's own warnings use; the program's own
    // categories keep their warnings.
    // This process read its environment's rules when its first category was
    // made, before main(), and gives them precedence over these; the helper
    // processes read theirs, ours first, when they start.
    const QByteArray rules = "*.debug=false;*.info=false;*.warning=false;zandrel.*.warning=true";
    QLoggingCategory::setFilterRules(QString::fromLatin1(rules).replace(u';', u'\n'));
    const QByteArray users = qgetenv("QT_LOGGING_RULES");
    qputenv("QT_LOGGING_RULES", users.isEmpty() ? rules : rules + ';' + users);

    // Chromium's own log, written by every helper process: fatal errors only.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging")) {
        flags += " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
}

int runProgram(int argc, char** argv, const Program::ViewerFactory& makeViewer, const RunOptions& options)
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

    QuitOnSignals quitOnSignals;
    if (!command.verbose)
        quietenLibraryLogging();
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
    QGuiApplication::setDesktopFileName(QStringLiteral(ZANDREL_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/zandrel/zandrel.svg")));
    installTranslations();
    const QStringList leftOver = QCoreApplication::arguments().mid(1);
    if (!leftOver.isEmpty()) {
        std::fprintf(stderr, "zandrel: unknown argument %s\n%s", leftOver.front().toLocal8Bit().constData(),
                     usageText().toLocal8Bit().constData());
        return 2;
    }

    quitOnSignals.watch();

    QtDialogs messageBoxes;
    Dialogs& dialogs = options.dialogs ? *options.dialogs : messageBoxes;
    app.setDialogs(&dialogs);
    // One launcher for the whole run: the music program is its child.
    shell::DesktopLauncher launcher;
    Program program(dialogs, makeViewer, &launcher, options.musicProgram);
    // No catalogue and none chosen: the user has said to quit.
    if (!program.start(command.installDir)) {
        app.setDialogs(nullptr);
        return 0;
    }
    program.mainWindow()->ShowPlaced();
    if (options.windowShown)
        options.windowShown(*program.mainWindow());
    // A signal that came during start-up (say, while a question was open)
    // has already ended the event loops of that time; the shutdown follows.
    const int status = quitOnSignals.received() ? 0 : app.exec();
    program.shutdown();
    app.setDialogs(nullptr);
    return status;
}

} // namespace zandrel::app
