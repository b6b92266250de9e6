// zandrel-cli extract, export and verify on an installation whose
// containers are packed by the container writer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "catalogue_fixture.h"
#include "jet_damage.h"
#include "media/container_writer.h"
#include "shell_command.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using datatest::Catalogue;
using datatest::Installation;
using testsupport::readFile;

namespace {

using shelltest::CliRun;

// An uncompressed or zlib-compressed movie of the given body, header included.
std::string movie(const std::string& body, bool compressed = false)
{
    // The header is a three-letter signature, the version byte 8, then the total length (8 header
    // bytes plus the body) as 32-bit little-endian. For example, "tiny" gives 12, stored as 0C 00
    // 00 00. A compressed movie still stores this uncompressed length.
    const std::uint32_t length = 8 + std::uint32_t(body.size());
    std::string header = compressed ? "CWS" : "FWS";
    header += '\x08';
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    if (!compressed)
        return header + body;
    const QByteArray z = qCompress(QByteArray::fromStdString(body));
    return header + z.mid(4).toStdString(); // qCompress puts a length before the zlib stream
}

// The fixture packs four pieces into one container and records where each landed. It then builds
// two catalogues. good holds three working media rows and four entries, entry 4 reusing RefNo
// 1001. catalogue adds faulty entries 5 to 8, giving six media rows and seven entries. The faults
// are: 1005 ends one byte past its piece, 1006 names a file that does not exist, 1007 points at
// bytes that are no movie, and 1008 has no media row.
class MediaCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using I = std::int64_t;
        using S = std::string;
        big = movie(std::string(50000, 'x') + "end");
        small = movie("tiny");
        packed = movie(std::string(30000, 'z'), true);
        std::filesystem::create_directories(dataDir());
        zandrel::media::ContainerWriter writer(dataDir());
        const auto a = writer.add(big);
        const auto b = writer.add(small);
        const auto c = writer.add(packed);
        const auto d = writer.add("not a movie at all");
        writer.finish();
        catalogue.path(1, I(5)).classData(1, 5, S("人民币"));
        catalogue.entry(1, S("big"), Null(), S("1001")).file(1, 1);
        catalogue.entry(2, S("small"), Null(), S("-5")).file(2, 1);
        catalogue.entry(3, S("packed"), Null(), S("1003")).file(3, 1);
        // Letter case and separators as a Windows catalogue writes them.
        catalogue.media(I(1001), S("media001.DAT"), a.BeginP, a.EndP);
        catalogue.media(I(-5), S(".\\Media001.dat"), b.BeginP, b.EndP);
        catalogue.media(I(1003), S("Media001.dat"), c.BeginP, c.EndP);
        good = catalogue;
        good.entry(4, S("again"), Null(), S("1001")).file(4, 1);
        catalogue.entry(5, S("beyond"), Null(), S("1005")).file(5, 1);
        catalogue.entry(6, S("missing"), Null(), S("1006")).file(6, 1);
        catalogue.entry(7, S("junk"), Null(), S("1007")).file(7, 1);
        catalogue.entry(8, S("unlisted"), Null(), S("1008")).file(8, 1);
        catalogue.media(I(1005), S("Media001.dat"), d.BeginP, d.EndP + 1);
        catalogue.media(I(1006), S("Gone.dat"), 0, 10);
        catalogue.media(I(1007), S("Media001.dat"), d.BeginP, d.EndP);
    }

    static jet::Cell Null() { return std::monostate{}; }
    std::filesystem::path dataDir() const { return std::filesystem::path(installation.dir()) / "Data"; }
    std::filesystem::path scratch() const { return std::filesystem::path(installation.dir()) / "out"; }

    // Puts "--install-dir <dir>" ahead of the caller's arguments, so each run targets this
    // fixture's installation.
    CliRun cli(QStringList arguments, const shelltest::CliOptions& options = {}) const
    {
        arguments.prepend(QString::fromStdString(installation.dir()));
        arguments.prepend("--install-dir");
        return shelltest::runCli(arguments, options);
    }

    Installation installation;
    Catalogue catalogue, good;
    std::string big, small, packed;
};

TEST_F(MediaCliTest, ExtractGivesBackThePackedMovie)
{
    installation.write(catalogue);
    const std::string file = (std::filesystem::path(installation.dir()) / "big.swf").string();
    // With -o the movie goes to the named file. Without -o, or with "-o -", it goes to standard
    // output. The compressed movie comes back exactly as stored, not inflated.
    CliRun run = cli({"extract", "1001", "-o", QString::fromStdString(file)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(file), big);

    run = cli({"extract", "-5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, small);

    run = cli({"extract", "1003", "-o", "-"});
    EXPECT_EQ(run.out, packed);
}

TEST_F(MediaCliTest, ExtractSaysWhyItFailed)
{
    installation.write(catalogue);
    const struct {
        QString refNo;
        int status;
        std::string message;
    } cases[] = {
        {"4242", 1, "no media location"},
        {"1005", 1, "lies beyond the end of container"},
        {"1006", 1, "is missing"},
        {"12x", 2, "not a valid integer value"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli({"extract", c.refNo, "-o", QString::fromStdString((scratch() / "x.swf").string())});
        EXPECT_EQ(run.status, c.status) << c.refNo.toStdString();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(scratch() / "x.swf"));
    }
}

TEST_F(MediaCliTest, ExportWritesEveryMovieAndListsFailures)
{
    installation.write(catalogue);
    const CliRun run = cli({"export", QString::fromStdString(scratch().string())});
    // Export keeps going past failures. It writes four files (1001, -5, 1003, 1007), names each
    // failure by RefNo and exits with 1. With the good catalogue every movie exports and the
    // status is 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(scratch() / "1001.swf"), big);
    EXPECT_EQ(readFile(scratch() / "-5.swf"), small);
    EXPECT_EQ(readFile(scratch() / "1003.swf"), packed);
    // A head that is no movie is still exported: export copies, verify judges.
    EXPECT_TRUE(std::filesystem::exists(scratch() / "1007.swf"));
    for (const char* refNo : {"1005", "1006", "1008"}) {
        EXPECT_NE(run.err.find(std::string("RefNo ") + refNo), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(scratch() / (std::string(refNo) + ".swf")));
    }
    EXPECT_NE(run.out.find("Exported 4 of 7 movies"), std::string::npos) << run.out;

    installation.write(good);
    EXPECT_EQ(cli({"export", QString::fromStdString(scratch().string())}).status, 0);
}

TEST_F(MediaCliTest, VerifyFindsEachKindOfProblem)
{
    installation.write(catalogue);
    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    // "checked" counts media rows plus entries, 6 + 7 = 13. The four problems are keyed by refno,
    // and entry 8's problem comes from having no media row at all.
    EXPECT_EQ(doc.value("checked").toInt(), 6 + 7); // media rows and entries
    std::map<int, std::pair<QString, QString>> found; // refno -> serial, problem
    for (const QJsonValue& p : doc.value("problems").toArray()) {
        const QJsonObject o = p.toObject();
        found[o.value("refno").toInt()] = {o.value("serial").toString(), o.value("problem").toString()};
    }
    ASSERT_EQ(found.size(), 4u) << run.out;
    EXPECT_EQ(found[1005].first, "Media001.dat");
    EXPECT_TRUE(found[1005].second.contains("lies beyond the end")) << found[1005].second.toStdString();
    EXPECT_EQ(found[1006].first, "Gone.dat");
    EXPECT_TRUE(found[1006].second.contains("is missing"));
    EXPECT_TRUE(found[1007].second.contains("not a Flash movie")) << found[1007].second.toStdString();
    EXPECT_TRUE(found[1008].second.contains("no media location"));

    const CliRun text = cli({"verify"});
    EXPECT_EQ(text.status, 1);
    // Text mode prints each problem as "RefNo N, container \"name\": " followed by the reason.
    EXPECT_NE(text.out.find("RefNo 1006, container \"Gone.dat\": "), std::string::npos) << text.out;
}

TEST_F(MediaCliTest, VerifyChecksTheStoredLength)
{
    using I = std::int64_t;
    // The length field is replaced with 0x60 (96) although small is 12 bytes (8 header bytes plus
    // "tiny").
    const std::string wrongPlain = small.substr(0, 4) + std::string("\x60\0\0\0", 4) + small.substr(8);
    std::string wrongPacked = packed;
    // Adding one to the lowest length byte makes the stored length disagree with what the zlib
    // stream inflates to.
    wrongPacked[4] = static_cast<char>(wrongPacked[4] + 1);
    zandrel::media::ContainerWriterOptions options;
    // A second container with the name prefix "More" keeps these faulty pieces apart from the
    // fixture's Media001.dat.
    options.namePrefix = "More";
    zandrel::media::ContainerWriter writer(dataDir(), options);
    const auto a = writer.add(wrongPlain);
    const auto b = writer.add(wrongPacked);
    const auto c = writer.add(packed.substr(0, packed.size() - 6)); // stream cut short
    writer.finish();
    good.media(I(2001), std::string(a.SerialNo), a.BeginP, a.EndP)
        .media(I(2002), std::string(b.SerialNo), b.BeginP, b.EndP)
        .media(I(2003), std::string(c.SerialNo), c.BeginP, c.EndP);
    installation.write(good);

    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1);
    const QJsonArray problems = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object().value("problems").toArray();
    // Exactly three problems are expected, listed here in refno order 2001, 2002, 2003.
    ASSERT_EQ(problems.size(), 3) << run.out;
    EXPECT_EQ(problems[0].toObject().value("refno").toInt(), 2001);
    EXPECT_TRUE(problems[0].toObject().value("problem").toString().contains("header gives 96 bytes")) << run.out;
    EXPECT_EQ(problems[1].toObject().value("refno").toInt(), 2002);
    EXPECT_TRUE(problems[1].toObject().value("problem").toString().contains("inflates to")) << run.out;
    EXPECT_EQ(problems[2].toObject().value("refno").toInt(), 2003);
    EXPECT_TRUE(problems[2].toObject().value("problem").toString().contains("cut short")) << run.out;
}

TEST_F(MediaCliTest, VerifyPassesAGoodInstallation)
{
    installation.write(good);
    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The good catalogue has 3 media rows and 4 entries, hence 7, and the output is compact JSON
    // ending in one newline.
    EXPECT_EQ(run.out, "{\"checked\":7,\"problems\":[]}\n");
}

// The catalogue's own tables are checked too: one whose rows do not add up
// to the count its definition keeps fails verify, even when only the count
// is stale.
TEST_F(MediaCliTest, VerifyFailsOnATableWhoseRowsDoNotAddUp)
{
    installation.write(good);
    std::string image = readFile(installation.databaseFile());
    // definitionPages is indexed at 7 for EntityEnData. Raising its stored count by one makes it
    // claim 4 rows while 3 exist.
    jettest::shiftStoredRowCount(image, jettest::definitionPages(image).at(7), +1); // EntityEnData, 3 rows
    testsupport::writeFile(installation.databaseFile(), image);
    const std::string problem = "table 'EntityEnData' holds 3 rows, but its definition counts 4";

    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1);
    // The media problems stay empty, and a separate "catalogue" array reports the table. Standard
    // error also warns that the database file may be damaged, and the status is 1.
    EXPECT_EQ(run.out, R"({"checked":7,"problems":[],"catalogue":[{"table":"EntityEnData","problem":")" + problem +
                           "\"}]}\n");
    EXPECT_EQ(run.err, "zandrel-cli: '" + installation.databaseFile().string() + "' may be damaged: " + problem + ".\n");

    const CliRun text = cli({"verify"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "Catalogue: " + problem + "\nChecked 3 media locations and 4 entries: 1 problem.\n");
}

// Where extract may write: a new file (with the user's umask, whatever the
// container's mode), into a device the user names, never over a container
// of the catalogue by any of its names, never through a link or over a
// read-only file, folder or block device.
TEST_F(MediaCliTest, ExtractWritesOverNoContainerAndIntoDevicesItIsGiven)
{
    namespace fs = std::filesystem;
    installation.write(catalogue);
    const fs::path container = dataDir() / "Media001.dat";
    // The container is made mode 0604 so that a copy of its mode would differ from the expected
    // 0640.
    fs::permissions(container, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::string stored = readFile(container);
    const fs::path target = scratch() / "target.swf";
    const struct {
        const char* what;
        std::function<fs::path()> plant; // the name given to -o
        bool written;                    // the movie is there (or went into the device)
        const char* message;             // part of the error when not
        fs::file_type type;              // what the name is afterwards
    } cases[] = {
        {"a new file", [&] { return scratch() / "new.swf"; }, true, nullptr, fs::file_type::regular},
        {"an old file", [&] { testsupport::writeFile(scratch() / "old.swf", "old"); return scratch() / "old.swf"; },
            true, nullptr, fs::file_type::regular},
        {"the container itself", [&] { return container; }, false, "it is a container of the catalogue",
            fs::file_type::regular},
        {"a link to the container",
            [&] { fs::create_symlink(container, scratch() / "link.swf"); return scratch() / "link.swf"; }, false,
            "it is a container of the catalogue", fs::file_type::symlink},
        {"a hard link to the container",
            [&] { fs::create_hard_link(container, scratch() / "hard.swf"); return scratch() / "hard.swf"; }, false,
            "it is a container of the catalogue", fs::file_type::regular},
        {"a link to a file", [&] { fs::create_symlink(target, scratch() / "to.swf"); return scratch() / "to.swf"; },
            false, "it is a symbolic link", fs::file_type::symlink},
        {"a read-only file",
            [&] {
                testsupport::writeFile(scratch() / "ro.swf", "old");
                fs::permissions(scratch() / "ro.swf", fs::perms::owner_read | fs::perms::others_read);
                return scratch() / "ro.swf";
            },
            false, "it is read-only", fs::file_type::regular},
        {"a folder", [&] { fs::create_directory(scratch() / "dir"); return scratch() / "dir"; }, false,
            "it is a folder", fs::file_type::directory},
        {"a link to /dev/null",
            [&] { fs::create_symlink("/dev/null", scratch() / "null"); return scratch() / "null"; }, true, nullptr,
            fs::file_type::symlink},
    };
    // With umask 027, read-write for all becomes 0640, which is what a newly written output must
    // have. The old mask is restored after the loop.
    const mode_t savedMask = ::umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty scratch directory and a fresh target file. Afterwards the
        // container and target must be unchanged, which shows the to.swf link was not followed,
        // and no ".part-" temporary name may remain.
        fs::remove_all(scratch());
        fs::create_directories(scratch());
        testsupport::writeFile(target, "keep me");
        const fs::path output = c.plant();
        const CliRun run = cli({"extract", "1001", "-o", QString::fromStdString(output.string())});
        EXPECT_EQ(run.status, c.written ? 0 : 1) << run.err;
        if (c.message) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(output.string()), std::string::npos) << run.err;
        }
        EXPECT_EQ(fs::symlink_status(output).type(), c.type);
        // Only regular-file outputs are read back. The /dev/null link stays a symlink, and what
        // went into the device is not checked.
        if (c.written && c.type == fs::file_type::regular) {
            EXPECT_EQ(readFile(output), big);
            EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read | fs::perms::owner_write
                          | fs::perms::group_read);
        }
        EXPECT_EQ(readFile(container), stored);
        EXPECT_EQ(readFile(target), "keep me");
        EXPECT_EQ(std::count_if(fs::directory_iterator(scratch()), fs::directory_iterator(),
                      [](const fs::directory_entry& e) { return e.path().string().find(".part-") != std::string::npos; }),
            0);
    }
    ::umask(savedMask);

    // Standard output that is the container, opened for appending.
    const CliRun appended = cli({"extract", "1001"}, {QString::fromStdString(container.string())});
    EXPECT_EQ(appended.status, 1);
    EXPECT_NE(appended.err.find("it is a container of the catalogue"), std::string::npos) << appended.err;
    EXPECT_EQ(readFile(container), stored);
}

TEST_F(MediaCliTest, ExtractIntoAPipeTheUserNames)
{
    namespace fs = std::filesystem;
    installation.write(catalogue);
    fs::create_directories(scratch());
    const fs::path pipe = scratch() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Open for reading first, so that the tool's open finds a reader; the
    // movie (50 KB) fits into the pipe's buffer.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const CliRun run = cli({"extract", "1001", "-o", QString::fromStdString(pipe.string())});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
        received.append(buffer, std::size_t(n));
    ::close(reader);
    EXPECT_EQ(received, big);
    // The name must still be a FIFO afterwards, not replaced by a regular file.
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
}

// Archives keep symbolic links: containers, and folders under Data, that
// lead out of the installation are refused by extract, export and verify;
// links that stay inside it are followed.
TEST_F(MediaCliTest, ContainersLeadingOutOfTheInstallationAreRefused)
{
    namespace fs = std::filesystem;
    using I = std::int64_t;
    using S = std::string;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path outside = elsewhere.path().toStdString();
    // A second container is written outside the installation. Three links are made under Data: a
    // file link leading out, a folder link leading out, and a relative link to Media001.dat that
    // stays inside.
    zandrel::media::ContainerWriter writer(outside);
    const auto secret = writer.add(movie("secret"));
    writer.finish();
    fs::create_symlink(outside / "Media001.dat", dataDir() / "Linked.dat");
    fs::create_directory_symlink(outside, dataDir() / "Away");
    fs::create_symlink("Media001.dat", dataDir() / "Alias.dat");
    good.entry(10, S("linked"), Null(), S("2001")).file(10, 1);
    good.entry(11, S("away"), Null(), S("2002")).file(11, 1);
    good.entry(12, S("alias"), Null(), S("2003")).file(12, 1);
    good.media(I(2001), S("Linked.dat"), secret.BeginP, secret.EndP);
    good.media(I(2002), S("Away\\Media001.dat"), secret.BeginP, secret.EndP);
    // Alias.dat is given the range 0 to big.size(), the range the test expects big to occupy in
    // Media001.dat.
    good.media(I(2003), S("Alias.dat"), 0, I(big.size()));
    installation.write(good);
    // The refusal names the path outside the installation that the link leads to, not the link
    // itself.
    const std::string refusal = "leads outside the installation (to \"" + (outside / "Media001.dat").string() + "\")";

    for (const char* refNo : {"2001", "2002"}) {
        const CliRun run = cli({"extract", refNo, "-o", QString::fromStdString((scratch() / "x.swf").string())});
        EXPECT_EQ(run.status, 1) << refNo;
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(scratch() / "x.swf"));
    }
    const CliRun alias = cli({"extract", "2003"});
    EXPECT_EQ(alias.status, 0) << alias.err;
    EXPECT_EQ(alias.out, big);

    const CliRun exported = cli({"export", QString::fromStdString(scratch().string())});
    EXPECT_EQ(exported.status, 1);
    // Export reports each refused container under its RefNo and the catalogue's spelling of the
    // name. The inside alias still exports as big.
    EXPECT_NE(exported.err.find("RefNo 2001 (container \"Linked.dat\"): refusing container"), std::string::npos)
        << exported.err;
    EXPECT_NE(exported.err.find("RefNo 2002 (container \"Away\\Media001.dat\"): refusing container"),
              std::string::npos) << exported.err;
    EXPECT_FALSE(fs::exists(scratch() / "2001.swf"));
    EXPECT_FALSE(fs::exists(scratch() / "2002.swf"));
    EXPECT_EQ(readFile(scratch() / "2003.swf"), big);

    const CliRun verified = cli({"verify"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.out.find(refusal), std::string::npos) << verified.out;
}

// export never writes over a container, whatever name it has in OUTDIR,
// and lists every failure whole.
TEST_F(MediaCliTest, ExportWritesOverNoContainer)
{
    namespace fs = std::filesystem;
    using S = std::string;
    // Entry 9's RefNo holds an embedded NUL byte, and the error must show it escaped as '12\0x'
    // rather than cut at the NUL.
    good.entry(9, S("nul"), Null(), S(std::string("12\0x", 4))).file(9, 1);
    installation.write(good);
    const fs::path container = dataDir() / "Media001.dat";
    const std::string stored = readFile(container);
    fs::create_directories(scratch());
    // A hard link and a symbolic link to the container sit exactly where export would write
    // 1001.swf and 1003.swf.
    fs::create_hard_link(container, scratch() / "1001.swf");
    fs::create_symlink(container, scratch() / "1003.swf");

    const CliRun run = cli({"export", QString::fromStdString(scratch().string())});
    EXPECT_EQ(run.status, 1);
    // Each refusal names the RefNo, the catalogue's own spelling of the container and the full
    // output path.
    for (const auto& [refNo, serial] : {std::pair<S, S>{"1001", "media001.DAT"}, {"1003", "Media001.dat"}}) {
        EXPECT_NE(run.err.find("RefNo " + refNo + " (container \"" + serial + "\"): refusing to write \""
                               + (scratch() / (refNo + ".swf")).string() + "\": it is a container of the catalogue"),
                  std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find("entry 9: RefNo '12\\0x' is not a valid integer value"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(container), stored);
    // The other movies are still exported despite the refusals, -5.swf among them.
    EXPECT_EQ(readFile(scratch() / "-5.swf"), small);
}

} // namespace
