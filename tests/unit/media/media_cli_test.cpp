// zandrel-cli extract, export and verify on an installation whose
// containers are packed by the container writer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "catalogue_fixture.h"
#include "jet_damage.h"
#include "media/container_writer.h"
#include "test_support.h"

using datatest::Catalogue;
using datatest::Installation;
using testsupport::readFile;

namespace {

// Holds the exit code and the captured standard output and standard error of one run of the
// command-line tool.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// An uncompressed or zlib-compressed movie of the given body, header included.
std::string movie(const std::string& body, bool compressed = false)
{
    // The header's length field counts the whole uncompressed movie, its 8-byte header included.
    // For the body "tiny" it is 12, written low byte first by the loop below as 0C 00 00 00.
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

// Packs four items into one container. It then builds two catalogues: good holds only sound rows,
// and catalogue adds one broken entry for each kind of failure.
class MediaCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using I = std::int64_t;
        using S = std::string;
        // At 50003 bytes of body, big reaches well past the first 10240 bytes, which are the only
        // bytes descrambled.
        big = movie(std::string(50000, 'x') + "end");
        small = movie("tiny");
        packed = movie(std::string(30000, 'z'), true);
        std::filesystem::create_directories(dataDir());
        zandrel::media::ContainerWriter writer(dataDir());
        const auto a = writer.add(big);
        const auto b = writer.add(small);
        const auto c = writer.add(packed);
        // Item d is the last one written. It is only referred to by the broken rows 1005 and 1007.
        const auto d = writer.add("not a movie at all");
        writer.finish();
        catalogue.path(1, I(5)).classData(1, 5, S("人民币"));
        catalogue.entry(1, S("big"), Null(), S("1001")).file(1, 1);
        catalogue.entry(2, S("small"), Null(), S("-5")).file(2, 1);
        catalogue.entry(3, S("packed"), Null(), S("1003")).file(3, 1);
        // Letter case and separators as a Windows catalogue writes them.
        catalogue.media(I(1001), S("media001.DAT"), a.BeginP, a.EndP);
        // The refno -5 is a valid key, written as the string "-5" in the entry above. The row's
        // "." prefix and backslash are meant to resolve to the same container.
        catalogue.media(I(-5), S(".\\Media001.dat"), b.BeginP, b.EndP);
        catalogue.media(I(1003), S("Media001.dat"), c.BeginP, c.EndP);
        // Copied before the broken rows are added, so good has 3 media rows and 4 entries. Entry 4
        // reuses media row 1001.
        good = catalogue;
        good.entry(4, S("again"), Null(), S("1001")).file(4, 1);
        // Entries 5 to 8 fail in four different ways: a range past the container's end, a missing
        // container, contents that are no movie, and a refno with no media row at all.
        catalogue.entry(5, S("beyond"), Null(), S("1005")).file(5, 1);
        catalogue.entry(6, S("missing"), Null(), S("1006")).file(6, 1);
        catalogue.entry(7, S("junk"), Null(), S("1007")).file(7, 1);
        catalogue.entry(8, S("unlisted"), Null(), S("1008")).file(8, 1);
        // Since d ends the container, one byte more runs past its end.
        catalogue.media(I(1005), S("Media001.dat"), d.BeginP, d.EndP + 1);
        catalogue.media(I(1006), S("Gone.dat"), 0, 10);
        catalogue.media(I(1007), S("Media001.dat"), d.BeginP, d.EndP);
    }

    static jet::Cell Null() { return std::monostate{}; }
    std::filesystem::path dataDir() const { return std::filesystem::path(installation.dir()) / "Data"; }
    std::filesystem::path scratch() const { return std::filesystem::path(installation.dir()) / "out"; }

    // The two prepends run in reverse order, so the arguments start with "--install-dir <dir>".
    // The run waits up to 60 seconds, and the status is the process's exit code.
    CliRun cli(QStringList arguments) const
    {
        arguments.prepend(QString::fromStdString(installation.dir()));
        arguments.prepend("--install-dir");
        QProcess process;
        process.start(ZANDREL_CLI_PATH, arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    Installation installation;
    Catalogue catalogue, good;
    std::string big, small, packed;
};

TEST_F(MediaCliTest, ExtractGivesBackThePackedMovie)
{
    installation.write(catalogue);
    const std::string file = (std::filesystem::path(installation.dir()) / "big.swf").string();
    CliRun run = cli({"extract", "1001", "-o", QString::fromStdString(file)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(file), big);

    // Without -o the movie goes to standard output, as it does with "-o -" below.
    run = cli({"extract", "-5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, small);

    run = cli({"extract", "1003", "-o", "-"});
    EXPECT_EQ(run.out, packed);
}

// A refno that is not an integer exits with status 2. A valid refno that cannot be extracted exits
// with status 1.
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
        // Every case writes to the same path, so the check below also shows that no failed case
        // leaves a partial file.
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
    // Any failure makes export exit with status 1, even though the other movies are written.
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
    // Seven entries remain once entry 4 is left out of catalogue. Of these, 1001, -5, 1003 and
    // 1007 are written, giving 4 of 7.
    EXPECT_NE(run.out.find("Exported 4 of 7 movies"), std::string::npos) << run.out;

    // With only sound rows, export exits with status 0.
    installation.write(good);
    EXPECT_EQ(cli({"export", QString::fromStdString(scratch().string())}).status, 0);
}

TEST_F(MediaCliTest, VerifyFindsEachKindOfProblem)
{
    installation.write(catalogue);
    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    // The catalogue has 6 media rows (1001, -5, 1003, 1005, 1006 and 1007) and 7 entries.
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
    EXPECT_NE(text.out.find("RefNo 1006, container \"Gone.dat\": "), std::string::npos) << text.out;
}

TEST_F(MediaCliTest, VerifyChecksTheStoredLength)
{
    using I = std::int64_t;
    // Bytes 4 to 7 are the length field. They are set to 96, while the movie small is 12 bytes
    // long.
    const std::string wrongPlain = small.substr(0, 4) + std::string("\x60\0\0\0", 4) + small.substr(8);
    std::string wrongPacked = packed;
    // Raising the low byte of the length field makes the header disagree with what the zlib stream
    // inflates to.
    wrongPacked[4] = static_cast<char>(wrongPacked[4] + 1);
    zandrel::media::ContainerWriterOptions options;
    // The prefix sends these items to a container of their own. The rows take its name from
    // SerialNo.
    options.namePrefix = "More";
    zandrel::media::ContainerWriter writer(dataDir(), options);
    const auto a = writer.add(wrongPlain);
    const auto b = writer.add(wrongPacked);
    const auto c = writer.add(packed.substr(0, packed.size() - 6)); // stream cut short
    writer.finish();
    // The problems are expected in the order of these refnos, 2001 to 2003.
    good.media(I(2001), std::string(a.SerialNo), a.BeginP, a.EndP)
        .media(I(2002), std::string(b.SerialNo), b.BeginP, b.EndP)
        .media(I(2003), std::string(c.SerialNo), c.BeginP, c.EndP);
    installation.write(good);

    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1);
    const QJsonArray problems = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object().value("problems").toArray();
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
    // The "catalogue" key is absent when the catalogue's tables add up. The next test shows it
    // appearing once a table count is wrong.
    EXPECT_EQ(run.out, "{\"checked\":7,\"problems\":[]}\n");
}

// The catalogue's own tables are checked too: one whose rows do not add up
// to the count its definition keeps fails verify, even when only the count
// is stale.
TEST_F(MediaCliTest, VerifyFailsOnATableWhoseRowsDoNotAddUp)
{
    installation.write(good);
    std::string image = readFile(installation.databaseFile());
    // The stored count is raised to 4 while the rows stay at 3, so the definition no longer
    // matches the rows.
    jettest::shiftStoredRowCount(image, jettest::definitionPages(image).at(7), +1); // EntityEnData, 3 rows
    testsupport::writeFile(installation.databaseFile(), image);
    const std::string problem = "table 'EntityEnData' holds 3 rows, but its definition counts 4";

    const CliRun run = cli({"verify", "--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, R"({"checked":7,"problems":[],"catalogue":[{"table":"EntityEnData","problem":")" + problem +
                           "\"}]}\n");
    // The same problem is reported on standard error as possible damage to the database file.
    EXPECT_EQ(run.err, "zandrel-cli: '" + installation.databaseFile().string() + "' may be damaged: " + problem + ".\n");

    const CliRun text = cli({"verify"});
    EXPECT_EQ(text.status, 1);
    // The text summary counts the 3 media rows and 4 entries of good, and reports the one
    // catalogue problem.
    EXPECT_EQ(text.out, "Catalogue: " + problem + "\nChecked 3 media locations and 4 entries: 1 problem.\n");
}

} // namespace
