// The demo installation as the command-line tool makes it: the tool's own
// checks find no problem and the tree shows every level.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell_command.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

using shelltest::quote;
using shelltest::run;
using shelltest::Output;

TEST(Demo, InstallationVerifiesAndShowsTheWholeTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath("demo").toStdString();
    const std::string cli = quote(ZANDREL_CLI_PATH);
    const Output made = run(cli + " demo " + quote(out) + " --no-narration 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;

    const Output verified = run(cli + " --install-dir " + quote(out) + " verify 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.text;
    EXPECT_NE(verified.text.find("no problems"), std::string::npos) << verified.text;

    const Output tree = run(cli + " --install-dir " + quote(out) + " tree 2>&1");
    ASSERT_EQ(tree.status, 0) << tree.text;
    const std::string& t = tree.text;
    for (const char* shown : {"人民币", "美元", "欧元", "日元", "港币", "英镑", "1999年版", "100元",
                              "[人民币 第五套 1999年版 100元]", "[港币 20港元]"})
        EXPECT_NE(t.find(shown), std::string::npos) << shown;
    size_t entries = 0;
    for (size_t at = t.find("(RefNo "); at != std::string::npos; at = t.find("(RefNo ", at + 1))
        ++entries;
    EXPECT_GE(entries, 50u);

    int containers = 0;
    for (const auto& f : fs::directory_iterator(out + "/Data"))
        containers += f.path().extension() == ".dat" ? 1 : 0;
    EXPECT_GE(containers, 3);
}
