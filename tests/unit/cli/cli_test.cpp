/*
 * Tests the command-line layer: JSON output, option parsing and the exit status of the main entry
 * point. JsonWriter is driven by begin/end, key and value calls in nesting order and adds commas
 * and colons itself, while writeJsonString escapes text and replaces invalid UTF-8. takeOption and
 * takeFlag remove what they consume from the argument vector, and rejectUnknownOptions checks what
 * is left. A command registered only for tests lets runMain's statuses be checked: 0 on success, 1
 * on zandrel::Error, 2 on usage errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "cli/cli.h"
#include "cli/cli_main.h"
#include "cli/json_writer.h"
#include "platform/error.h"

namespace {

TEST(JsonWriter, NestsContainersWithSeparators)
{
    std::ostringstream out;
    cli::JsonWriter w(out);
    w.beginObject();
    w.key("tables");
    w.beginArray();
    w.beginObject();
    w.key("name");
    w.value("T");
    w.key("rows");
    w.beginArray();
    w.beginArray();
    w.value(1);
    w.null();
    w.value(true);
    w.value(2.5);
    w.endArray();
    w.beginArray();
    w.endArray();
    w.endArray();
    w.endObject();
    w.endArray();
    w.endObject();
    EXPECT_EQ(out.str(), R"({"tables":[{"name":"T","rows":[[1,null,true,2.5],[]]}]})");
}

// Each byte of a bad sequence becomes one replacement character: the cut two-byte prefix gives
// two, the encoded surrogate three, and the overlong pair two. Valid four-byte sequences pass
// through unchanged.
TEST(JsonWriter, EscapesStringsAndRepairsBadUtf8)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\ttab", R"("line\nbreak\ttab")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01", R"("\u0001")"},
        {"所有币种", "\"所有币种\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},          // outside the BMP
        {"bad\xFFz", "\"bad\xEF\xBF\xBDz\""},                  // stray byte
        {"\xE6\x89", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // cut sequence
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        cli::writeJsonString(out, c.in);
        EXPECT_EQ(out.str(), c.out) << c.in;
    }
}

TEST(JsonWriter, NumbersReadBackExactly)
{
    std::ostringstream out;
    cli::JsonWriter w(out);
    w.beginArray();
    // Doubles must print as 0.1 and 444.555, the text they were written from, and NaN, which has
    // no JSON form, prints as null.
    w.value(0.1);
    w.value(444.555);
    w.value(std::int64_t{-2147483648LL});
    w.value(std::numeric_limits<double>::quiet_NaN());
    w.endArray();
    EXPECT_EQ(out.str(), "[0.1,444.555,-2147483648,null]");
}

TEST(CliOptions, TakesOptionsAndFlags)
{
    // takeOption accepts both "--password value" and "--table=value". "p w" keeps its space
    // because the arguments are already split.
    std::vector<std::string> args{"FILE", "--password", "p w", "--json", "--table=T1"};
    EXPECT_EQ(cli::takeOption(args, "--password"), "p w");
    EXPECT_EQ(cli::takeOption(args, "--table"), "T1");
    EXPECT_EQ(cli::takeOption(args, "--missing"), std::nullopt);
    EXPECT_TRUE(cli::takeFlag(args, "--json"));
    // The second takeFlag returns false because the first already removed the flag.
    EXPECT_FALSE(cli::takeFlag(args, "--json"));
    EXPECT_EQ(args, std::vector<std::string>{"FILE"});
    EXPECT_NO_THROW(cli::rejectUnknownOptions(args));

    // An option given as the last argument, with no value after it, is a usage error.
    std::vector<std::string> dangling{"--password"};
    EXPECT_THROW(cli::takeOption(dangling, "--password"), cli::UsageError);
    std::vector<std::string> unknown{"x", "--bogus"};
    EXPECT_THROW(cli::rejectUnknownOptions(unknown), cli::UsageError);
}

int runArgs(std::vector<std::string> args)
{
    // argv[0] gets a program name, and each char* points into a string of args, which outlives the
    // runMain call.
    args.insert(args.begin(), "zandrel-cli");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    return cli::runMain(static_cast<int>(argv.size()), argv.data());
}

// Registers a command named test-echo. It returns 7 when --install-dir is "/x", so the tests can
// see the global option reach the command, and it throws on request to produce statuses 1 and 2.
ZANDREL_CLI_COMMAND(cli::Command{"test-echo", "test-echo [--fail|--usage]", "for tests",
                                 [](const cli::Invocation& inv) -> int {
                                     auto args = inv.args;
                                     if (cli::takeFlag(args, "--fail"))
                                         throw zandrel::Error("it failed");
                                     if (cli::takeFlag(args, "--usage"))
                                         throw cli::UsageError("bad use");
                                     return inv.installDir == std::string("/x") ? 7 : 0;
                                 }});

TEST(CliMain, ExitStatusesFollowTheOutcome)
{
    EXPECT_EQ(runArgs({"test-echo"}), 0);
    EXPECT_EQ(runArgs({"--install-dir", "/x", "test-echo"}), 7);
    EXPECT_EQ(runArgs({"--install-dir=/x", "test-echo"}), 7);
    EXPECT_EQ(runArgs({"test-echo", "--fail"}), 1);
    EXPECT_EQ(runArgs({"test-echo", "--usage"}), 2);
    EXPECT_EQ(runArgs({"no-such-command"}), 2);
    // Both no command at all and --install-dir with no value give status 2.
    EXPECT_EQ(runArgs({}), 2);
    EXPECT_EQ(runArgs({"--install-dir"}), 2);
    // An empty directory would mean the current one without saying so.
    EXPECT_EQ(runArgs({"--install-dir=", "test-echo"}), 2);
    EXPECT_EQ(runArgs({"--install-dir", "", "test-echo"}), 2);
    // --help and --version succeed without naming a command.
    EXPECT_EQ(runArgs({"--help"}), 0);
    EXPECT_EQ(runArgs({"--version"}), 0);
}

} // namespace
