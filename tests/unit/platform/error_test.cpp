// Error messages are shown as C strings: a NUL from a name in a file must
// not cut the reason off.
#include "platform/error.h"

#include <gtest/gtest.h>

#include <string>

TEST(Error, MessagesKeepWhatFollowsANul)
{
    using namespace std::string_literals;
    const struct {
        std::string message;
        std::string shown;
    } cases[] = {
        {"Table 'Ent\0ries': 3 rows missing"s, "Table 'Ent\\0ries': 3 rows missing"},
        {"\0"s, "\\0"},
        {"end\0\0"s, "end\\0\\0"},
        {"no NUL at all", "no NUL at all"},
    };
    for (const auto& c : cases) {
        const zandrel::Error error(c.message);
        EXPECT_EQ(std::string(error.what()), c.shown);
    }
}
