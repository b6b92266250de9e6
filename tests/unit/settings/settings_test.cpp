// The database password from the installation settings file.
#include "data/settings.h"
#include "platform/paths.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace zandrel;

namespace {

class LoadDatabaseSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Traversable by the unprivileged child of runUnprivileged.
        fs::permissions(dir.path().toStdString(), fs::perms::owner_all | fs::perms::group_read
                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // SetupPaths fills ExeDir from the temporary folder; def and tmp are built from it, so
        // they follow each reset.
        SetupPaths(dir.path().toStdString());
        // DatabasePassword is a global that outlives each test, so it is cleared to keep one
        // test's value from reaching the next.
        DatabasePassword.clear();
        def = ExeDir + "Settings.ini.def";
        tmp = def + ".tmp";
    }
    QTemporaryDir dir;
    std::string def;
    std::string tmp;
};

} // namespace

TEST_F(LoadDatabaseSettingsTest, BuildsThePasswordFromTheSettingsFile)
{
    // 3000 bytes is over the 2047-byte cut, so the expected password is two 2047-byte prefixes
    // joined together.
    const std::string longPart(3000, 'p');
    const struct {
        const char* what;
        std::string content; // "<none>": no settings file
        std::string password;
    } cases[] = {
        {"no settings file", "<none>", ""},
        {"both keys, pss first", "[DuVize]\r\nmypi=Zx9\r\npss=Ab3\r\n", "Ab3Zx9"},
        {"only mypi", "[DuVize]\r\nmypi=Zx9\r\n", "Zx9"},
        {"only pss", "[DuVize]\r\npss=Ab3\r\n", "Ab3"},
        {"another section", "[Settings]\r\npss=Ab3\r\nmypi=Zx9\r\n", ""},
        {"a double quote kept as it is", "[DuVize]\r\npss=a\"b\r\nmypi=c'\r\n", "a\"bc'"},
        {"surrounding quotes removed", "[DuVize]\r\npss=\" a \"\r\nmypi=b\r\n", " a b"},
        {"Chinese written in GBK", "[DuVize]\r\npss=\xC3\xDC\xC2\xEB\r\nmypi=\xB3\xAE\xC6\xB1\r\n", "密码钞票"},
        {"Chinese written in UTF-8", "[DuVize]\r\npss=密码\r\nmypi=钞票\r\n", "密码钞票"},
        {"each part cut to 2047 bytes", "[DuVize]\r\npss=" + longPart + "\r\nmypi=" + longPart + "\r\n",
            longPart.substr(0, 2047) + longPart.substr(0, 2047)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Paths are set up again for each case, so the SettingsFile seen by the check below is
        // that case's own.
        SetupPaths(dir.path().toStdString());
        fs::remove(def);
        if (c.content != "<none>")
            testsupport::writeFile(def, c.content);
        // A stale value shows the load replaces the password rather than adding to it, even when
        // the file is missing or yields nothing.
        DatabasePassword = "stale";

        LoadDatabaseSettings();

        // SettingsFile names the expected file even when no such file exists.
        EXPECT_EQ(SettingsFile, def);
        // The password is pss followed by mypi, whatever their order in the file, and only from
        // the DuVize section; a missing key adds nothing.
        EXPECT_EQ(DatabasePassword, c.password);
        // Whatever the case, no .tmp copy may be left behind after loading.
        EXPECT_FALSE(fs::exists(tmp));
        if (c.content != "<none>") {
            // The settings file itself is never rewritten, whatever its encoding or length.
            EXPECT_EQ(testsupport::readFile(def), c.content); // never changed
        }
    }
}

TEST_F(LoadDatabaseSettingsTest, TheFileIsFoundInAnyLetterCaseAndCopiedBesideItself)
{
    // Each spelling must be found, and SettingsFile must hold the name as it is on disk, not the
    // canonical spelling.
    for (const std::string name : {"SETTINGS.INI.DEF", "settings.ini.def", "Settings.INI.def"}) {
        SCOPED_TRACE(name);
        const std::string found = ExeDir + name;
        testsupport::writeFile(found, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
        // A copy left beside the file that was found is replaced and deleted.
        testsupport::writeFile(found + ".tmp", "[DuVize]\r\npss=old\r\n");
        SetupPaths(dir.path().toStdString());
        DatabasePassword.clear();
        LoadDatabaseSettings();
        EXPECT_EQ(SettingsFile, found);
        EXPECT_EQ(DatabasePassword, "AbCd");
        EXPECT_FALSE(fs::exists(found + ".tmp"));
        fs::remove(found);
    }
    // Where two names differ only in case, the exact one wins.
    testsupport::writeFile(ExeDir + "SETTINGS.INI.DEF", "[DuVize]\r\npss=upper\r\n");
    testsupport::writeFile(def, "[DuVize]\r\npss=exact\r\n");
    SetupPaths(dir.path().toStdString());
    LoadDatabaseSettings();
    EXPECT_EQ(DatabasePassword, "exact");
}

TEST_F(LoadDatabaseSettingsTest, ALeftoverCopyIsReplacedAndDeleted)
{
    testsupport::writeFile(tmp, "[DuVize]\r\npss=old\r\n");
    // With no settings file at all, the password stays empty, yet the leftover copy is still
    // removed.
    LoadDatabaseSettings();
    EXPECT_EQ(DatabasePassword, "");
    EXPECT_FALSE(fs::exists(tmp)); // deleted even though there was nothing to copy

    SetupPaths(dir.path().toStdString());
    testsupport::writeFile(tmp, "[DuVize]\r\npss=old\r\n");
    testsupport::writeFile(def, "[DuVize]\r\npss=new\r\n");
    LoadDatabaseSettings();
    EXPECT_EQ(DatabasePassword, "new");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(LoadDatabaseSettingsTest, CopyAndDeleteFailuresAreIgnored)
{
    // A directory in the copy's place: neither the copy nor the delete can work.
    fs::create_directory(tmp);
    testsupport::writeFile(fs::path(tmp) / "keep", "x");
    testsupport::writeFile(def, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
    LoadDatabaseSettings();
    EXPECT_EQ(DatabasePassword, "AbCd");
    EXPECT_TRUE(fs::is_directory(tmp));
}

TEST_F(LoadDatabaseSettingsTest, ReadOnlyInstallationDirectory)
{
    testsupport::writeFile(def, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
    fs::permissions(def, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Removing the owner's write bit matters only to the unprivileged child; it is restored
    // afterwards so the temporary folder can be cleaned up.
    fs::permissions(ExeDir, fs::perms::owner_write, fs::perm_options::remove);

    // 0: read, copy not left behind; 1: wrong password; 2: a copy exists;
    // 3: the directory was writable after all.
    const int result = testsupport::runUnprivileged([&] {
        // If a probe file can be created, the folder is writable after all, so code 3 is returned
        // and fails the test.
        if (std::ofstream(ExeDir + "probe"))
            return 3;
        LoadDatabaseSettings();
        if (DatabasePassword != "AbCd")
            return 1;
        return fs::exists(tmp) ? 2 : 0;
    });
    fs::permissions(ExeDir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result, 0);
    // The read-only settings file is unchanged after the unprivileged load.
    EXPECT_EQ(testsupport::readFile(def), "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
}
