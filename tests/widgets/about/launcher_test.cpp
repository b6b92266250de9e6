// The real launcher on things that need no desktop: programs by path and by
// name, targets that are not there, and child programs.
#include "fakes/fake_launcher.h"
#include "shell/launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using zandrel::shell::DesktopLauncher;

namespace {

// A program that leaves a mark, so the test sees that it ran.
QString writeProgram(const QTemporaryDir& dir, const QString& mark)
{
    // The name matches the installation's music program, but the contents are a shell script; the
    // execute bits, not the suffix, let it run.
    const QString path = dir.filePath(QStringLiteral("Playsound.exe"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The mark path is single-quoted for the shell and written in file-system encoding, so an
    // unusual temporary path still works.
    file.write("#!/bin/sh\necho ran > '" + QFile::encodeName(mark) + "'\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return path;
}

} // namespace

TEST(DesktopLauncher, RunsAnExecutableFileDetached)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark"));
    DesktopLauncher launcher;
    EXPECT_TRUE(launcher.execute(writeProgram(dir, mark)));
    // execute returns before the detached program has run, so the test waits up to 10 seconds for
    // its mark.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 10000));
}

TEST(DesktopLauncher, FindsProgramsOnPathAndStartsNothingThatIsNotThere)
{
    DesktopLauncher launcher;
    // findProgram resolves a bare name through PATH to a full path, and gives an empty string for
    // an unknown name.
    EXPECT_EQ(QFileInfo(launcher.findProgram(QStringLiteral("sh"))).fileName(), QStringLiteral("sh"));
    EXPECT_TRUE(launcher.findProgram(QStringLiteral("no-such-program-zandrel")).isEmpty());
    // An empty target, an unknown name and a path in a missing folder each make execute return
    // false.
    for (const QString& target : {QString(), QStringLiteral("no-such-program-zandrel"),
             QStringLiteral("/no/such/dir/Playsound.exe")})
        EXPECT_FALSE(launcher.execute(target)) << target.toStdString();
}

TEST(DesktopLauncher, AFileThatIsNotExecutableIsNeverHandedToTheDesktop)
{
    // The desktop's opener might run it (Wine's loader for a Windows program)
    // or open it in some other program.
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark"));
    const QString program = writeProgram(dir, mark);
    // Dropping every execute bit leaves a readable script that must not run at all.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
    DesktopLauncher launcher;
    EXPECT_FALSE(launcher.execute(program));
    // The 300 ms wait gives a wrongly started program time to leave its mark before the check.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(mark));
}

TEST(DesktopLauncher, ChildProgramRunsUntilStopped)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark"));
    const QString program = dir.filePath(QStringLiteral("music"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes its arguments and then execs sleep, so the same process stays alive until
    // it is stopped.
    file.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(mark) + "'\nexec sleep 60\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);

    DesktopLauncher launcher;
    // Before any start the child is not running, and stopping it reports false.
    EXPECT_FALSE(launcher.childRunning(program));
    EXPECT_FALSE(launcher.stopChild(program));
    ASSERT_TRUE(launcher.startChild(program, {QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 10000));
    EXPECT_TRUE(launcher.childRunning(program));
    // Children are tracked by program path: another path reports not running.
    EXPECT_FALSE(launcher.childRunning(dir.filePath(QStringLiteral("other"))));
    // No window to ask: the program is ended.
    EXPECT_TRUE(launcher.stopChild(program, QStringLiteral("Zandrel声音播放 1.0")));
    EXPECT_FALSE(launcher.childRunning(program));
    QFile written(mark);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // echo joins the two arguments with one space, giving "one two\n".
    EXPECT_EQ(written.readAll(), "one two\n");

    // startChild fails both for a file that is not there and for one without execute permission.
    EXPECT_FALSE(launcher.startChild(dir.filePath(QStringLiteral("missing"))));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(launcher.startChild(program)) << "not executable";
}

TEST(SystemInformationTool, FirstInstalledOfTheListWins)
{
    zandrel::shell::FakeLauncher launcher;
    // With nothing installed, no tool is found and the result is empty.
    EXPECT_TRUE(zandrel::shell::findSystemInformationTool(launcher).isEmpty());
    launcher.installed = {QStringLiteral("gnome-system-monitor"), QStringLiteral("kinfocenter")};
    EXPECT_EQ(zandrel::shell::findSystemInformationTool(launcher), QStringLiteral("/usr/bin/kinfocenter"));
}
