// The demo installation as the command-line tool makes it: the tool's own
// checks find no problem and the tree shows every level, in copies of any
// letter case too.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell_command.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

using shelltest::quote;
using shelltest::run;
using shelltest::Output;

// Makes the demo with the tool, then has the tool verify it and print its tree, and checks both
// results as well as the containers on disk.
TEST(Demo, InstallationVerifiesAndShowsTheWholeTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath("demo").toStdString();
    const std::string cli = quote(ZANDREL_CLI_PATH);
    // 2>&1 puts error messages into text, so a failure shows them.
    const Output made = run(cli + " demo " + quote(out) + " --no-narration 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;

    const Output verified = run(cli + " --install-dir " + quote(out) + " verify 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.text;
    EXPECT_NE(verified.text.find("no problems"), std::string::npos) << verified.text;

    const Output tree = run(cli + " --install-dir " + quote(out) + " tree 2>&1");
    ASSERT_EQ(tree.status, 0) << tree.text;
    const std::string& t = tree.text;
    // These are names at several levels of the tree plus two bracketed full titles.
    for (const char* shown : {"人民币", "美元", "欧元", "日元", "港币", "英镑", "1999年版", "100元",
                              "[人民币 第五套 1999年版 100元]", "[港币 20港元]"})
        EXPECT_NE(t.find(shown), std::string::npos) << shown;
    size_t entries = 0;
    // Counts each "(RefNo " by searching on from one past the last hit.
    for (size_t at = t.find("(RefNo "); at != std::string::npos; at = t.find("(RefNo ", at + 1))
        ++entries;
    EXPECT_GE(entries, 50u);

    int containers = 0;
    // Each .dat file under Data/ counts as one container.
    for (const auto& f : fs::directory_iterator(out + "/Data"))
        containers += f.path().extension() == ".dat" ? 1 : 0;
    EXPECT_GE(containers, 3);
}

namespace {

// The demo installation, made once for the tests below.
const std::string& demoInstallation()
{
    // Because these are static, the demo is made once per test program and its folder is removed
    // when the program exits.
    static QTemporaryDir dir;
    static const std::string out = [] {
        const std::string path = dir.filePath("demo").toStdString();
        const Output made = run(quote(ZANDREL_CLI_PATH) + " demo " + quote(path) + " --no-narration 2>&1");
        // This is EXPECT, not ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(made.status, 0) << made.text;
        return path;
    }();
    return out;
}

std::vector<std::string> refNos(const std::string& tree)
{
    std::vector<std::string> found;
    for (size_t at = tree.find("(RefNo "); at != std::string::npos; at = tree.find("(RefNo ", at + 1))
        found.push_back(tree.substr(at + 7, tree.find(')', at) - at - 7));
    return found;
}

} // namespace

// As a disc shows it on Linux: every name in lower case (the default name
// mapping of ISO 9660 mounts), or every name in upper case.
TEST(Demo, CopiesWithEveryNameLoweredOrRaisedGiveTheSameResults)
{
    const std::string cli = quote(ZANDREL_CLI_PATH);
    // Gathers everything a copy must reproduce: the JSON tree and verify reports, plus hashes of
    // the extracted movie for every tenth entry.
    auto results = [&](const std::string& install) {
        const std::string in = cli + " --install-dir " + quote(install);
        std::string all = run(in + " tree --json 2>&1").text + run(in + " verify --json 2>&1").text;
        const std::vector<std::string> entries = refNos(run(in + " tree 2>&1").text);
        EXPECT_GE(entries.size(), 50u);
        for (size_t i = 0; i < entries.size(); i += 10) {
            // sha256sum reduces each movie to one line of hash in the comparison.
            const Output movie = run(in + " extract " + entries[i] + " 2>&1 | sha256sum");
            all += entries[i] + " " + movie.text;
        }
        return all;
    };
    const std::string original = results(demoInstallation());
    EXPECT_NE(original.find("\"problems\":[]"), std::string::npos) << original;

    QTemporaryDir dir;
    // The same checks run for both renamings, each into its own subfolder of one temporary folder.
    for (const auto& [what, rename] : {std::pair{"lowered", &testsupport::lowered}, std::pair{"raised", &testsupport::raised}}) {
        SCOPED_TRACE(what);
        const fs::path copy = fs::path(dir.path().toStdString()) / what;
        testsupport::copyTree(demoInstallation(), copy, rename);
        // Checks that the copy really carries the renamed names before comparing results.
        ASSERT_TRUE(fs::exists(copy / rename("Database") / rename("Configure.mdb")));
        // The whole gathered text must match, hashes included.
        EXPECT_EQ(results(copy.string()), original);
    }
}

TEST(Demo, HasAMusicProgramOnlyWhenOneIsAskedFor)
{
    EXPECT_FALSE(fs::exists(fs::path(demoInstallation()) / "Data" / "Playsound.exe"));

    QTemporaryDir dir;
    const std::string out = dir.filePath("demo").toStdString();
    const std::string program = dir.filePath("music.sh").toStdString();
    // writeFile gives the script no execute permission, so the bit checked below comes from the
    // tool.
    testsupport::writeFile(program, "#!/bin/sh\n");
    const Output made = run(quote(ZANDREL_CLI_PATH) + " demo " + quote(out) + " --no-narration --playsound "
                            + quote(program) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const fs::path shipped = fs::path(out) / "Data" / "Playsound.exe";
    // The tool ships the given program byte for byte under the name Playsound.exe.
    EXPECT_EQ(testsupport::readFile(shipped), "#!/bin/sh\n");
    EXPECT_NE(fs::status(shipped).permissions() & fs::perms::owner_exec, fs::perms::none);
}
