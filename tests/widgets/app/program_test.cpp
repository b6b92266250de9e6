// The command line, start-up with fakes, the root-only sandbox switch and
// the libraries' logging turned down.
#include "app/app_title.h"
#include "app/main_window.h"
#include "app/program.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_movie_viewer.h"
#include "platform/error.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zandrel::app;

// Each case passes an argument list to parseCommandLine. Options the parser knows are taken out of
// forwarded, and anything else, such as "-platform offscreen", is left there for Qt in its
// original order.
TEST(CommandLine, ParsesOptionsAndLeavesTheRestToQt)
{
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::optional<std::string> installDir;
        std::vector<std::string> forwarded;
        // Defaults to false, so only the last case, which passes --verbose, has to set it.
        bool verbose = false;
    };
    // With both switches, as in "--version --help", the action is Help. An --install-dir with no
    // following value, or with an empty value after '=', gives UsageError rather than an empty
    // directory.
    const Case cases[] = {
        {{"zandrel"}, A::Run, std::nullopt, {"zandrel"}},
        {{"zandrel", "--install-dir", "/srv/cat"}, A::Run, "/srv/cat", {"zandrel"}},
        {{"zandrel", "--install-dir=/srv/cat"}, A::Run, "/srv/cat", {"zandrel"}},
        {{"zandrel", "--help"}, A::Help, std::nullopt, {"zandrel"}},
        {{"zandrel", "-h"}, A::Help, std::nullopt, {"zandrel"}},
        {{"zandrel", "--version"}, A::Version, std::nullopt, {"zandrel"}},
        {{"zandrel", "--version", "--help"}, A::Help, std::nullopt, {"zandrel"}},
        {{"zandrel", "--install-dir"}, A::UsageError, std::nullopt, {"zandrel"}},
        {{"zandrel", "--install-dir="}, A::UsageError, std::nullopt, {"zandrel"}},
        {{"zandrel", "-platform", "offscreen"}, A::Run, std::nullopt, {"zandrel", "-platform", "offscreen"}},
        {{"zandrel", "--verbose", "--install-dir", "/srv/cat"}, A::Run, "/srv/cat", {"zandrel"}, true},
    };
    for (const Case& c : cases) {
        // On a failure, prints the arguments, so the failing case can be told apart inside the
        // loop.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.installDir, c.installDir);
        EXPECT_EQ(parsed.forwarded, c.forwarded);
        EXPECT_EQ(parsed.verbose, c.verbose);
        // An error message is present exactly when, and only when, the action is UsageError.
        EXPECT_EQ(parsed.action == A::UsageError, !parsed.error.isEmpty());
    }
    EXPECT_TRUE(usageText().contains("--install-dir DIR"));
    EXPECT_TRUE(usageText().contains("--verbose"));
    EXPECT_TRUE(versionText().startsWith("zandrel "));
}

// The empty temporary directory has no settings and no catalogue database. start() must still
// build the main window after reporting the missing database.
TEST(Program, UnreadableCatalogueIsShownOnceAndTheWindowStillOpens)
{
    QTemporaryDir install; // no settings, no database
    FakeDialogs dialogs;
    Program program(dialogs, [] { return std::make_unique<viewer::FakeMovieViewer>(); });
    program.start(install.path().toStdString());
    // ASSERT rather than EXPECT, because every line below dereferences the window.
    ASSERT_TRUE(program.mainWindow());
    // Said once, in the interface's words, naming the file.
    EXPECT_EQ(dialogs.errors,
              QStringList{"找不到目录数据库“" + QDir(install.path()).absolutePath() + "/Database/Configure.mdb”。"});
    // After start() the window has its title but is not yet visible, so showing it is left to a
    // later step.
    EXPECT_EQ(program.mainWindow()->windowTitle(), applicationTitle());
    EXPECT_FALSE(program.mainWindow()->isVisible());
    // Every catalogue query fails: the tree holds only its root.
    auto* tree = program.mainWindow()->findChild<QTreeWidget*>("TreeView1");
    // With the database missing, the tree has only the root item and no children under it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "所有币种");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    // shutdown() must drop the window, so mainWindow() reads null afterwards.
    program.shutdown();
    EXPECT_EQ(program.mainWindow(), nullptr);
}

// The viewer factory throws a PlayerMissing error. start() must turn it into the localised error
// dialog and go on building the window.
TEST(Program, PlayerThatCannotStartIsShownAndTheWindowStillOpens)
{
    QTemporaryDir install;
    FakeDialogs dialogs;
    Program program(dialogs, []() -> std::unique_ptr<viewer::MovieViewer> {
        throw zandrel::Error(zandrel::ErrorCode::PlayerMissing, {}, "the movie player's files are not installed");
    });
    program.start(install.path().toStdString());
    ASSERT_TRUE(program.mainWindow());
    // The streamed text lists every recorded error when the expectation fails.
    EXPECT_TRUE(dialogs.errors.contains("找不到影片播放器的文件，请重新安装本软件。")) << dialogs.errors.join("\n").toStdString();
    // The child named ShockwaveFlashClient still exists even though no viewer was made.
    EXPECT_TRUE(program.mainWindow()->findChild<QWidget*>("ShockwaveFlashClient"));
}

TEST(Sandbox, TurnedOffOnlyForRoot)
{
    // Unset first, so a value left by the environment or an earlier test cannot make the first
    // call find it already set.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_FALSE(turnOffSandboxForRoot(false));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    // For root, the variable is set to "1" and the call returns true.
    EXPECT_TRUE(turnOffSandboxForRoot(true));
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
    // Said once: a second start-up step finds it done.
    EXPECT_FALSE(turnOffSandboxForRoot(true));
    // Cleared again, so the other tests in this process run with the sandbox switch as it was.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

TEST(Logging, TurnedDownForTheHelpersUnlessTheUserSaidOtherwise)
{
    struct Case {
        const char* rules;        // the user's QT_LOGGING_RULES, or null
        const char* flags;        // the user's QTWEBENGINE_CHROMIUM_FLAGS, or null
        QByteArray expectedRules; // what the helper processes get
        QByteArray expectedFlags;
    };
    // Qt applies logging rules in text order with later ones winning. The final rule turns
    // warnings back on for the program's own categories after the wildcard turned them off.
    const QByteArray quiet = "*.debug=false;*.info=false;*.warning=false;zandrel.*.warning=true";
    // The user's Chromium flags come first and --log-level=3 is appended. The flags are left
    // untouched only when they already contain --log-level or --enable-logging.
    const Case cases[] = {
        {nullptr, nullptr, quiet, "--log-level=3"},
        // The user's rules come last and so win; the user's log switches stand.
        {"zandrel.viewer.debug=true", "--disable-gpu", quiet + ";zandrel.viewer.debug=true", "--disable-gpu --log-level=3"},
        {nullptr, "--enable-logging --v=1", quiet, "--enable-logging --v=1"},
        {nullptr, "--log-level=0", quiet, "--log-level=0"},
    };
    // qgetenv returns a null array for an unset variable. isNull() at the end can then tell "was
    // unset" apart from "was empty" when restoring.
    const QByteArray savedRules = qgetenv("QT_LOGGING_RULES");
    const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules ? c.rules : "-") + " / " + (c.flags ? c.flags : "-"));
        c.rules ? qputenv("QT_LOGGING_RULES", c.rules) : qunsetenv("QT_LOGGING_RULES");
        c.flags ? qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.flags) : qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        quietenLibraryLogging();
        EXPECT_EQ(qgetenv("QT_LOGGING_RULES"), c.expectedRules);
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.expectedFlags);
    }
    // In this process: Qt's own categories are quiet, the program's warn.
    EXPECT_FALSE(QLoggingCategory("qt.webenginecontext").isInfoEnabled());
    // The quiet rules also silence warnings in the "default" and "js" categories, not only the
    // qt.* ones.
    EXPECT_FALSE(QLoggingCategory("default").isWarningEnabled());
    EXPECT_FALSE(QLoggingCategory("js").isWarningEnabled());
    EXPECT_TRUE(QLoggingCategory("zandrel.viewer").isWarningEnabled());
    // The rules never mention critical, so critical messages stay on for every category.
    EXPECT_TRUE(QLoggingCategory("qt.core").isCriticalEnabled());
    // Clears the rules installed in this process, so later tests see Qt's default categories.
    QLoggingCategory::setFilterRules(QString());
    savedRules.isNull() ? qunsetenv("QT_LOGGING_RULES") : qputenv("QT_LOGGING_RULES", savedRules);
    savedFlags.isNull() ? qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS") : qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
}
