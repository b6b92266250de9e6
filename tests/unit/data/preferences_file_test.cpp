// Where the preferences of an installation are kept: its System.ini when
// that can be written, the user's own copy otherwise.
#include "data/preferences_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/user_config.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using zandrel::PreferencesFile;

namespace {

// Values -1, 0 and 1 cover negative, zero and positive numbers. An existing key (wbe) is changed
// where it stands, and the others are appended in this order.
const std::vector<std::pair<std::string, int>> Saved = {{"ps", -1}, {"pbgs", 0}, {"wbe", 1}};

class PreferencesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The checks below build on the temporary folder, so the test stops here if it could not
        // be made.
        ASSERT_TRUE(dir.isValid());
        // Open to the unprivileged child of runUnprivileged, writable by root alone.
        fs::permissions(base(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        // Anyone may read and traverse base and install, but only the owner may create files in
        // them.
        fs::create_directory(install());
        fs::permissions(install(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        // A configuration folder the child may write.
        fs::create_directory(config());
        // The chown result is ignored, so when the test does not run as root the folder simply
        // stays the runner's and is writable anyway.
        [[maybe_unused]] const int ignored = ::chown(config().c_str(), 65534, 65534);
    }
    fs::path base() const { return dir.path().toStdString(); }
    fs::path install() const { return base() / "install"; }
    fs::path config() const { return base() / "config"; }
    // PreferencesFile is always given the installation folder with a trailing '/'.
    std::string installDir() const { return install().string() + "/"; }
    fs::path systemIni() const { return install() / "System.ini"; }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PreferencesFileTest, AWritableInstallationKeepsThemAndTheUsersCopyGoes)
{
    testsupport::writeFile(systemIni(), "; mine\r\n[Settings]\r\nwbe=0\r\n");
    PreferencesFile file(installDir());
    // A copy from a time the installation could not be written.
    fs::create_directories(fs::path(file.userFile()).parent_path());
    testsupport::writeFile(file.userFile(), "[Settings]\nwbe=7\n");
    // While a user's copy exists, it is read in place of System.ini: wbe comes back as 7, not 0.
    EXPECT_EQ(file.readFile(), file.userFile());
    EXPECT_EQ(file.readInteger("Settings", "wbe", 1), 7);

    testing::internal::CaptureStderr();
    file.writeIntegers("Settings", Saved);
    // A successful save in place prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The leading comment and the CRLF line ends survive. wbe is updated in place, and ps and pbgs
    // follow in Saved order.
    EXPECT_EQ(testsupport::readFile(systemIni()), "; mine\r\n[Settings]\r\nwbe=1\r\nps=-1\r\npbgs=0\r\n");
    // Once System.ini holds the values, the user's copy is deleted and reading goes back to
    // System.ini.
    EXPECT_FALSE(fs::exists(file.userFile()));
    EXPECT_EQ(file.readFile(), systemIni().string());
}

TEST_F(PreferencesFileTest, WhatCannotBeWrittenGoesToTheUsersCopyWithOneLine)
{
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"a folder in its place", [&] { fs::create_directory(systemIni()); }},
        {"a file in UTF-16", [&] { testsupport::writeFile(systemIni(), std::string("\xFF\xFE[\0S\0]\0", 8)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because the first case leaves a folder at that path.
        fs::remove_all(systemIni());
        c.prepare();
        // Only the UTF-16 case leaves a regular file whose content can be compared afterwards.
        const std::string before = fs::is_regular_file(systemIni()) ? testsupport::readFile(systemIni()) : "";
        PreferencesFile file(installDir());
        // Each case starts without a user's copy, so the one checked below comes from this save.
        fs::remove(file.userFile());
        testing::internal::CaptureStderr();
        file.writeIntegers("Settings", Saved);
        const std::string said = testing::internal::GetCapturedStderr();
        // Exactly one line on standard error, naming both System.ini and the user's copy.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(systemIni().string()), std::string::npos) << said;
        EXPECT_NE(said.find(file.userFile()), std::string::npos) << said;
        // The user's copy uses plain LF, starts with a comment naming the installation, and holds
        // the keys in Saved order.
        EXPECT_EQ(testsupport::readFile(file.userFile()),
                  "; Zandrel installation " + install().string() + "\n[Settings]\nps=-1\npbgs=0\nwbe=1\n");
        EXPECT_EQ(file.readFile(), file.userFile());
        EXPECT_EQ(file.readInteger("Settings", "pbgs", 1), 0);
        if (!before.empty()) {
            EXPECT_EQ(testsupport::readFile(systemIni()), before);
        }
    }
}

TEST_F(PreferencesFileTest, OnlyWhenTheUsersCopyFailsTooIsThereAnError)
{
    // A folder in place of System.ini forces the fallback. XDG_CONFIG_HOME then points at a plain
    // file, so the user's copy cannot get its folder either.
    fs::create_directory(systemIni());
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", (base() / "no-such").c_str(), 1);
    testsupport::writeFile(base() / "no-such", "a file where a folder must go");
    PreferencesFile file(installDir());
    try {
        file.writeIntegers("Settings", Saved);
        // Reached only if writeIntegers returned normally.
        ADD_FAILURE() << "no error";
    } catch (const zandrel::Error& e) {
        const std::string message = e.what();
        // The error names both the path it could not write and the configuration path that blocked
        // the fallback.
        EXPECT_NE(message.find(systemIni().string()), std::string::npos) << message;
        EXPECT_NE(message.find((base() / "no-such").string()), std::string::npos) << message;
    }
    // Restores the variable for the tests that follow in the same process.
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

// Root ignores permission bits: these run as an unprivileged user.
TEST_F(PreferencesFileTest, AnInstallationTheUserMayNotWrite)
{
    const struct {
        const char* what;
        const char* existing; // System.ini before, or nullptr
        bool fileWritable;    // by the unprivileged user
        bool inPlace;         // expected: System.ini updated where it is
    } cases[] = {
        {"no System.ini in a folder the user may not write", nullptr, false, false},
        {"a System.ini the user may not write", "[Settings]\r\nwbe=0\r\n", false, false},
        // Windows writes such a file where it is; so does the viewer.
        {"a System.ini the user may write, in a folder the user may not", "[Settings]\r\nwbe=0\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(systemIni());
        if (c.existing) {
            testsupport::writeFile(systemIni(), c.existing);
            // A writable file gets read and write for everyone (all bits minus execute). Otherwise
            // it is 0644, so only its owner, root, may write it.
            fs::permissions(systemIni(), c.fileWritable ? fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec
                                                               & ~fs::perms::others_exec
                                                         : fs::perms::owner_read | fs::perms::owner_write
                                                               | fs::perms::group_read | fs::perms::others_read);
        }
        // 0: System.ini written in place; 1: the user's copy written and
        // System.ini untouched; 2: an error; 3: the folder was writable after all.
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::remove);
        const int result = testsupport::runUnprivileged([&] {
            // With owner write removed, the child should not be able to write the folder; if it
            // can, the case proves nothing and reports 3.
            if (::access(install().c_str(), W_OK) == 0)
                return 3;
            // The child's configuration goes to the folder it owns, so its user's copy can be
            // written there.
            setenv("XDG_CONFIG_HOME", config().c_str(), 1);
            setenv("HOME", config().c_str(), 1);
            try {
                PreferencesFile file(installDir());
                file.writeIntegers("Settings", Saved);
                if (fs::exists(file.userFile()))
                    return file.readInteger("Settings", "pbgs", 1) == 0 ? 1 : 2;
                return 0;
            } catch (...) {
                return 2;
            }
        });
        // Gives the owner write access back, so the next case can remove and recreate System.ini.
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(result, c.inPlace ? 0 : 1);
        if (c.inPlace) {
            // Written in place, the file keeps its CRLF line ends and gets the new keys appended.
            EXPECT_EQ(testsupport::readFile(systemIni()), "[Settings]\r\nwbe=1\r\nps=-1\r\npbgs=0\r\n");
        } else if (c.existing) {
            EXPECT_EQ(testsupport::readFile(systemIni()), c.existing);
        } else {
            EXPECT_FALSE(fs::exists(systemIni()));
        }
    }
}

namespace {

// Runs body in a bounded child process (as "nobody" when unprivileged) with
// its standard error going to the file err.
int runWithStderr(bool unprivileged, const fs::path& err, const std::function<int()>& body)
{
    return testsupport::runBounded(
        [&] {
            // Truncated on each open, so the file holds only this run's standard error.
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // 120 is a code no body returns, so a failed redirect shows up as a wrong result.
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                return 120;
            return body();
        },
        unprivileged);
}

} // namespace

// What others may plant in an installation: System.ini is never written
// through a link, over a read-only file or into a pipe or device; the
// preferences go to the user's copy instead, with one line saying so.
TEST_F(PreferencesFileTest, PlantedOrProtectedSystemIniIsLeftAsItIs)
{
    const fs::path outside = base() / "outside";
    // A file outside the installation that must keep "keep me" whatever is planted at System.ini.
    const fs::path victim = outside / "notes.txt";
    const struct {
        const char* what;
        bool unprivileged;       // run as "nobody"
        bool folderWritable;     // the installation folder, by the one who runs
        std::function<void()> plant;
    } cases[] = {
        {"a link to a file of the user's", false, true, [&] { fs::create_symlink(victim, systemIni()); }},
        {"a link to nowhere", false, true, [&] { fs::create_symlink(outside / "new.ini", systemIni()); }},
        {"a read-only file, for root too", false, true,
            [&] {
                testsupport::writeFile(systemIni(), "[Settings]\r\nwbe=0\r\n");
                fs::permissions(systemIni(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            }},
        {"a read-only file of the user's in a folder the user may write", true, true,
            [&] {
                testsupport::writeFile(systemIni(), "[Settings]\r\nwbe=0\r\n");
                fs::permissions(systemIni(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                [[maybe_unused]] const int ignored = ::chown(systemIni().c_str(), 65534, 65534);
            }},
        {"a hard link to a file of the user's, in a folder the user may not write", true, false,
            [&] {
                [[maybe_unused]] const int ignored = ::chown(victim.c_str(), 65534, 65534);
                fs::create_hard_link(victim, systemIni());
            }},
        {"a pipe", false, true, [&] { ::mkfifo(systemIni().c_str(), 0666); }},
        {"a link to /dev/zero", false, true, [&] { fs::create_symlink("/dev/zero", systemIni()); }},
        {"a file larger than 1 MiB", false, true,
            [&] { testsupport::writeFile(systemIni(), "[Settings]\r\nwbe=0\r\n" + std::string(1 << 20, ';')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything is reset for each case, since earlier cases leave links, pipes or chowned
        // files behind.
        fs::remove_all(systemIni());
        fs::remove_all(outside);
        fs::remove_all(config());
        fs::create_directory(outside);
        fs::create_directory(config());
        [[maybe_unused]] const int ignored = ::chown(config().c_str(), 65534, 65534);
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::add);
        // The folder is owned by 65534 only when the unprivileged child must be able to write it,
        // and by root otherwise.
        [[maybe_unused]] const int alsoIgnored = ::chown(install().c_str(), c.unprivileged && c.folderWritable ? 65534 : 0, 0);
        testsupport::writeFile(victim, "keep me");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        c.plant();
        const auto plantedType = fs::symlink_status(systemIni()).type();
        const std::string planted = plantedType == fs::file_type::regular ? testsupport::readFile(systemIni()) : "";
        // Write access is removed only after planting, because planting the hard link needs the
        // folder writable.
        if (!c.folderWritable)
            fs::permissions(install(), fs::perms::owner_write, fs::perm_options::remove);

        // 0: the user's copy holds the preferences and is read; 1: it does
        // not; 2: an error; 3: the test's own set-up failed.
        const fs::path err = config() / "stderr";
        const int result = runWithStderr(c.unprivileged, err, [&] {
            // If the child's view of the folder does not match the case, the set-up failed and the
            // case reports 3.
            if (c.unprivileged && (::access(install().c_str(), W_OK) == 0) != c.folderWritable)
                return 3;
            setenv("XDG_CONFIG_HOME", config().c_str(), 1);
            setenv("HOME", config().c_str(), 1);
            try {
                PreferencesFile file(installDir());
                // The first read must fall back to the default 1, whatever was planted. For a pipe
                // or /dev/zero it must also return at all within the bounded run.
                if (file.readInteger("Settings", "pbgs", 1) != 1)
                    return 1;
                file.writeIntegers("Settings", Saved);
                // The values must end up in the user's copy, and a new PreferencesFile must read
                // them back, so the choice holds at the next start.
                return file.readFile() == file.userFile() && PreferencesFile(installDir()).readInteger("Settings", "pbgs", 1) == 0
                    ? 0
                    : 1;
            } catch (...) {
                return 2;
            }
        });
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(result, 0);
        // One line for the save, naming System.ini, why, and the user's copy.
        const std::string said = testsupport::readFile(err);
        // The message puts System.ini in quotes, followed by ": " and the reason; the user's copy
        // path is searched from that position onward.
        const size_t line = said.find(" \"" + systemIni().string() + "\": ");
        EXPECT_NE(line, std::string::npos) << said;
        EXPECT_NE(said.find("; the preferences are kept in " + config().string() + "/zandrel/preferences/", line),
                  std::string::npos) << said;
        EXPECT_EQ(testsupport::readFile(victim), "keep me");
        EXPECT_FALSE(fs::exists(outside / "new.ini"));
        EXPECT_EQ(fs::symlink_status(systemIni()).type(), plantedType);
        if (plantedType == fs::file_type::regular) {
            EXPECT_EQ(testsupport::readFile(systemIni()), planted);
        }
    }
}

// A viewer killed while saving leaves its temporary file beside System.ini
// (or the user's copy); the next start removes it, and nothing else.
TEST_F(PreferencesFileTest, WhatAnInterruptedSaveLeftIsRemovedAtTheNextStart)
{
    testsupport::writeFile(systemIni(), "[Settings]\r\nwbe=0\r\n");
    // Read once beforehand, only to learn where the user's copy lives.
    const std::string userFile = PreferencesFile(installDir()).userFile();
    fs::create_directories(fs::path(userFile).parent_path());
    const fs::path victim = base() / "notes.txt";
    testsupport::writeFile(victim, "keep me");

    // Left-over files are named "." + file name + "." + eight lowercase hex digits + ".tmp",
    // beside System.ini or beside the user's copy.
    const fs::path left[] = {
        install() / ".System.ini.0123abcd.tmp",
        fs::path(userFile).parent_path() / ("." + fs::path(userFile).filename().string() + ".fedcba98.tmp"),
    };
    // Kept are near-miss names (no hex part, uppercase hex, a trailing '~', another base name, no
    // leading dot) and exact names that are a link, a pipe, a folder or a locked file.
    const fs::path kept[] = {
        install() / ".System.ini.89abcdef.tmp", // a save under way holds it
        install() / ".System.ini.00000000.tmp", // a link
        install() / ".System.ini.11111111.tmp", // a pipe
        install() / ".System.ini.22222222.tmp", // a folder
        install() / ".System.ini.tmp",
        install() / ".System.ini.0123ABCD.tmp",
        install() / ".System.ini.0123abcd.tmp~",
        install() / ".Other.ini.0123abcd.tmp",
        install() / "System.ini.0123abcd.tmp",
    };
    // The left-over files hold a save cut off midway.
    for (const fs::path& file : left)
        testsupport::writeFile(file, "[Settings]\r\nwbe=");
    for (const fs::path& file : kept)
        testsupport::writeFile(file, "not ours");
    fs::remove(kept[1]);
    fs::create_symlink(victim, kept[1]);
    fs::remove(kept[2]);
    ASSERT_EQ(::mkfifo(kept[2].c_str(), 0600), 0);
    fs::remove(kept[3]);
    fs::create_directory(kept[3]);
    // This process holds an exclusive flock on kept[0] while the child runs, standing for a save
    // still under way; close() releases it afterwards.
    const int busy = ::open(kept[0].c_str(), O_RDWR);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    const int result = testsupport::runBounded([&] {
        PreferencesFile file(installDir());
        return file.readInteger("Settings", "wbe", 1);
    });
    ::close(busy);
    // 0 shows the child read wbe from System.ini and not from a partial file.
    EXPECT_EQ(result, 0);
    for (const fs::path& file : left)
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    EXPECT_EQ(testsupport::readFile(systemIni()), "[Settings]\r\nwbe=0\r\n");
}
