// Where the preferences of an installation are kept: its System.ini when
// that can be written, the user's own copy otherwise.
#include "data/preferences_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/user_config.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using zandrel::PreferencesFile;

namespace {

// These three keys are written in every test; the expected files show that an existing key such as
// wbe is rewritten where it stands, while missing keys are appended in this order.
const std::vector<std::pair<std::string, int>> Saved = {{"ps", -1}, {"pbgs", 0}, {"wbe", 1}};

// Each test gets a fresh temporary tree with an install folder and a config folder; System.ini is
// not created here, so each test plants its own.
class PreferencesFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Open to the unprivileged child of runUnprivileged, writable by root alone.
        fs::permissions(base(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        // The install folder gets mode 0755, so an unprivileged child can read it but, once the
        // owner's write bit is removed, cannot write to it.
        fs::create_directory(install());
        fs::permissions(install(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        // A configuration folder the child may write.
        fs::create_directory(config());
        // chown succeeds only when the tests run as root; otherwise config stays with the current
        // user, and the result is deliberately ignored.
        [[maybe_unused]] const int ignored = ::chown(config().c_str(), 65534, 65534);
    }
    fs::path base() const { return dir.path().toStdString(); }
    fs::path install() const { return base() / "install"; }
    fs::path config() const { return base() / "config"; }
    // The trailing '/' is the form PreferencesFile is given; the installation comment checked
    // later shows it without the slash.
    std::string installDir() const { return install().string() + "/"; }
    fs::path systemIni() const { return install() / "System.ini"; }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PreferencesFileTest, AWritableInstallationKeepsThemAndTheUsersCopyGoes)
{
    // The comment line and the CRLF endings are there to show that an in-place write keeps both.
    testsupport::writeFile(systemIni(), "; mine\r\n[Settings]\r\nwbe=0\r\n");
    PreferencesFile file(installDir());
    // A copy from a time the installation could not be written.
    fs::create_directories(fs::path(file.userFile()).parent_path());
    testsupport::writeFile(file.userFile(), "[Settings]\nwbe=7\n");
    // While a user's copy exists, reads come from it, even though System.ini could be written.
    EXPECT_EQ(file.readFile(), file.userFile());
    EXPECT_EQ(file.readInteger("Settings", "wbe", 1), 7);

    testing::internal::CaptureStderr();
    // Writing to a writable installation prints nothing, updates System.ini in place, deletes the
    // user's copy, and sends later reads back to System.ini.
    file.writeIntegers("Settings", Saved);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testsupport::readFile(systemIni()), "; mine\r\n[Settings]\r\nwbe=1\r\nps=-1\r\npbgs=0\r\n");
    EXPECT_FALSE(fs::exists(file.userFile()));
    EXPECT_EQ(file.readFile(), systemIni().string());
}

TEST_F(PreferencesFileTest, WhatCannotBeWrittenGoesToTheUsersCopyWithOneLine)
{
    // Both cases leave a System.ini that cannot be updated: a folder in its place, or content in a
    // form the writer does not handle.
    const struct {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"a folder in its place", [&] { fs::create_directory(systemIni()); }},
        {"a file in UTF-16", [&] { testsupport::writeFile(systemIni(), std::string("\xFF\xFE[\0S\0]\0", 8)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all is needed because the previous case may have left a folder at this path.
        fs::remove_all(systemIni());
        c.prepare();
        // The original bytes are recorded only for a regular file, so the check at the end can
        // prove they were left untouched.
        const std::string before = fs::is_regular_file(systemIni()) ? testsupport::readFile(systemIni()) : "";
        PreferencesFile file(installDir());
        // The copy left by the previous case is removed, so each write creates it anew.
        fs::remove(file.userFile());
        testing::internal::CaptureStderr();
        file.writeIntegers("Settings", Saved);
        const std::string said = testing::internal::GetCapturedStderr();
        // Exactly one line on stderr, naming both the file that could not be written and the copy
        // used instead.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(systemIni().string()), std::string::npos) << said;
        EXPECT_NE(said.find(file.userFile()), std::string::npos) << said;
        // The user's copy opens with the installation comment, uses LF endings, and lists the keys
        // in the order of Saved.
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
    fs::create_directory(systemIni());
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME points at a path that the next line makes a regular file, so no folder for
    // the user's copy can be created there.
    setenv("XDG_CONFIG_HOME", (base() / "no-such").c_str(), 1);
    testsupport::writeFile(base() / "no-such", "a file where a folder must go");
    PreferencesFile file(installDir());
    try {
        file.writeIntegers("Settings", Saved);
        // Reached only if writeIntegers returns normally, which counts as a failure here, because
        // both places are unwritable.
        ADD_FAILURE() << "no error";
    } catch (const zandrel::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(systemIni().string()), std::string::npos) << message;
        // The error names both paths that failed: System.ini and the config path that could not
        // hold a folder.
        EXPECT_NE(message.find((base() / "no-such").string()), std::string::npos) << message;
    }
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
            // A writable System.ini gets mode 0666; a read-only one gets mode 0644, so the
            // unprivileged user cannot write it.
            fs::permissions(systemIni(), c.fileWritable ? fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec
                                                               & ~fs::perms::others_exec
                                                         : fs::perms::owner_read | fs::perms::owner_write
                                                               | fs::perms::group_read | fs::perms::others_read);
        }
        // 0: System.ini written in place; 1: the user's copy written and
        // System.ini untouched; 2: an error; 3: the folder was writable after all.
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::remove);
        // runUnprivileged runs the lambda as an unprivileged user and returns its code, so
        // permission bits apply even when the suite runs as root.
        const int result = testsupport::runUnprivileged([&] {
            // If the folder is still writable, the case proves nothing, so code 3 is returned and
            // fails the expectation.
            if (::access(install().c_str(), W_OK) == 0)
                return 3;
            setenv("XDG_CONFIG_HOME", config().c_str(), 1);
            setenv("HOME", config().c_str(), 1);
            try {
                PreferencesFile file(installDir());
                file.writeIntegers("Settings", Saved);
                // The copy is read back to tell a working fallback (1) from one that wrote but
                // cannot be read (2).
                if (fs::exists(file.userFile()))
                    return file.readInteger("Settings", "pbgs", 1) == 0 ? 1 : 2;
                return 0;
            } catch (...) {
                return 2;
            }
        });
        // The owner's write bit is restored before any check, so later cases and QTemporaryDir's
        // cleanup can change the folder.
        fs::permissions(install(), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(result, c.inPlace ? 0 : 1);
        if (c.inPlace) {
            // Written in place, the file keeps its CRLF endings, with wbe rewritten where it was
            // and the new keys appended after it.
            EXPECT_EQ(testsupport::readFile(systemIni()), "[Settings]\r\nwbe=1\r\nps=-1\r\npbgs=0\r\n");
        } else if (c.existing) {
            EXPECT_EQ(testsupport::readFile(systemIni()), c.existing);
        } else {
            EXPECT_FALSE(fs::exists(systemIni()));
        }
    }
}
