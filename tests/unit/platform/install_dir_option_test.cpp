// The --install-dir option, as zandrel and zandrel-cli both read it.
#include "platform/error.h"
#include "platform/install_dir_option.h"

#include <gtest/gtest.h>

using namespace zandrel;

TEST(InstallDirOption, BothFormsAndOnlyThem)
{
    const struct {
        std::vector<std::string> args; // the option is looked for at index 1
        bool taken;
        std::optional<std::string> dir;
        std::size_t next; // index of the last argument used
        const char* error; // nullptr: none
    } cases[] = {
        {{"p", "--install-dir", "/srv/cat", "tree"}, true, "/srv/cat", 2, nullptr},
        {{"p", "--install-dir=/srv/cat", "tree"}, true, "/srv/cat", 1, nullptr},
        {{"p", "--install-dir", "--help"}, true, "--help", 2, nullptr}, // the next word, whatever it is
        {{"p", "--install-dir=a=b"}, true, "a=b", 1, nullptr},
        {{"p", "--install-dir"}, false, std::nullopt, 1, "--install-dir needs a directory"},
        {{"p", "--install-dir", ""}, false, std::nullopt, 2, "--install-dir needs a directory"},
        {{"p", "--install-dir="}, false, std::nullopt, 1, "--install-dir needs a directory"},
        {{"p", "--install-directory=/x"}, false, std::nullopt, 1, nullptr},
        {{"p", "--install"}, false, std::nullopt, 1, nullptr},
        {{"p", "tree"}, false, std::nullopt, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::size_t i = 1;
        std::optional<std::string> dir;
        try {
            EXPECT_EQ(TakeInstallDirOption(c.args, i, dir), c.taken);
            EXPECT_EQ(c.error, nullptr);
        } catch (const Error& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(i, c.next);
    }
}
