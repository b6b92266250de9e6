// The real launcher on things that need no desktop: programs by path and by
// name, and targets that are not there.
#include "shell/fake_launcher.h"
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
    const QString path = dir.filePath(QStringLiteral("Playsound.exe"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 10000));
}

TEST(DesktopLauncher, FindsProgramsOnPathAndStartsNothingThatIsNotThere)
{
    DesktopLauncher launcher;
    EXPECT_EQ(QFileInfo(launcher.findProgram(QStringLiteral("sh"))).fileName(), QStringLiteral("sh"));
    EXPECT_TRUE(launcher.findProgram(QStringLiteral("no-such-program-zandrel")).isEmpty());
    for (const QString& target : {QString(), QStringLiteral("no-such-program-zandrel"),
             QStringLiteral("/no/such/dir/Playsound.exe")})
        EXPECT_FALSE(launcher.execute(target)) << target.toStdString();
}

TEST(DesktopLauncher, CloseWithoutWindowOrStartedProgramFindsNothing)
{
    DesktopLauncher launcher;
    EXPECT_FALSE(launcher.closeWindow(QStringLiteral("Zandrel声音播放 1.0"), QStringLiteral("/no/such/Playsound.exe")));
}

TEST(SystemInformationTool, FirstInstalledOfTheListWins)
{
    zandrel::shell::FakeLauncher launcher;
    EXPECT_TRUE(zandrel::shell::findSystemInformationTool(launcher).isEmpty());
    launcher.installed = {QStringLiteral("gnome-system-monitor"), QStringLiteral("kinfocenter")};
    EXPECT_EQ(zandrel::shell::findSystemInformationTool(launcher), QStringLiteral("/usr/bin/kinfocenter"));
}
