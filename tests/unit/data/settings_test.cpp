// The database password from the installation settings file.
#include "data/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>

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
        setUpPaths();
        def = ExeDir + "Settings.ini.def";
        tmp = def + ".tmp";
    }
    // The paths of the installation in dir, as a new run sets them up.
    void setUpPaths() { paths = SetupPaths(dir.path().toStdString()); }
    // Reads the settings; DatabasePassword is what they give.
    void load() { DatabasePassword = LoadDatabaseSettings(paths); }

    QTemporaryDir dir;
    InstallationPaths paths;
    const std::string& ExeDir = paths.ExeDir;
    const std::string& SettingsFile = paths.SettingsFile;
    std::string DatabasePassword;
    std::string def;
    std::string tmp;
};

} // namespace

TEST_F(LoadDatabaseSettingsTest, BuildsThePasswordFromTheSettingsFile)
{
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
        setUpPaths();
        fs::remove(def);
        if (c.content != "<none>")
            testsupport::writeFile(def, c.content);
        DatabasePassword = "stale";

        load();

        EXPECT_EQ(SettingsFile, def);
        EXPECT_EQ(DatabasePassword, c.password);
        EXPECT_FALSE(fs::exists(tmp));
        if (c.content != "<none>") {
            EXPECT_EQ(testsupport::readFile(def), c.content); // never changed
        }
    }
}

TEST_F(LoadDatabaseSettingsTest, TheFileIsFoundInAnyLetterCaseAndCopiedBesideItself)
{
    for (const std::string name : {"SETTINGS.INI.DEF", "settings.ini.def", "Settings.INI.def"}) {
        SCOPED_TRACE(name);
        const std::string found = ExeDir + name;
        testsupport::writeFile(found, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
        // A copy left beside the file that was found is replaced and deleted.
        testsupport::writeFile(found + ".tmp", "[DuVize]\r\npss=old\r\n");
        setUpPaths();
        DatabasePassword.clear();
        load();
        EXPECT_EQ(SettingsFile, found);
        EXPECT_EQ(DatabasePassword, "AbCd");
        EXPECT_FALSE(fs::exists(found + ".tmp"));
        fs::remove(found);
    }
    // Where two names differ only in case, the exact one wins.
    testsupport::writeFile(ExeDir + "SETTINGS.INI.DEF", "[DuVize]\r\npss=upper\r\n");
    testsupport::writeFile(def, "[DuVize]\r\npss=exact\r\n");
    setUpPaths();
    load();
    EXPECT_EQ(DatabasePassword, "exact");
}

TEST_F(LoadDatabaseSettingsTest, ALeftoverCopyIsReplacedAndDeleted)
{
    testsupport::writeFile(tmp, "[DuVize]\r\npss=old\r\n");
    load();
    EXPECT_EQ(DatabasePassword, "");
    EXPECT_FALSE(fs::exists(tmp)); // deleted even though there was nothing to copy

    setUpPaths();
    testsupport::writeFile(tmp, "[DuVize]\r\npss=old\r\n");
    testsupport::writeFile(def, "[DuVize]\r\npss=new\r\n");
    load();
    EXPECT_EQ(DatabasePassword, "new");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(LoadDatabaseSettingsTest, CopyAndDeleteFailuresAreIgnored)
{
    // A directory in the copy's place: neither the copy nor the delete can work.
    fs::create_directory(tmp);
    testsupport::writeFile(fs::path(tmp) / "keep", "x");
    testsupport::writeFile(def, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
    load();
    EXPECT_EQ(DatabasePassword, "AbCd");
    EXPECT_TRUE(fs::is_directory(tmp));
}

TEST_F(LoadDatabaseSettingsTest, ReadOnlyInstallationDirectory)
{
    testsupport::writeFile(def, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
    fs::permissions(def, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(ExeDir, fs::perms::owner_write, fs::perm_options::remove);

    // 0: read, copy not left behind; 1: wrong password; 2: a copy exists;
    // 3: the directory was writable after all.
    const int result = testsupport::runUnprivileged([&] {
        if (std::ofstream(ExeDir + "probe"))
            return 3;
        load();
        if (DatabasePassword != "AbCd")
            return 1;
        return fs::exists(tmp) ? 2 : 0;
    });
    fs::permissions(ExeDir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::readFile(def), "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
}

// Installations come from archives and discs made by others. What is
// planted in them must not make opening one write to the user's files,
// read files elsewhere, or wait or grow without end.
TEST_F(LoadDatabaseSettingsTest, PlantedLinksAndSpecialFilesAreNeverFollowedNorWaitedFor)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path outside = elsewhere.path().toStdString();
    const fs::path victim = outside / "notes.txt";
    const std::string settings = "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string password; // expected, when no error is
        const char* error;    // a part of the expected error, or nullptr
    } cases[] = {
        {"a link to a file of the user's in the copy's place",
            [&] { testsupport::writeFile(def, settings); fs::create_symlink(victim, tmp); }, "AbCd", nullptr},
        {"a link to nowhere in the copy's place",
            [&] { testsupport::writeFile(def, settings); fs::create_symlink(outside / "new.txt", tmp); }, "AbCd",
            nullptr},
        {"a hard link to a file of the user's in the copy's place",
            [&] { testsupport::writeFile(def, settings); fs::create_hard_link(victim, tmp); }, "AbCd", nullptr},
        {"a read-only file of the user's in the copy's place",
            [&] {
                testsupport::writeFile(def, settings);
                testsupport::writeFile(tmp, "mine");
                fs::permissions(tmp, fs::perms::owner_read);
            },
            "AbCd", nullptr},
        {"a pipe in the copy's place",
            [&] { testsupport::writeFile(def, settings); ::mkfifo(tmp.c_str(), 0666); }, "AbCd", nullptr},
        {"a pipe as the settings file", [&] { ::mkfifo(def.c_str(), 0666); }, "", "it is not a regular file"},
        {"a link to /dev/zero as the settings file", [&] { fs::create_symlink("/dev/zero", def); }, "",
            "it is not a regular file"},
        {"a link to a file outside the installation",
            [&] {
                testsupport::writeFile(outside / "other.ini", "[DuVize]\r\npss=Out\r\n");
                fs::create_symlink(outside / "other.ini", def);
            },
            "", "it leads outside the installation"},
        {"a settings file larger than 1 MiB",
            [&] { testsupport::writeFile(def, settings + std::string(1 << 20, ';')); }, "", "larger than 1 MiB"},
        // Links that stay inside the installation are followed.
        {"a link to a file inside the installation",
            [&] {
                fs::create_directory(ExeDir + "real");
                testsupport::writeFile(ExeDir + "real/settings", settings);
                fs::create_symlink("real/settings", def);
            },
            "AbCd", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ExeDir + "real");
        for (const std::string& name : {def, tmp})
            fs::remove(name);
        fs::remove(outside / "new.txt");
        testsupport::writeFile(victim, "keep me");
        c.plant();
        const auto plantedCopy = fs::symlink_status(tmp).type();
        const bool ownCopy = plantedCopy == fs::file_type::regular && testsupport::readFile(tmp) != "mine";

        // 0: as expected; 1: another password; 2: another error; 3: no error.
        const int result = testsupport::runBounded([&] {
            setUpPaths();
            try {
                load();
            } catch (const Error& e) {
                return c.error && std::string(e.what()).find(c.error) != std::string::npos
                        && std::string(e.what()).find(def) != std::string::npos
                    ? 0
                    : 2;
            }
            if (c.error)
                return 3;
            return DatabasePassword == c.password ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(testsupport::readFile(victim), "keep me");
        EXPECT_FALSE(fs::exists(outside / "new.txt"));
        // What was planted under the copy's name stays; only a copy of the
        // user's own goes (a hard link's other name keeps the file).
        if (ownCopy) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        } else {
            EXPECT_EQ(fs::symlink_status(tmp).type(), plantedCopy);
            if (plantedCopy == fs::file_type::regular) {
                EXPECT_EQ(testsupport::readFile(tmp), "mine");
            }
        }
    }
}

TEST_F(LoadDatabaseSettingsTest, AnInstallationReachedThroughALinkIsRead)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path link = fs::path(elsewhere.path().toStdString()) / "catalogue";
    fs::create_directory_symlink(dir.path().toStdString(), link);
    testsupport::writeFile(def, "[DuVize]\r\npss=Ab\r\nmypi=Cd\r\n");
    paths = SetupPaths(link.string());
    load();
    EXPECT_EQ(DatabasePassword, "AbCd");
}
