// Profile files: Windows reading rules, byte-preserving writes, atomic
// replacement, and text from Chinese Windows.
#include "platform/error.h"
#include "platform/ini_file.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <csignal>
#include <climits>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

struct TempDir {
    TempDir()
    {
        EXPECT_TRUE(dir.isValid());
        // Readable by the unprivileged child of runUnprivileged.
        fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    }
    fs::path path() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(IniFileRead, FollowsWindowsProfileRules)
{
    const std::string longValue(5000, 'x');
    const struct {
        const char* what;
        std::string content;
        const char* section;
        const char* key;
        size_t bufferSize;
        std::string expected; // "<default>" when the default comes back
    } cases[] = {
        {"plain", "[DuVize]\r\nmypi=abc\r\n", "DuVize", "mypi", 2048, "abc"},
        {"names ignore case", "[duvize]\nMYPI=abc\n", "DuVize", "mypi", 2048, "abc"},
        {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", 2048, "1"},
        {"first in file order across repeated sections", "[S]\na=1\n[T]\nk=9\n[s]\nk=2\n[S]\nk=3\n", "S", "k", 2048, "2"},
        {"comment line", "[S]\n;k=1\n  ; k=3\nk=2\n", "S", "k", 2048, "2"},
        {"only a comment", "[S]\n;k=1\n", "S", "k", 2048, "<default>"},
        {"trimmed", "[S]\n  k \t=   two  words \t \n", "S", "k", 2048, "two  words"},
        {"double quotes removed", "[S]\nk=\"  quoted  \"\n", "S", "k", 2048, "  quoted  "},
        {"single quotes removed", "[S]\nk='x'\n", "S", "k", 2048, "x"},
        {"unmatched quotes kept", "[S]\nk=\"x'\n", "S", "k", 2048, "\"x'"},
        {"one pair only", "[S]\nk=\"\"x\"\"\n", "S", "k", 2048, "\"x\""},
        {"a lone quote", "[S]\nk=\"\n", "S", "k", 2048, "\""},
        {"semicolon inside a value", "[S]\nk=a;b\n", "S", "k", 2048, "a;b"},
        {"equals inside a value", "[S]\nk=a=b\n", "S", "k", 2048, "a=b"},
        {"empty value", "[S]\nk=\n", "S", "k", 2048, ""},
        {"blanks in a key", "[S]\nmy key = 1\n", "S", "my key", 2048, "1"},
        {"blanks in a header", "[ S ] ; note\nk=1\n", "S", "k", 2048, "1"},
        {"missing section", "[T]\nk=1\n", "S", "k", 2048, "<default>"},
        {"missing key", "[S]\nj=1\n", "S", "k", 2048, "<default>"},
        {"line without equals", "[S]\nk\n", "S", "k", 2048, "<default>"},
        {"key outside any section", "k=1\n[S]\nj=2\n", "S", "k", 2048, "<default>"},
        {"byte-order mark", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", 2048, "1"},
        {"CR line endings", "[S]\rj=0\rk=1\r", "S", "k", 2048, "1"},
        {"mixed line endings", "[S]\r\nj=0\nk=1\r", "S", "k", 2048, "1"},
        {"no line ending at the end", "[S]\nk=1", "S", "k", 2048, "1"},
        {"unclosed header names nothing", "[S]\nk=1\n[T\nj=2\n", "T", "j", 2048, "<default>"},
        {"unclosed header ends nothing", "[S]\nk=1\n[T\nj=2\n", "S", "j", 2048, "2"},
        {"long line cut to the buffer", "[S]\nk=" + longValue + "\n", "S", "k", 2048, longValue.substr(0, 2047)},
        {"small buffer", "[S]\nk=abcdef\n", "S", "k", 4, "abc"},
        {"buffer of one", "[S]\nk=abcdef\n", "S", "k", 1, ""},
        {"UTF-8 value", "[S]\nk=中文\n", "S", "k", 2048, "中文"},
        {"UTF-8 never cut inside a character", "[S]\nk=中文\n", "S", "k", 6, "中"},
        {"GBK value", "[S]\nk=\xD6\xD0\xCE\xC4\n", "S", "k", 2048, "中文"},
        {"GBK never cut inside a character", "[S]\nk=\xD6\xD0\xCE\xC4\n", "S", "k", 4, "中"},
        {"GBK section and key", "[\xD6\xD0]\n\xCE\xC4=1\n", "中", "文", 2048, "1"},
        {"UTF-16 file", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0" "1\0", 16), "S", "k", 2048, "1"},
    };
    TempDir dir;
    const std::string path = (dir.path() / "Test.ini").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(path, c.content);
        const std::string got = IniFile(path).readString(c.section, c.key, "<default>", c.bufferSize);
        EXPECT_EQ(got, c.bufferSize == 1 ? "" : c.expected);
    }
}

TEST(IniFileRead, MissingFileOrUnreadablePathGivesTheDefault)
{
    TempDir dir;
    EXPECT_EQ(IniFile((dir.path() / "none.ini").string()).readString("S", "k", "def"), "def");
    EXPECT_EQ(IniFile(dir.path().string()).readString("S", "k", "def"), "def"); // a directory
    EXPECT_EQ(IniFile((dir.path() / "none.ini").string()).readString("S", "k", "abcdef", 3), "ab");
    EXPECT_EQ(IniFile((dir.path() / "none.ini").string()).readInteger("S", "k", 7), 7);
}

TEST(IniFileRead, BinaryGarbageNeverBreaksReading)
{
    std::string garbage;
    unsigned x = 12345;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 23);
    }
    garbage += "\n[S]\nk=found\n";
    EXPECT_EQ(IniFile::findValue(garbage, "S", "k").value_or("-"), "found");
    EXPECT_FALSE(IniFile::findValue(garbage, "none", "k").has_value());
}

TEST(IniFileRead, IntegersAreDecimalOrHexadecimal)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"1", 1}, {"+7", 7}, {"-12", -12}, {"007", 7}, {"0", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"0x1F", 31}, {"0X1f", 31}, {"0x0", 0}, {"0x7FFFFFFF", INT_MAX}, {"0xFFFFFFFF", -1},
        // everything else gives the default (99)
        {"", 99}, {"-", 99}, {"+", 99}, {"0x", 99}, {"0X", 99}, {"0xZ", 99}, {"0x1G", 99},
        {"0x100000000", 99}, {"2147483648", 99}, {"-2147483649", 99}, {"99999999999999999999", 99},
        {"abc", 99}, {"1a", 99}, {"1.5", 99}, {"$10", 99}, {"-0x10", 99}, {"1 2", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::parseProfileInteger(c.text, 99), c.expected);
    }

    TempDir dir;
    const std::string path = (dir.path() / "System.ini").string();
    testsupport::writeFile(path, "[Settings]\r\npbgs = 0x10 \r\nwbe=\"0\"\r\nps=yes\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("settings", "PBGS", 1), 16);
    EXPECT_EQ(ini.readInteger("Settings", "wbe", 1), 0);
    EXPECT_EQ(ini.readInteger("Settings", "ps", 1), 1);
    EXPECT_EQ(ini.readInteger("Settings", "none", 1), 1);
}

TEST(IniFileWrite, ChangesOnlyTheLineConcerned)
{
    const struct {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"replace in place, every other byte kept",
            "; made on Windows\r\n[Settings]\r\nps=0\r\npbgs = 1  \r\nwbe=1\n[Other]\r\nx=\xD6\xD0\xCE\xC4\r\n\r\n",
            "Settings", "pbgs", "0",
            "; made on Windows\r\n[Settings]\r\nps=0\r\npbgs = 0  \r\nwbe=1\n[Other]\r\nx=\xD6\xD0\xCE\xC4\r\n\r\n"},
        {"replace keeps the file's own spelling", "[settings]\nPS=1\n", "Settings", "ps", "-1", "[settings]\nPS=-1\n"},
        {"replace a quoted value", "[S]\nk=\"old\" \n", "S", "k", "new", "[S]\nk=new \n"},
        {"replace an empty value", "[S]\nk =  \nj=1\n", "S", "k", "v", "[S]\nk =v\nj=1\n"},
        {"replace only the first", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
        {"first in file order across repeated sections", "[S]\na=1\n[S]\nk=2\n", "S", "k", "9", "[S]\na=1\n[S]\nk=9\n"},
        {"append at the end of the section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
            "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"append after a trailing comment of the section", "[A]\nx=1\n; end of A\n[B]\n", "a", "z", "3",
            "[A]\nx=1\n; end of A\nz=3\n[B]\n"},
        {"append to the first of repeated sections", "[S]\na=1\n[S]\nb=2\n", "S", "new", "1",
            "[S]\na=1\nnew=1\n[S]\nb=2\n"},
        {"append when the last line has no line ending", "[A]\nx=1", "A", "z", "3", "[A]\nx=1\nz=3\n"},
        {"append to a bare header", "[A]", "A", "z", "3", "[A]\r\nz=3\r\n"},
        {"commented key is not the key", "[S]\n;k=1\n", "S", "k", "2", "[S]\n;k=1\nk=2\n"},
        {"key outside any section is not the key", "k=1\n[S]\nj=2\n", "S", "k", "5", "k=1\n[S]\nj=2\nk=5\n"},
        {"new section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"new section after a last line without ending", "[A]\r\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"new section after an unclosed header", "[S]\nk=1\n[T\n", "T", "j", "1", "[S]\nk=1\n[T\n[T]\nj=1\n"},
        {"CR line endings", "[S]\rk=1\r", "S", "j", "2", "[S]\rk=1\rj=2\r"},
        {"empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"blanks at the ends are quoted", "[S]\n", "S", "k", " a ", "[S]\nk=\" a \"\n"},
        {"surrounding quotes are quoted", "[S]\n", "S", "k", "\"q\"", "[S]\nk=\"\"q\"\"\n"},
        {"UTF-8 value", "[S]\n", "S", "k", "中文", "[S]\nk=中文\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string after = IniFile::withValue(c.before, c.section, c.key, c.value);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(IniFile::findValue(after, c.section, c.key).value_or("<missing>"), c.value);
    }
}

TEST(IniFileWrite, RefusesWhatCannotBeAProfileLine)
{
    TempDir dir;
    const std::string path = (dir.path() / "System.ini").string();
    testsupport::writeFile(path, "[S]\nk=1\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "a=b", "1"}, {"S", "", "1"}, {"S", " k", "1"}, {"S", ";k", "1"}, {"S", "[k", "1"},
        {"a]b", "k", "1"}, {"", "k", "1"}, {"S", "k", "x\ny"}, {"S", "k", "x\ry"}, {"S\n", "k", "1"},
        {"S", "k", "\xD6\xD0"}, // GBK bytes would read back as other text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        try {
            IniFile(path).writeString(c.section, c.key, c.value);
            ADD_FAILURE() << "written";
        } catch (const zandrel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(testsupport::readFile(path), "[S]\nk=1\n");
}

TEST(IniFileWrite, CreatesTheFileAndReadsBack)
{
    TempDir dir;
    const std::string path = (dir.path() / "System.ini").string();
    IniFile ini(path);
    ini.writeInteger("Settings", "ps", -1);
    ini.writeInteger("Settings", "pbgs", 1);
    ini.writeString("Settings", "name", "钞票");
    EXPECT_EQ(testsupport::readFile(path), "[Settings]\r\nps=-1\r\npbgs=1\r\nname=钞票\r\n");
    EXPECT_EQ(ini.readInteger("Settings", "ps", 0), -1);
    EXPECT_EQ(ini.readString("settings", "NAME", ""), "钞票");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"System.ini"}); // no temporary left
}

TEST(IniFileWrite, KeepsPermissions)
{
    TempDir dir;
    const fs::path path = dir.path() / "System.ini";
    testsupport::writeFile(path, "[S]\nk=1\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    IniFile(path.string()).writeString("S", "k", "2");

    EXPECT_EQ(testsupport::readFile(path), "[S]\nk=2\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Nothing is written through a link, into a pipe or device, or over a
// file whose write bits are off, even by root; nor is such a file read.
TEST(IniFileWrite, NeverThroughALinkNorOverAReadOnlyFile)
{
    TempDir dir;
    const fs::path path = dir.path() / "System.ini";
    const fs::path real = dir.path() / "real.ini";
    const struct {
        const char* what;
        std::function<void()> plant;
        int reads; // k, or 7 when the file is not read
        const char* why;
    } cases[] = {
        {"a link to a file", [&] { fs::create_symlink("real.ini", path); }, 1, "symbolic link"},
        {"a link to nowhere", [&] { fs::create_symlink("nowhere.ini", path); }, 7, "symbolic link"},
        {"a read-only file",
            [&] {
                testsupport::writeFile(path, "[S]\nk=1\n");
                fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
            },
            1, "read-only"},
        {"a pipe", [&] { ::mkfifo(path.c_str(), 0600); }, 7, "not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, 7, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        fs::remove(dir.path() / "nowhere.ini");
        testsupport::writeFile(real, "[S]\nk=1\n");
        c.plant();
        const auto type = fs::symlink_status(path).type();
        // 0: refused naming the file and why; 1: written; 2: another
        // message; 3: read as it should not be, or not as it should.
        const int result = testsupport::runBounded([&] {
            try {
                IniFile ini(path.string());
                if (ini.readInteger("S", "k", 7) != c.reads)
                    return 3;
                ini.writeString("S", "k", "2");
            } catch (const zandrel::Error& e) {
                return std::string(e.what()).find(path.string()) != std::string::npos
                        && std::string(e.what()).find(c.why) != std::string::npos
                    ? 0
                    : 2;
            }
            return 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        EXPECT_EQ(testsupport::readFile(real), "[S]\nk=1\n");
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere.ini"));
    }
}

TEST(IniFileWrite, ReadOnlyDirectoryLeavesTheOldFileIntact)
{
    TempDir dir;
    const fs::path sub = dir.path() / "ro";
    fs::create_directory(sub);
    const std::string path = (sub / "System.ini").string();
    testsupport::writeFile(path, "[Settings]\r\nps=0\r\n");
    fs::permissions(sub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::all);
    fs::permissions(sub, fs::perms::owner_write, fs::perm_options::remove);

    // 0: refused with a message naming the file; 1: written; 2: wrong message.
    const int result = testsupport::runUnprivileged([&] {
        try {
            IniFile(path).writeString("Settings", "ps", "1");
        } catch (const zandrel::Error& e) {
            return std::string(e.what()).find(path) != std::string::npos
                    && std::string(e.what()).find("Permission denied") != std::string::npos
                ? 0
                : 2;
        }
        return 1;
    });
    fs::permissions(sub, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::readFile(path), "[Settings]\r\nps=0\r\n");
    EXPECT_EQ(entries(sub), std::vector<std::string>{"System.ini"});
}

TEST(IniFileWrite, FailureWhileWritingLeavesTheOldFileIntact)
{
    // A file size limit makes the write itself fail part-way, as a full disk
    // would, whatever the user's privileges.
    TempDir dir;
    const std::string path = (dir.path() / "System.ini").string();
    const std::string old = "[Settings]\r\nps=0\r\n";
    testsupport::writeFile(path, old);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 24;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        IniFile(path).writeString("Settings", "a much longer key than the limit allows", "1");
    } catch (const zandrel::Error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(testsupport::readFile(path), old);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"System.ini"});
}

TEST(IniFileWrite, AFileThatCannotBeReadIsNotReplaced)
{
    TempDir dir;
    const fs::path path = dir.path() / "System.ini";
    fs::create_directory(path);
    EXPECT_THROW(IniFile(path.string()).writeString("S", "k", "1"), zandrel::Error);
    EXPECT_TRUE(fs::is_directory(path));

    const fs::path utf16 = dir.path() / "Wide.ini";
    const std::string wide("\xFF\xFE[\0S\0]\0\n\0", 10);
    testsupport::writeFile(utf16, wide);
    EXPECT_THROW(IniFile(utf16.string()).writeString("S", "k", "1"), zandrel::Error);
    EXPECT_EQ(testsupport::readFile(utf16), wide);
}
