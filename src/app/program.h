#pragma once
// Start-up and shutdown of the program, apart from the application object
// and the real movie player, so that tests can run them with fakes.
#include "app/catalogue_switcher.h"
#include "platform/paths.h"
#include "platform/run_folder.h"

#include <QString>

class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {
class MovieViewer;
}

namespace zandrel {
class DataModuleCatalog;
class TdmeDatabase;
}

namespace zandrel::shell {
class Launcher;
}

namespace zandrel::app {

class Dialogs;
class TfrmMain;

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    std::optional<std::string> installDir;
    bool verbose = false; // the libraries' own logging let through
    QString error;        // for UsageError
    // Arguments that are not ours, left to Qt (program name first).
    std::vector<std::string> forwarded;
};

CommandLine parseCommandLine(const std::vector<std::string>& args);
QString usageText();
QString versionText();

// The long-lived objects of one run, created in start-up order. The run's
// state lives here and in what it owns, never in globals: the data module
// (installation paths, password, catalogue connection), the run's folder
// and the main window with its decoder of movies.
class Program : private CatalogueSwitcher {
public:
    using ViewerFactory = std::function<std::unique_ptr<::viewer::MovieViewer>()>;

    // launcher starts and stops the music program and serves the About
    // dialog; it must outlive the program. Null: a desktop launcher of its own.
    // musicProgram: the product's own music program; empty: the one installed
    // beside this program (FindOwnMusicProgram), if any.
    Program(Dialogs& dialogs, ViewerFactory makeViewer, shell::Launcher* launcher = nullptr,
            QString musicProgram = {});
    ~Program() override;

    // Computes the paths, opens the catalogue (an error is shown once and
    // start-up goes on), makes this run's own folder for movies (TempDir)
    // and creates the main window, not yet shown. Without installDir the
    // catalogue is the one in the program's own folder, else the one the
    // user chose last, else the one the user chooses now (startingCatalogue);
    // false, and no window, when the user cancels that question.
    bool start(const std::optional<std::string>& installDir);

    // Switches the running window to the catalogue in dir: the old
    // catalogue's shutdown steps (closeCatalogue), then the data module over
    // dir (an error is shown once and the window shows an empty catalogue),
    // then the window's start-up steps over it. dir goes first in the recent
    // list.
    void openCatalogue(const std::string& dir);
    // The open catalogue's shutdown steps: its preferences saved, its music
    // program closed, its extracted movies removed.
    void closeCatalogue();

    // Asks for a catalogue's folder (over parent, null before the window
    // exists) until the user picks one that holds a catalogue (HoldsCatalogue;
    // any other is said so in a message) or cancels (nothing).
    std::optional<std::string> askForCatalogue(QWidget* parent, const QString& startDir = {});

    // The folder the program looks into first for a catalogue; by default
    // the program's own (tests put another).
    void setProgramFolder(std::string dir) { m_programFolder = std::move(dir); }

    TfrmMain* mainWindow() const { return m_window.get(); }

    // The main window's shutdown steps, then the window, the catalogue and
    // the run's folder with its movies go.
    void shutdown();

private:
    // CatalogueSwitcher, for the window's option menu.
    std::vector<std::string> recentCatalogues() const override;
    void chooseCatalogue(QWidget* parent) override;
    void openRecentCatalogue(const std::string& dir, QWidget* parent) override;

    // The catalogue a start without --install-dir opens; nothing when the
    // user cancelled the question.
    std::optional<std::string> startingCatalogue();
    // The data module's paths as the window uses them: the movies go into
    // this run's folder when it has one.
    InstallationPaths windowPaths() const;
    // dir first in the recent list; a list that cannot be kept is said on
    // standard error.
    static void rememberCatalogue(const std::string& dir);
    Dialogs& m_dialogs;
    ViewerFactory m_makeViewer;
    QString m_musicProgram;
    std::string m_programFolder;
    RunFolder m_runFolder;
    std::unique_ptr<shell::Launcher> m_ownLauncher;
    shell::Launcher* m_launcher;
    // The data module, made by start(); the window reads the catalogue
    // through m_catalog.
    std::unique_ptr<TdmeDatabase> dmeDatabase;
    std::unique_ptr<DataModuleCatalog> m_catalog;
    std::unique_ptr<TfrmMain> m_window;
};

// Chromium refuses to start as root with its sandbox on. When running as
// root and the sandbox is not already configured, turns it off through the
// environment (before the application object exists) and says so on
// standard error; returns whether it did.
bool turnOffSandboxForRoot(bool runningAsRoot);

// Turns down the logging of the libraries underneath (Qt, Qt WebEngine,
// Chromium) for this process and the programs it starts (the player's helper
// processes, the music program), which write to standard error themselves:
// through the environment, before the application object exists. Rules the
// user set in QT_LOGGING_RULES come after ours and so win; logging switches
// the user gave Chromium stand. The program's own reports stay: its lines on
// standard error and the warnings of its own `zandrel.*` categories.
void quietenLibraryLogging();

// Parts a caller may give runProgram in place of the real ones (a test
// program with a fake viewer).
struct RunOptions {
    Dialogs* dialogs = nullptr; // null: real message boxes
    QString musicProgram;       // empty: the one installed beside the program
    // Called once the main window has been asked to show (the start-up
    // benchmark's own program ends there).
    std::function<void(QWidget& window)> windowShown;
};

// The whole program: command line, application object, start-up, event
// loop, shutdown. SIGTERM, SIGINT and SIGHUP end the event loop, so the
// normal shutdown runs, once. Returns the exit status.
int runProgram(int argc, char** argv, const Program::ViewerFactory& makeViewer, const RunOptions& options = {});

} // namespace zandrel::app
