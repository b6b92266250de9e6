// Which program plays the background music: the product's own, unless the
// user allowed the installation's own Data\Playsound.exe.
#include "app/background_music.h"
#include "app/main_window.h"
#include "platform/paths.h"
#include "platform/user_config.h"
#include "shell/launcher.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using zandrel::app::TfrmMain;

namespace {

const QString MusicTitle = QStringLiteral("Zandrel声音播放 1.0");
// Only messages with this caption count as the music question, so other start-up messages do not
// affect the counts.
const QString Question = QStringLiteral("背景音乐");

// An installation whose Data\Playsound.exe holds the given bytes (none:
// no such file); windows over it read ExeDir.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // window is declared before m_dir, so members would destroy the temporary directory first;
    // resetting here removes the window while its installation still exists.
    void TearDown() override { window.reset(); }

    fs::path root() const { return m_dir.path().toStdString(); }
    // ExeDir is given with a trailing slash, and the same string keys the user's stored answer
    // through UserInstallationFile.
    std::string installDir() const { return (root() / "install").string() + "/"; }
    // The program file, in the letter case a copy of a disc may have.
    std::string program() const { return (root() / "install" / "data" / "PLAYSOUND.EXE").string(); }
    // Creates the data folder if needed, writes the bytes, and adds only the owner execute bit
    // when asked.
    void writeProgram(const std::string& bytes, bool executable = true)
    {
        fs::create_directories(fs::path(program()).parent_path());
        testsupport::writeFile(program(), bytes);
        if (executable)
            fs::permissions(program(), fs::perms::owner_exec, fs::perm_options::add);
    }

    // A window as start-up makes it, with music on.
    TfrmMain& open(zandrel::shell::Launcher& launcher)
    {
        // The previous window is destroyed before a new one is built, so two windows never run at
        // once.
        window.reset();
        auto fake = std::make_unique<viewer::FakeMovieViewer>();
        // testServices wires in the unused fake; its launcher is then replaced by the test's own,
        // and ExeDir points at the test installation.
        zandrel::app::MainWindowServices services = steps::testServices(dialogs, m_fakeLauncher, std::move(fake));
        services.launcher = &launcher;
        services.paths.ExeDir = installDir();
        window = std::make_unique<TfrmMain>(std::move(services));
        return *window;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfrmMain> window;

private:
    QTemporaryDir m_dir;
    zandrel::shell::FakeLauncher m_fakeLauncher; // unused: each test brings its own
};

int questionsAsked(const FakeDialogs& dialogs)
{
    // Counts the music questions among all recorded messages.
    return int(std::count_if(dialogs.messages.begin(), dialogs.messages.end(),
                             [](const FakeDialogs::Message& m) { return m.caption == Question; }));
}

} // namespace

TEST(ProgramFormat, TellsProgramsByTheirFirstBytes)
{
    using zandrel::app::ProgramFormat;
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string path = dir.filePath("Playsound.exe").toStdString();
    // Each case pairs the leading bytes of a file with the format expected; a single byte and an
    // empty file give Other.
    const struct {
        std::string bytes;
        ProgramFormat format;
    } cases[] = {
        {std::string("MZ\x90\0\x03", 5), ProgramFormat::Windows},
        {"\x7f" "ELF\x02\x01", ProgramFormat::Elf},
        {"#!/bin/sh\n", ProgramFormat::Script},
        {"RIFF....WAVE", ProgramFormat::Other},
        {"M", ProgramFormat::Other},
        {"", ProgramFormat::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(zandrel::app::programFormat(path, root), c.format);
    }
    // No file, or a folder of that name, is no program.
    fs::remove(path);
    // No file and a folder of that name both give Missing.
    EXPECT_EQ(zandrel::app::programFormat(path, root), ProgramFormat::Missing);
    fs::create_directory(path);
    EXPECT_EQ(zandrel::app::programFormat(path, root), ProgramFormat::Missing);
    // A link to a program outside the installation is none either; one to a
    // program inside it is that program.
    fs::remove(path);
    QTemporaryDir elsewhere;
    const std::string outside = elsewhere.filePath("evil").toStdString();
    testsupport::writeFile(outside, "#!/bin/sh\n");
    fs::create_symlink(outside, path);
    // A link whose target lies outside the installation root counts as Missing, even though the
    // target is a script.
    EXPECT_EQ(zandrel::app::programFormat(path, root), ProgramFormat::Missing);
    fs::remove(path);
    testsupport::writeFile(root + "/music.sh", "#!/bin/sh\n");
    // The relative link resolves next to itself, inside the root, so its target's format is
    // reported.
    fs::create_symlink("music.sh", path);
    EXPECT_EQ(zandrel::app::programFormat(path, root), ProgramFormat::Script);
}

TEST_F(MusicTest, NothingOfTheInstallationRunsUnlessTheUserAllowsIt)
{
    const QString own = steps::OwnMusic;
    const QString path = QString::fromStdString(program());
    struct Case {
        const char* what;
        std::string bytes; // empty: no program
        bool wine;         // wine is installed
        QMessageBox::StandardButton answer;
        bool asked;
        QString child; // what runs
    };
    // Only Yes allows: No and a closed question (Ok) both leave the product's own music. A Windows
    // program runs as one child string, wine's path followed by the program's.
    const Case cases[] = {
        {"no program", "", true, QMessageBox::Yes, false, own},
        {"a script, not allowed", "#!/bin/sh\n", true, QMessageBox::No, true, own},
        {"a script, question closed", "#!/bin/sh\n", true, QMessageBox::Ok, true, own},
        {"a script, allowed", "#!/bin/sh\n", true, QMessageBox::Yes, true, path},
        {"an ELF program, not allowed", std::string("\x7f" "ELF\x02", 5), true, QMessageBox::No, true, own},
        {"an ELF program, allowed", std::string("\x7f" "ELF\x02", 5), true, QMessageBox::Yes, true, path},
        {"a Windows program, allowed", std::string("MZ\x90\0", 4), true, QMessageBox::Yes, true, "/usr/bin/wine " + path},
        {"a Windows program, not allowed", std::string("MZ\x90\0", 4), true, QMessageBox::No, true, own},
        // Without wine it cannot run: there is nothing to ask.
        {"a Windows program without wine", std::string("MZ\x90\0", 4), false, QMessageBox::Yes, false, own},
        {"anything else", "just data", true, QMessageBox::Yes, false, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The installation is rebuilt for each case so that no program from an earlier case is
        // left behind.
        fs::remove_all(root() / "install");
        fs::create_directories(root() / "install");
        if (!c.bytes.empty())
            writeProgram(c.bytes);
        // Removing the stored answer makes each case start as if the user had never been asked.
        fs::remove(zandrel::UserInstallationFile("playsound", installDir()));
        zandrel::shell::FakeLauncher launcher;
        if (c.wine)
            launcher.installed << QStringLiteral("wine");

        dialogs = FakeDialogs{};
        dialogs.answers = {c.answer};
        open(launcher);
        // Exactly one music child is started per opening.
        EXPECT_EQ(launcher.children, QStringList{c.child});
        ASSERT_EQ(questionsAsked(dialogs), c.asked ? 1 : 0);
        if (c.asked) {
            const FakeDialogs::Message& m = dialogs.messages[0];
            // The question offers Yes and No, defaults to No, and names the program's full path.
            EXPECT_EQ(m.buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(m.defaultButton, QMessageBox::No);
            EXPECT_TRUE(m.text.contains(path)) << m.text.toStdString();
        }

        // Music off and on, and the next run: the answer holds, nobody asks again.
        window->SetBackgroundMusic(0);
        window->SetBackgroundMusic(1);
        dialogs = FakeDialogs{};
        launcher.children.clear();
        open(launcher);
        EXPECT_EQ(launcher.children, QStringList{c.child});
        EXPECT_EQ(questionsAsked(dialogs), 0);
    }
}

TEST_F(MusicTest, AChangedProgramIsAskedAboutAgain)
{
    writeProgram("#!/bin/sh\necho one\n");
    zandrel::shell::FakeLauncher launcher;
    dialogs.answers = {QMessageBox::Yes};
    open(launcher);
    ASSERT_EQ(launcher.children, QStringList{QString::fromStdString(program())});

    // Another disc in the same drive: same path, other contents.
    writeProgram("#!/bin/sh\necho two\n");
    dialogs = FakeDialogs{};
    launcher = zandrel::shell::FakeLauncher{};
    open(launcher);
    // The question is asked again, and with no answer queued the product's own music runs.
    EXPECT_EQ(questionsAsked(dialogs), 1);
    EXPECT_EQ(launcher.children, QStringList{steps::OwnMusic});
}

TEST_F(MusicTest, AnAllowedProgramThatCannotStartGivesTheProductsMusic)
{
    writeProgram("#!/bin/sh\n");
    zandrel::shell::FakeLauncher launcher;
    // failingChildren makes startChild fail for the installation's program only.
    launcher.failingChildren << QString::fromStdString(program());
    dialogs.answers = {QMessageBox::Yes};
    testing::internal::CaptureStderr();
    open(launcher);
    const std::string said = testing::internal::GetCapturedStderr();
    // Start-up tries the allowed program first, then falls back to the product's music and reports
    // "cannot start" on stderr.
    EXPECT_EQ(launcher.children, (QStringList{QString::fromStdString(program()), steps::OwnMusic}));
    EXPECT_NE(said.find("cannot start"), std::string::npos) << said;
}

// The real launcher: what runs is seen by the marks the programs leave.
TEST_F(MusicTest, TheScriptRunsOnlyOnceAllowedAndAWindowsProgramGoesToWine)
{
    QTemporaryDir bin;
    const QString marks = QString::fromStdString((root() / "marks").string());
    // Each fake program appends its name and arguments to the marks file and then sleeps, so it
    // keeps running like a player.
    auto script = [&](const QString& name) {
        return QStringLiteral("#!/bin/sh\necho %1 \"$@\" >> '%2'\nexec sleep 30\n").arg(name, marks).toStdString();
    };
    auto marked = [&] {
        QFile file(marks);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    auto waitForMark = [&](const QString& line) {
        return QTest::qWaitFor([&] { return marked().contains(line); }, 10000);
    };
    // The product's own music, and a wine that says what it was asked to run.
    const QString own = bin.filePath(QStringLiteral("zandrel-playsound"));
    testsupport::writeFile(own.toStdString(), script(QStringLiteral("own")));
    fs::permissions(own.toStdString(), fs::perms::owner_exec, fs::perm_options::add);
    const QString wine = bin.filePath(QStringLiteral("wine"));
    testsupport::writeFile(wine.toStdString(), script(QStringLiteral("wine")));
    fs::permissions(wine.toStdString(), fs::perms::owner_exec, fs::perm_options::add);
    const QByteArray savedPath = qgetenv("PATH");
    // The temporary bin folder goes first on PATH so that "wine" resolves to the fake; the saved
    // PATH is restored at the end.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + savedPath);

    auto run = [&](QMessageBox::StandardButton answer) {
        zandrel::shell::DesktopLauncher launcher;
        dialogs = FakeDialogs{};
        dialogs.answers = {answer};
        auto fake = std::make_unique<viewer::FakeMovieViewer>();
        zandrel::shell::FakeLauncher unused;
        zandrel::app::MainWindowServices services = steps::testServices(dialogs, unused, std::move(fake));
        services.launcher = &launcher;
        services.musicProgram = own;
        services.paths.ExeDir = installDir();
        window = std::make_unique<TfrmMain>(std::move(services));
        // run reports whether any mark appeared within 10 seconds, then destroys the window before
        // the next run.
        const bool done = QTest::qWaitFor([&] { return !marked().isEmpty(); }, 10000);
        window->FormDestroy();
        window.reset();
        return done;
    };

    // A script: not at start-up unless allowed; once allowed, it runs.
    writeProgram(script(QStringLiteral("catalogue")));
    // Refused: the product's music plays and the question is asked once.
    ASSERT_TRUE(run(QMessageBox::No));
    EXPECT_EQ(marked(), "own\n");
    EXPECT_EQ(questionsAsked(dialogs), 1);
    // The marks and the stored answer are cleared, so the next run asks again.
    QFile::remove(marks);
    fs::remove(zandrel::UserInstallationFile("playsound", installDir()));
    ASSERT_TRUE(run(QMessageBox::Yes));
    EXPECT_TRUE(waitForMark(QStringLiteral("catalogue\n")));
    // Only the installation's script ran; the product's music left no mark.
    EXPECT_EQ(marked(), "catalogue\n");

    // A Windows program: through wine, given the program's path.
    QFile::remove(marks);
    fs::remove(zandrel::UserInstallationFile("playsound", installDir()));
    // The Windows program is written without execute permission and still runs, because it is
    // passed to wine by path.
    writeProgram(std::string("MZ\x90\0", 4) + "not really a program", false);
    ASSERT_TRUE(run(QMessageBox::Yes));
    EXPECT_EQ(marked(), "wine " + QString::fromStdString(program()) + "\n");

    qputenv("PATH", savedPath);
}
