// The user's own folder and the names of the files kept there per
// installation.
#include "platform/error.h"
#include "platform/user_config.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace zandrel;

namespace {

// Sets an environment variable for one scope.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Variable() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

} // namespace

TEST(UserConfig, TheFolderFollowsXdgConfigHomeElseHome)
{
    Variable home("HOME", "/home/ann");
    {
        Variable config("XDG_CONFIG_HOME", "/cfg/ann/");
        EXPECT_EQ(UserConfigDir(), "/cfg/ann/zandrel");
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        SCOPED_TRACE(ignored ? ignored : "(unset)");
        Variable config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(UserConfigDir(), "/home/ann/.config/zandrel");
    }
}

TEST(UserConfig, EachInstallationHasAFileNamedFromItsPath)
{
    Variable config("XDG_CONFIG_HOME", "/cfg");
    const struct {
        const char* installDir;
        const char* file;
    } cases[] = {
        {"/media/cdrom/Zandrel", "/cfg/zandrel/preferences/Zandrel-c4b8eca617942227.ini"},
        // The trailing '/' of ExeDir does not count.
        {"/media/cdrom/Zandrel/", "/cfg/zandrel/preferences/Zandrel-c4b8eca617942227.ini"},
        // Letters of any script stay; blanks and the like do not.
        {"/opt/钞票 目录", "/cfg/zandrel/preferences/钞票_目录-b97adaa560a849eb.ini"},
        {"/", "/cfg/zandrel/preferences/root-8a5edab282632443.ini"},
        // Never a hidden file.
        {"/srv/.hidden", "/cfg/zandrel/preferences/_hidden-872231be429abdcd.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installDir);
        EXPECT_EQ(UserInstallationFile("preferences", c.installDir), c.file);
    }
    // Another letter case is another installation on Linux.
    EXPECT_NE(UserInstallationFile("preferences", "/media/cdrom/zandrel"),
              UserInstallationFile("preferences", "/media/cdrom/Zandrel"));
    // A long name is cut to 48 bytes, never inside a character.
    const std::string longName = UserInstallationFile("playsound", "/x/" + std::string(31, 'a') + "钞票钞票钞票钞票");
    EXPECT_EQ(fs::path(longName).filename().string(), std::string(31, 'a') + "钞票钞票钞-" + fs::path(longName).stem().string().substr(46 + 1) + ".ini");
    EXPECT_EQ(fs::path(longName).stem().string().size(), 46u + 1 + 16);
    EXPECT_EQ(InstallationComment("/media/cdrom/Zandrel/"), "; Zandrel installation /media/cdrom/Zandrel\n");
}

TEST(UserConfig, PrivateFoldersAreMadeForTheUserAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path base = dir.path().toStdString();
    CreatePrivateDirectories((base / "a/b/c").string());
    for (const char* made : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(fs::status(base / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    CreatePrivateDirectories((base / "a/b/c/").string()); // already there
    testsupport::writeFile(base / "file", "");
    EXPECT_THROW(CreatePrivateDirectories((base / "file/sub").string()), Error);
    EXPECT_THROW(CreatePrivateDirectories((base / "file").string()), Error);
}
