/*
 * Checks TDecodeFlashFile::LoadMedia, which looks a RefNo up through a catalogue callback, draws a
 * movie name and two spare names from its RandomState, and extracts the stored item into TempDir
 * as MovieFile. Each load deletes the files of the previous one, but destruction does not. A
 * lookup that fails or throws draws no names, while a missing row, a rejected container name or an
 * unwritable TempDir still draws names but leaves MovieFile empty. Container names are resolved
 * inside the data directory, case-insensitively and with either separator, and symbolic links
 * leading out of the installation are refused.
 */
#include "media_test_support.h"

#include "media/container_writer.h"
#include "media/decode_flash_file.h"
#include "media/temp_name.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <map>

using namespace zandrel::media;
using testsupport::readFile;

namespace {

using Location = testsupport::FakeCatalog::Location;

// Fixture over a scratch installation whose fake catalogue maps RefNo to a container name and a
// byte range.
class LoadMediaTest : public mediatest::MediaTest {
protected:
    // A decoder reading the scratch installation through its catalogue.
    MediaLookup lookup() { return install.catalog.lookup(); }
    zandrel::InstallationPaths paths() const { return install.paths(); }

    // Packs movies and files them under RefNo 1, 2, ...
    void pack(const std::vector<std::string>& movies)
    {
        // Each movie's RefNo is its position plus one, so the first movie is RefNo 1 and the
        // second RefNo 2.
        std::map<std::int32_t, std::string> byRefNo;
        for (const auto& movie : movies)
            byRefNo[std::int32_t(byRefNo.size() + 1)] = movie;
        install.pack(byRefNo);
    }

    // Returns the generator state after a given number of draws of range 10 from a fresh state, so
    // tests can tell how many draws a load consumed.
    static std::uint32_t stateAfter(int draws)
    {
        RandomState r;
        for (int i = 0; i < draws; ++i)
            r.draw(10);
        return r.S;
    }

    // The fake catalogue's rows, by reference, so a test can point a RefNo at any container and
    // range.
    std::map<std::int32_t, Location>& rows = install.catalog.rows;
};

TEST_F(LoadMediaTest, StartsEmpty)
{
    TDecodeFlashFile decoder(lookup(), paths());
    EXPECT_EQ(decoder.RefNo, 0);
    EXPECT_TRUE(decoder.MovieFile.empty());
    EXPECT_TRUE(decoder.SpareFile1.empty());
    EXPECT_TRUE(decoder.SpareFile2.empty());
}

TEST_F(LoadMediaTest, FirstMovieOfARunHasTheKnownNameAndReplacesAStaleFile)
{
    const std::string movie = mediatest::MediaTest::pattern(20000);
    pack({movie});
    // The name the first load draws from a fresh generator state, written beforehand to show that
    // a stale file under that name is replaced.
    const std::string expected = paths().TempDir + "00811226313404080293736873134282.TMP";
    testsupport::writeFile(expected, "left by an earlier run");

    TDecodeFlashFile decoder(lookup(), paths());
    decoder.LoadMedia(1);
    EXPECT_EQ(decoder.RefNo, 1);
    EXPECT_EQ(decoder.MovieFile, expected);
    EXPECT_EQ(readFile(decoder.MovieFile), movie);
    EXPECT_FALSE(decoder.SpareFile1.empty());
    EXPECT_FALSE(decoder.SpareFile2.empty());
    // Drawing the three names takes 102 draws from a fresh state.
    EXPECT_EQ(decoder.TempNames.S, stateAfter(102));
    // Only the movie file exists; the spare names are never written.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"00811226313404080293736873134282.TMP"});
}

TEST_F(LoadMediaTest, FailedLookupDrawsNothing)
{
    pack({"movie"});
    TDecodeFlashFile decoder(lookup(), paths());
    // The lookup is made to fail only after construction, so the failure occurs during LoadMedia
    // itself.
    install.catalog.failing = true;
    decoder.LoadMedia(1);
    EXPECT_EQ(decoder.RefNo, 1);
    EXPECT_TRUE(decoder.MovieFile.empty());
    EXPECT_TRUE(decoder.SpareFile1.empty());
    EXPECT_TRUE(decoder.SpareFile2.empty());
    // No draws took place, so the state is still its initial 0.
    EXPECT_EQ(decoder.TempNames.S, 0u);

    install.catalog.failing = false;
    decoder.LoadMedia(1);
    // Because the failed load drew nothing, the next successful one receives the same first name.
    EXPECT_EQ(decoder.MovieFile, paths().TempDir + "00811226313404080293736873134282.TMP");
}

TEST_F(LoadMediaTest, MissingRowDrawsNamesButExtractsNothing)
{
    pack({"movie"});
    TDecodeFlashFile decoder(lookup(), paths());
    // RefNo 99 has no row: the names are drawn, but there is no data to write.
    decoder.LoadMedia(99);
    EXPECT_TRUE(decoder.MovieFile.empty());
    EXPECT_FALSE(decoder.SpareFile1.empty());
    EXPECT_FALSE(decoder.SpareFile2.empty());
    EXPECT_EQ(decoder.TempNames.S, stateAfter(102));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(LoadMediaTest, EachLoadDeletesThePreviousFiles)
{
    pack({"first movie", "second movie"});
    TDecodeFlashFile decoder(lookup(), paths());
    decoder.LoadMedia(1);
    const std::string first = decoder.MovieFile;
    ASSERT_FALSE(first.empty());
    // Loading the same RefNo again draws a fresh name and deletes the previous file.
    decoder.LoadMedia(1);
    ASSERT_FALSE(decoder.MovieFile.empty());
    EXPECT_NE(decoder.MovieFile, first);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(readFile(decoder.MovieFile), "first movie");

    decoder.LoadMedia(2);
    EXPECT_EQ(readFile(decoder.MovieFile), "second movie");
    // Only the current movie remains in TempDir.
    EXPECT_EQ(tempFiles().size(), 1u);

    // A failed extraction still deletes what the previous one made.
    decoder.LoadMedia(99);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(LoadMediaTest, DestructionKeepsTheLastMovie)
{
    pack({"movie"});
    std::string path;
    {
        TDecodeFlashFile decoder(lookup(), paths());
        decoder.LoadMedia(1);
        path = decoder.MovieFile;
    }
    // The decoder's destructor leaves the last extracted movie in place.
    EXPECT_EQ(readFile(path), "movie");
}

TEST_F(LoadMediaTest, ContainerNamesResolveLikeInstallationNames)
{
    std::filesystem::create_directories(dataDir() / "Movies");
    ContainerWriter writer(dataDir() / "Movies");
    const ContainerItem item = writer.add("the movie");
    writer.finish();
    const struct {
        std::string serial;
        bool ok;
    } cases[] = {
        {"movies\\MEDIA001.DAT", true},
        {"Movies/Media001.dat", true},
        {"Movies\\..\\Movies\\Media001.dat", true},
        {"", false},                      // the data directory itself
        {"/etc/passwd", false},           // absolute
        {"..\\Database\\x.mdb", false},  // leaves the data directory
        {"C:\\Data\\Media001.dat", false},
    };
    TDecodeFlashFile decoder(lookup(), paths());
    for (const auto& c : cases) {
        rows[1] = {c.serial, item.BeginP, item.EndP};
        decoder.LoadMedia(1);
        EXPECT_EQ(decoder.MovieFile.empty(), !c.ok) << c.serial;
        // The lookup succeeds in every case, so names are drawn even when the container name is
        // rejected.
        EXPECT_FALSE(decoder.SpareFile1.empty()) << c.serial;
    }
}

// Installations keep symbolic links. A container, or a folder under Data,
// that leads out of the installation is never read: the viewer would show
// any file the user may read, and root's copy of it would stay behind.
TEST_F(LoadMediaTest, ContainersLeadingOutOfTheInstallationAreNotRead)
{
    namespace fs = std::filesystem;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const fs::path outside = elsewhere.path().toStdString();
    // Files elsewhere, stored as containers are, so that they would extract.
    ContainerWriter away(outside);
    const ContainerItem stored = away.add("secret");
    away.finish();
    // A location of the outside item, which would extract if the decoder followed a link to it.
    const Location secret{stored.SerialNo, stored.BeginP, stored.EndP};
    pack({"the movie"});
    const Location inside = rows[1];
    fs::create_symlink(outside / "Media001.dat", dataDir() / "Linked.dat");
    fs::create_directory_symlink(outside, dataDir() / "Away");
    // Alias.dat is a relative link to a container in Data, and Sub/Up.dat climbs back from Sub to
    // that same container, so both stay inside.
    fs::create_symlink("Media001.dat", dataDir() / "Alias.dat");
    fs::create_directory(dataDir() / "Sub");
    fs::create_symlink("../Media001.dat", dataDir() / "Sub" / "Up.dat");
    const fs::path installLink = outside / "catalogue";
    // A link from outside back to the installation, used as ExeDir and DataDir in the last case to
    // show that the location of the installation itself may go through a link.
    fs::create_directory_symlink(root(), installLink);
    const fs::path dataLink = root() / "Data2";
    // A Data folder that is itself a link to the outside directory.
    fs::create_directory_symlink(outside, dataLink);

    const struct {
        const char* what;
        std::string exeDir, dataDir, serial;
        Location at;
        std::string movie; // empty: nothing extracted
    } cases[] = {
        {"a container linked from outside", root().string() + "/", dataDir().string() + "/", "Linked.dat", secret, ""},
        {"a folder under Data linked from outside", root().string() + "/", dataDir().string() + "/",
            "Away\\Media001.dat", secret, ""},
        {"a Data folder linked from outside", root().string() + "/", dataLink.string() + "/", "Media001.dat", secret,
            ""},
        {"a container linked from inside", root().string() + "/", dataDir().string() + "/", "Alias.dat", inside,
            "the movie"},
        {"a link up to a container inside", root().string() + "/", dataDir().string() + "/", "Sub\\Up.dat", inside,
            "the movie"},
        {"the installation reached through a link", installLink.string() + "/", (installLink / "Data").string() + "/",
            "Media001.dat", inside, "the movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own paths and decoder. Only ExeDir and DataDir change, so TempDir
        // stays the real one.
        zandrel::InstallationPaths at = paths();
        at.ExeDir = c.exeDir;
        at.DataDir = c.dataDir;
        TDecodeFlashFile decoder(lookup(), at);
        rows[1] = {c.serial, c.at.BeginP, c.at.EndP};
        decoder.LoadMedia(1);
        // Accepted cases extract the inside movie, while refused ones leave MovieFile empty, so
        // the secret is never read.
        EXPECT_EQ(decoder.MovieFile.empty() ? std::string() : readFile(decoder.MovieFile), c.movie);
    }
}

TEST_F(LoadMediaTest, UnwritableTempDirLeavesMovieFileEmpty)
{
    pack({"movie"});
    zandrel::InstallationPaths gone = paths();
    // A TempDir that does not exist, so writing the movie fails after the lookup has succeeded.
    gone.TempDir = (root() / "gone").string() + "/";
    TDecodeFlashFile decoder(lookup(), gone);
    decoder.LoadMedia(1);
    EXPECT_TRUE(decoder.MovieFile.empty());
    // The names were drawn before the write failed.
    EXPECT_FALSE(decoder.SpareFile1.empty());
}

TEST_F(LoadMediaTest, ThrowingLookupCountsAsFailed)
{
    // A lookup that throws is handled like one returning false: LoadMedia does not propagate the
    // exception and draws no names.
    TDecodeFlashFile decoder([](std::int32_t, std::string&, std::int32_t&, std::int32_t&) -> bool {
        throw std::runtime_error("database gone");
    }, paths());
    decoder.LoadMedia(1);
    EXPECT_TRUE(decoder.MovieFile.empty());
    EXPECT_TRUE(decoder.SpareFile1.empty());
}

} // namespace
