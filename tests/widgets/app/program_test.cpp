// The command line, start-up with fakes, and the root-only sandbox switch.
#include "app/app_title.h"
#include "app/main_window.h"
#include "app/program.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_movie_viewer.h"
#include "platform/error.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zandrel::app;

TEST(CommandLine, ParsesOptionsAndLeavesTheRestToQt)
{
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::optional<std::string> installDir;
        std::vector<std::string> forwarded;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.installDir, c.installDir);
        EXPECT_EQ(parsed.forwarded, c.forwarded);
        EXPECT_EQ(parsed.action == A::UsageError, !parsed.error.isEmpty());
    }
    EXPECT_TRUE(usageText().contains("--install-dir DIR"));
    EXPECT_TRUE(versionText().startsWith("zandrel "));
}

TEST(Program, UnreadableCatalogueIsShownOnceAndTheWindowStillOpens)
{
    QTemporaryDir install; // no settings, no database
    FakeDialogs dialogs;
    Program program(dialogs, [] { return std::make_unique<viewer::FakeMovieViewer>(); });
    program.start(install.path().toStdString());
    ASSERT_TRUE(program.mainWindow());
    // Said once, in the interface's words, naming the file.
    EXPECT_EQ(dialogs.errors,
              QStringList{"找不到目录数据库“" + QDir(install.path()).absolutePath() + "/Database/Configure.mdb”。"});
    EXPECT_EQ(program.mainWindow()->windowTitle(), applicationTitle());
    EXPECT_FALSE(program.mainWindow()->isVisible());
    // Every catalogue query fails: the tree holds only its root.
    auto* tree = program.mainWindow()->findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "所有币种");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    program.shutdown();
    EXPECT_EQ(program.mainWindow(), nullptr);
}

TEST(Program, PlayerThatCannotStartIsShownAndTheWindowStillOpens)
{
    QTemporaryDir install;
    FakeDialogs dialogs;
    Program program(dialogs, []() -> std::unique_ptr<viewer::MovieViewer> {
        throw zandrel::Error(zandrel::ErrorCode::PlayerMissing, {}, "the movie player's files are not installed");
    });
    program.start(install.path().toStdString());
    ASSERT_TRUE(program.mainWindow());
    EXPECT_TRUE(dialogs.errors.contains("找不到影片播放器的文件，请重新安装本软件。")) << dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(program.mainWindow()->findChild<QWidget*>("ShockwaveFlashClient"));
}

TEST(Sandbox, TurnedOffOnlyForRoot)
{
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_FALSE(turnOffSandboxForRoot(false));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    EXPECT_TRUE(turnOffSandboxForRoot(true));
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
    // Said once: a second start-up step finds it done.
    EXPECT_FALSE(turnOffSandboxForRoot(true));
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}
