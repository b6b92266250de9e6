// Narration, background music, the exit question and matching with the
// search keys, and their keeping in
// System.ini between runs (or in the user's copy where System.ini cannot be
// written).
#include "app/app_title.h"
#include "app/main_window.h"
#include "platform/paths.h"
#include "platform/user_config.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

using zandrel::app::TfrmMain;

namespace {

// The music program's title; the fake launcher records a stop as the program path and this title
// joined by a bar.
const QString MusicTitle = QStringLiteral("Zandrel声音播放 1.0");
// The music program path the launcher is expected to start.
const QString OwnMusic = steps::OwnMusic;

// An installation directory with an optional System.ini, and a main window
// over it with fake dialogs, launcher and viewer.
class Preferences : public ::testing::Test {
protected:
    // ExeDir keeps its trailing slash, since file names are appended to it directly; the user-copy
    // header test strips it again.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        paths.ExeDir = m_dir.path().toStdString() + "/";
        paths.DataDir = paths.ExeDir + "Data/";
    }
    // m_dir is declared last and so destroyed first; resetting the window here makes it go while
    // its directory still exists.
    void TearDown() override { window.reset(); }

    std::filesystem::path iniPath() const { return paths.ExeDir + "System.ini"; }
    // Depends on the environment, so the test that moves XDG_CONFIG_HOME calls it only after the
    // change.
    std::filesystem::path userCopy() const { return zandrel::UserInstallationFile("preferences", paths.ExeDir); }
    // The window's services over this installation.
    zandrel::app::MainWindowServices services()
    {
        // Starts from the fakes and swaps in the temporary installation, so the window reads and
        // writes only inside m_dir.
        zandrel::app::MainWindowServices services = steps::fakeServices(dialogs, launcher, viewer);
        services.paths = paths;
        return services;
    }
    void writeIni(const std::string& content) { testsupport::writeFile(iniPath(), content); }
    // How the fake launcher records the music being stopped.
    QString stopRequest() const { return OwnMusic + "|" + MusicTitle; }

    // A fresh window (and fresh records) as the program creates it at start-up.
    TfrmMain& open()
    {
        // The old window goes before the records are cleared, so what is left to check is only
        // what the new window's start-up did.
        window.reset();
        dialogs = FakeDialogs{};
        launcher.executed.clear();
        launcher.children.clear();
        launcher.stopped.clear();
        // With running empty, no music program counts as still playing when the new window starts.
        launcher.running.clear();
        window = std::make_unique<TfrmMain>(services());
        return *window;
    }

    QAction* action(const char* name) const { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    bool checked(const char* name) const { return action(name)->isChecked(); }
    void trigger(const char* name) const { steps::triggerAction(*window, name); }

    FakeDialogs dialogs;
    zandrel::shell::FakeLauncher launcher;
    viewer::FakeMovieViewer* viewer = nullptr;
    std::unique_ptr<TfrmMain> window;
    zandrel::InstallationPaths paths;

private:
    QTemporaryDir m_dir;
};

TEST_F(Preferences, NoFileStartsMusicAndWarnsWithFemaleNarration)
{
    TfrmMain& w = open();
    EXPECT_EQ(launcher.children, QStringList{OwnMusic});
    EXPECT_TRUE(launcher.stopped.isEmpty());
    // With no file, music is on and its program started, the exit warning is on, narration is 0
    // (the female voice) and matching is off.
    EXPECT_EQ(w.backgroundMusic(), 1);
    EXPECT_EQ(w.warnBeforeExit(), 1);
    EXPECT_EQ(w.narrationMode(), 0);
    EXPECT_TRUE(checked("acnBackground"));
    EXPECT_TRUE(checked("acnWarningBeforeExit"));
    EXPECT_TRUE(checked("acnFemale"));
    EXPECT_FALSE(checked("acnMale"));
    EXPECT_FALSE(checked("acnNoSound"));
    EXPECT_EQ(w.fuzzySearch(), 0);
    EXPECT_FALSE(checked("acnFuzzySearch"));
    // No movie is loaded, yet the viewer is told the narration mode.
    EXPECT_TRUE(viewer->calls().contains(
        viewer::FakeMovieViewer::Call{viewer::FakeMovieViewer::Call::Variable, "VPlaySound", "0"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Not reading a file creates none; shutdown does.
    EXPECT_FALSE(std::filesystem::exists(iniPath()));
}

TEST_F(Preferences, StartUpFollowsTheFileWithTheIntegerRules)
{
    // Each case is one System.ini and the values and checks the window must start with.
    struct Case {
        const char* content;
        int music;
        bool started;
        bool musicChecked;
        int warn;
        int fuzzy;
    };
    // Here 0x1 and 0X0 read as 1 and 0 in hexadecimal; 0x, 0xZ, on and yes are not integers and
    // leave the defaults; section and key names match in any case; -1 and 2 are kept as read, but
    // only 1 checks the action.
    const Case cases[] = {
        {"[Settings]\r\npbgs=0\r\n", 0, false, false, 1, 0},
        // Any value but 1 is off, yet only 0 unchecks the action.
        {"[Settings]\r\npbgs=2\r\nfuzzy=1\r\n", 2, false, true, 1, 1},
        {"[Settings]\r\npbgs=0x1\r\nwbe=0X0\r\nfuzzy=0x1\r\n", 1, true, true, 0, 1},
        {"[Settings]\r\npbgs=0x\r\nwbe=0xZ\r\nfuzzy=2\r\n", 1, true, true, 1, 0},
        {"[settings]\npbgs=on\nwbe=-1\nFUZZY=-1\n", 1, true, true, -1, 0},
        {"[Settings]\r\nwbe=2\r\nfuzzy=yes\r\n", 1, true, true, 2, 0},
        // The saved narration is never read back.
        {"[Settings]\r\nps=1\r\npbgs=1\r\nwbe=1\r\nfuzzy=0\r\n", 1, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case overwrites the file and opens a fresh window over it.
        writeIni(c.content);
        TfrmMain& w = open();
        EXPECT_EQ(w.backgroundMusic(), c.music);
        // The program starts only when music reads as 1.
        EXPECT_EQ(launcher.children, c.started ? QStringList{OwnMusic} : QStringList{});
        // Off stops only what this window started: another viewer's music plays on.
        EXPECT_TRUE(launcher.stopped.isEmpty());
        EXPECT_EQ(checked("acnBackground"), c.musicChecked);
        EXPECT_EQ(w.warnBeforeExit(), c.warn);
        EXPECT_EQ(checked("acnWarningBeforeExit"), c.warn == 1);
        // Matching is on for 1 alone, and then saved as 1, else as 0.
        EXPECT_EQ(w.fuzzySearch(), c.fuzzy);
        EXPECT_EQ(checked("acnFuzzySearch"), c.fuzzy == 1);
        EXPECT_EQ(w.narrationMode(), 0);
        EXPECT_TRUE(checked("acnFemale"));
        EXPECT_FALSE(checked("acnMale"));
    }
}

TEST_F(Preferences, MusicOffButCheckedNeedsTwoClicksToStart)
{
    writeIni("[Settings]\r\npbgs=2\r\n");
    TfrmMain& w = open();
    // pbgs=2 starts nothing but leaves the action checked, so the first trigger unchecks it and
    // sets 0 without stopping anything; only the second starts the program.
    trigger("acnBackground");
    EXPECT_FALSE(checked("acnBackground"));
    EXPECT_EQ(w.backgroundMusic(), 0);
    EXPECT_TRUE(launcher.children.isEmpty());
    EXPECT_TRUE(launcher.stopped.isEmpty());
    trigger("acnBackground");
    EXPECT_TRUE(checked("acnBackground"));
    EXPECT_EQ(w.backgroundMusic(), 1);
    EXPECT_EQ(launcher.children, QStringList{OwnMusic});
    trigger("acnBackground");
    // Off stops the program this window started, and on after that starts a second one.
    EXPECT_EQ(launcher.stopped, QStringList{stopRequest()});
    trigger("acnBackground");
    EXPECT_EQ(launcher.children, (QStringList{OwnMusic, OwnMusic}));
}

TEST_F(Preferences, AViewerNeverStartsASecondMusicProgramWhileItsFirstPlays)
{
    TfrmMain& w = open();
    ASSERT_EQ(launcher.children, QStringList{OwnMusic});
    // While the first program is still listed as running, turning music on again starts nothing.
    w.SetBackgroundMusic(1);
    EXPECT_EQ(launcher.children, QStringList{OwnMusic});
    // Once it has ended by itself, on starts another.
    launcher.running.clear();
    w.SetBackgroundMusic(1);
    EXPECT_EQ(launcher.children, (QStringList{OwnMusic, OwnMusic}));
}

TEST_F(Preferences, WithoutTheProductsMusicProgramThereIsSilenceAndNoMessage)
{
    auto withoutMusic = services();
    // With no music program, start-up launches and shows nothing, writes a note to stderr and
    // still keeps music at 1.
    withoutMusic.musicProgram.clear();
    testing::internal::CaptureStderr();
    window = std::make_unique<TfrmMain>(std::move(withoutMusic));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(launcher.children.isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_NE(said.find("zandrel-playsound is not installed"), std::string::npos) << said;
    EXPECT_EQ(window->backgroundMusic(), 1);
}

TEST_F(Preferences, MusicProgramThatFailsAtStartUpIsReportedAndStartUpGoesOn)
{
    // Every launch now fails: start-up shows one system message with OK, still records the launch
    // attempt, keeps music on and checked and finishes with the plain title.
    launcher.executeError = QStringLiteral("cannot start");
    TfrmMain& w = open();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].caption, "系统错误");
    EXPECT_EQ(dialogs.messages[0].text, "操作系统多媒体播放出错，无法播放背景音乐");
    EXPECT_EQ(dialogs.messages[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(launcher.children, QStringList{OwnMusic});
    EXPECT_EQ(w.backgroundMusic(), 1);
    EXPECT_TRUE(checked("acnBackground"));
    EXPECT_EQ(w.windowTitle(), zandrel::app::applicationTitle());
    launcher.executeError.clear();
}

TEST_F(Preferences, ShutdownSavesInOrderThenClosesTheMusicAndTheNextRunIgnoresNarration)
{
    // The leading comment line checks that saving keeps what the file already held.
    writeIni("; kept\r\n[Settings]\r\n");
    TfrmMain& w = open();
    // NoSound sets narration to -1 and the music trigger stops the program; saving appends the
    // four keys after the existing text in the order ps, pbgs, wbe, fuzzy.
    trigger("acnNoSound");
    trigger("acnBackground");
    trigger("acnWarningBeforeExit");
    trigger("acnFuzzySearch");
    EXPECT_TRUE(checked("acnFuzzySearch"));
    EXPECT_EQ(launcher.stopped, QStringList{stopRequest()}); // music off
    w.FormDestroy();
    EXPECT_EQ(testsupport::readFile(iniPath()), "; kept\r\n[Settings]\r\nps=-1\r\npbgs=0\r\nwbe=0\r\nfuzzy=1\r\n");
    // A writable System.ini leaves no user copy behind.
    EXPECT_FALSE(std::filesystem::exists(userCopy()));
    EXPECT_TRUE(dialogs.errors.isEmpty());

    TfrmMain& next = open();
    // ps=-1 was saved but is not read back: narration starts at 0 with the female voice checked
    // and NoSound off.
    EXPECT_EQ(next.narrationMode(), 0);
    EXPECT_TRUE(checked("acnFemale"));
    EXPECT_FALSE(checked("acnNoSound"));
    EXPECT_EQ(action("acnNoSound")->text(), "关闭解说");
    EXPECT_FALSE(checked("acnBackground"));
    EXPECT_FALSE(checked("acnWarningBeforeExit"));
    EXPECT_TRUE(checked("acnFuzzySearch"));
    EXPECT_EQ(next.fuzzySearch(), 1);
    // pbgs=0 was read, so nothing is started.
    EXPECT_TRUE(launcher.children.isEmpty());

    // Unchecked again, it is saved as 0 and the next run starts without it.
    trigger("acnFuzzySearch");
    next.FormDestroy();
    // The second save rewrites the same four lines in place instead of appending them again.
    EXPECT_EQ(testsupport::readFile(iniPath()), "; kept\r\n[Settings]\r\nps=0\r\npbgs=0\r\nwbe=0\r\nfuzzy=0\r\n");
    open();
    EXPECT_FALSE(checked("acnFuzzySearch"));
}

TEST_F(Preferences, SystemIniFoundInAnyLetterCaseIsReadAndWrittenInPlace)
{
    // Only an upper-case SYSTEM.INI exists.
    const std::filesystem::path upper = paths.ExeDir + "SYSTEM.INI";
    testsupport::writeFile(upper, "[SETTINGS]\r\nWBE=0\r\n");
    TfrmMain& w = open();
    EXPECT_EQ(w.warnBeforeExit(), 0);
    w.FormDestroy();
    // The existing WBE line keeps its spelling and takes the saved value; the keys it lacked are
    // appended in lower case, and no System.ini appears beside it.
    EXPECT_EQ(testsupport::readFile(upper), "[SETTINGS]\r\nWBE=0\r\nps=0\r\npbgs=1\r\nfuzzy=0\r\n");
    EXPECT_FALSE(std::filesystem::exists(iniPath()));
}

TEST_F(Preferences, UnwritableFileGoesToTheUsersCopyWhichTheNextRunReads)
{
    // A directory in the file's place cannot be replaced, even by root.
    std::filesystem::create_directory(iniPath());
    // A directory cannot be read as the file, so start-up keeps the defaults and music is 1.
    TfrmMain& w = open();
    EXPECT_EQ(w.backgroundMusic(), 1);
    trigger("acnWarningBeforeExit");
    trigger("acnFuzzySearch");
    testing::internal::CaptureStderr();
    // Saving goes to the user copy with no error dialog and writes one line to stderr naming the
    // copy.
    w.FormDestroy();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(userCopy().string()), std::string::npos) << said;
    EXPECT_EQ(launcher.stopped, QStringList{stopRequest()});
    // The copy starts with a comment naming the installation directory without its trailing slash
    // and uses bare LF line ends.
    EXPECT_EQ(testsupport::readFile(userCopy()), "; Zandrel installation " + paths.ExeDir.substr(0, paths.ExeDir.size() - 1)
                                                     + "\n[Settings]\nps=0\npbgs=1\nwbe=0\nfuzzy=1\n");

    // The next run reads the copy, since System.ini is still a directory.
    TfrmMain& next = open();
    EXPECT_EQ(next.warnBeforeExit(), 0);
    EXPECT_FALSE(checked("acnWarningBeforeExit"));
    EXPECT_TRUE(checked("acnFuzzySearch"));
    EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}

TEST_F(Preferences, OnlyWhenTheUsersCopyCannotBeWrittenEitherIsAnErrorShownAndTheMusicStillStops)
{
    std::filesystem::create_directory(iniPath());
    // The user's folder cannot be made: a file where it would go.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // A regular file given as XDG_CONFIG_HOME makes creating the settings folder beneath it fail
    // with ENOTDIR.
    const std::filesystem::path blocked = paths.ExeDir + "config-file";
    testsupport::writeFile(blocked, "");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(blocked.string()));
    // Computed while the variable points at the file, so it is the path the window tries.
    const QString copy = QString::fromStdString(userCopy().string());
    TfrmMain& w = open();
    w.FormDestroy();
    // Restored before any assertion, since a failing ASSERT returns early and would leave the
    // variable changed for later tests.
    qputenv("XDG_CONFIG_HOME", savedConfig);
    // In the interface's words, each place with the system's own reason.
    const QString ini = QString::fromStdString(iniPath().string());
    ASSERT_EQ(dialogs.errors.size(), 1);
    // One error names both places, then each failure with the system's message for its errno:
    // EISDIR for System.ini, ENOTDIR for the folder.
    EXPECT_EQ(dialogs.errors[0], "设置既不能保存到“" + ini + "”，也不能保存到您自己的副本“" + copy + "”。\n"
                                     + "无法写入文件“" + ini + "”：" + std::strerror(EISDIR) + "\n"
                                     + "无法创建文件夹“" + QString::fromStdString(blocked.string()) + "”："
                                     + std::strerror(ENOTDIR));
    // The music stops even though saving failed.
    EXPECT_EQ(launcher.stopped, QStringList{stopRequest()});
    EXPECT_EQ(w.decoder(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}

TEST_F(Preferences, NarrationOffAndOnAgainReturnsToModeZeroWithNoVoiceChecked)
{
    TfrmMain& w = open();
    QAction* noSound = action("acnNoSound");
    // NoSound on: mode -1 reaches the viewer as VPlaySound, the action's text becomes 打开解说 and the
    // female voice is unchecked.
    trigger("acnNoSound");
    EXPECT_TRUE(noSound->isChecked());
    EXPECT_EQ(noSound->text(), "打开解说");
    EXPECT_EQ(w.narrationMode(), -1);
    EXPECT_EQ(viewer->variable("VPlaySound"), "-1");
    EXPECT_FALSE(checked("acnFemale"));

    // Off again returns to mode 0 yet checks neither voice.
    trigger("acnNoSound");
    EXPECT_FALSE(noSound->isChecked());
    EXPECT_EQ(noSound->text(), "关闭解说");
    EXPECT_EQ(w.narrationMode(), 0);
    EXPECT_EQ(viewer->variable("VPlaySound"), "0");
    EXPECT_FALSE(checked("acnMale"));
    EXPECT_FALSE(checked("acnFemale"));

    // The voices, defined though on no menu.
    trigger("acnMale");
    // acnMale sets mode 1; NoSound and then Female return to 0 with only Female checked.
    EXPECT_EQ(w.narrationMode(), 1);
    EXPECT_EQ(viewer->variable("VPlaySound"), "1");
    EXPECT_TRUE(checked("acnMale"));
    EXPECT_FALSE(checked("acnFemale"));
    trigger("acnNoSound");
    trigger("acnFemale");
    EXPECT_EQ(w.narrationMode(), 0);
    EXPECT_TRUE(checked("acnFemale"));
    EXPECT_FALSE(checked("acnMale") || checked("acnNoSound"));
}

TEST_F(Preferences, ExitAsksOnlyWhenWarningIsOnAndStaysOnNo)
{
    const QString title = zandrel::app::applicationTitle();
    const QString question = "正在退出应用程序“" + title
        + "”，如果确实想退出应用程序，则请单击“是”按钮，否则请单击“否”按钮，回到当前操作环境。\r\n\r\n"
          "确实要退出应用程序“"
        + title + "”吗？";
    struct Case {
        bool warn;
        QMessageBox::StandardButton answer;
        bool asked;
        bool closes;
    };
    // While the warning is on, Yes closes and No keeps the window; with the warning off it closes
    // without asking.
    for (const Case c : {Case{true, QMessageBox::Yes, true, true}, Case{true, QMessageBox::No, true, false},
                         Case{false, QMessageBox::No, false, true}}) {
        SCOPED_TRACE(c.warn ? "warn" : "no warning");
        TfrmMain& w = open();
        if (!c.warn)
            trigger("acnWarningBeforeExit");
        // Shown first so that isVisible() reports whether Exit closed it.
        w.show();
        // The dialog gives this answer to the next question.
        dialogs.answers = {c.answer};
        trigger("acnExit");
        ASSERT_EQ(dialogs.messages.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(dialogs.messages[0].caption, "退出应用程序");
            EXPECT_EQ(dialogs.messages[0].text, question);
            EXPECT_EQ(dialogs.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        EXPECT_EQ(w.isVisible(), !c.closes);
    }
    // Closing the window any other way asks nothing.
    TfrmMain& w = open();
    w.show();
    // close() does not go through acnExit, so no question is expected.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Preferences, HelpOpensTheAboutDialog)
{
    open();
    trigger("acnHelp");
    EXPECT_EQ(dialogs.aboutShown, 1);
}

} // namespace
