// Installation paths and the resolver for names written the Windows way.
#include "platform/error.h"
#include "platform/paths.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace zandrel;

TEST(SetupPaths, UsesTheExecutablesDirectoryWithATrailingSlash)
{
    const InstallationPaths paths = SetupPaths();
    const std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(paths.ExeDir, exeDir);
    EXPECT_EQ(paths.DataDir, exeDir + "Data/");
    EXPECT_EQ(paths.SettingsFile, exeDir + "Settings.ini");
    EXPECT_EQ(paths.TempDir, QDir::tempPath().toStdString() + "/");
}

TEST(SetupPaths, MakesAGivenInstallationDirectoryAbsolute)
{
    const std::string cwd = fs::current_path().string();
    const InstallationPaths relative = SetupPaths(std::string("some/install"));
    EXPECT_EQ(relative.ExeDir, cwd + "/some/install/");
    EXPECT_EQ(relative.DataDir, cwd + "/some/install/Data/");

    const InstallationPaths absolute = SetupPaths(std::string("/opt/zandrel/./cat/"));
    EXPECT_EQ(absolute.ExeDir, "/opt/zandrel/cat/");
    EXPECT_EQ(absolute.SettingsFile, "/opt/zandrel/cat/Settings.ini");
}

TEST(SetupPaths, TheDataFolderIsFoundInAnyLetterCase)
{
    for (const char* onDisk : {"Data", "DATA", "data", "dAtA"}) {
        SCOPED_TRACE(onDisk);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        fs::create_directory(fs::path(dir.path().toStdString()) / onDisk);
        const InstallationPaths paths = SetupPaths(dir.path().toStdString());
        EXPECT_EQ(paths.DataDir, paths.ExeDir + onDisk + "/");
    }
}

TEST(SetupPaths, TempDirFollowsTmpdir)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path().toLocal8Bit().constData(), 1);
    const InstallationPaths paths = SetupPaths();
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(paths.TempDir, tmp.path().toStdString() + "/");
}

class ResolveInstallPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = dir.path().toStdString();
        for (const char* d : {"Database", "DATA", "Dup", "DUP", "中文目录"})
            fs::create_directory(base / d);
        for (const char* f : {"Database/Configure.MDB", "DATA/Movie01.dat", "中文目录/文件.DAT"})
            testsupport::writeFile(base / f, "x");
    }
    QTemporaryDir dir;
    fs::path base;
};

TEST_F(ResolveInstallPathTest, MatchesComponentsIgnoringCase)
{
    const struct {
        const char* name;
        const char* expected; // relative to base
    } cases[] = {
        {"Database\\Configure.mdb", "Database/Configure.MDB"},
        {"database\\CONFIGURE.MDB", "Database/Configure.MDB"},
        {"data\\movie01.DAT", "DATA/Movie01.dat"},
        {"DATA/Movie01.dat", "DATA/Movie01.dat"},
        {"Data\\\\Movie01.dat", "DATA/Movie01.dat"},
        {"Data\\", "DATA/"},
        {".\\Database", "Database"},
        {"Data\\..\\Database\\configure.mdb", "Database/Configure.MDB"},
        {"Data\\missing\\x.dat", "DATA/missing/x.dat"},
        {"Nothing\\Here", "Nothing/Here"},
        {"Nothing\\..\\data", "DATA"},
        {"Dup", "Dup"},     // the exact name wins
        {"dup", "DUP"},     // else the first in name order
        {"中文目录\\文件.dat", "中文目录/文件.DAT"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveInstallPath(base, c.name).string(), (*c.expected ? base / c.expected : base).string());
    }
}

TEST_F(ResolveInstallPathTest, RefusesNamesThatLeaveTheInstallation)
{
    const std::string cases[] = {
        "\\Windows\\win.ini",
        "/etc/passwd",
        "\\\\server\\share\\x",
        "C:\\Data\\x.dat",
        "c:x.dat",
        "..\\x",
        "Data\\..\\..\\x",
        "Nothing/../../x",
        std::string("Data\\a\0b", 9),
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        try {
            ResolveInstallPath(base, name);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Refusing installation path"), std::string::npos) << e.what();
        }
    }
}
