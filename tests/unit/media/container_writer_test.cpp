/*
 * Checks that ContainerWriter appends items back to back into numbered container files and
 * scrambles the head of each item while storing the rest as is. It also checks that a size limit
 * moves later items into new containers, and that items too large, empty or from a missing source
 * file throw zandrel::Error. Finally it checks that an existing container is never overwritten and
 * that a writer destroyed before finish() leaves no container behind.
 */
#include "media_test_support.h"

#include "media/container_writer.h"
#include "media/descramble.h"
#include "platform/error.h"
#include "test_support.h"

using namespace zandrel::media;
using testsupport::readFile;

namespace {

class ContainerWriterTest : public mediatest::MediaTest {};

TEST_F(ContainerWriterTest, StoresItemsBackToBackWithScrambledHeads)
{
    // 10241 is one byte past the 10240-byte scrambled head, so the last byte of a stays plain,
    // while b is shorter than the head and is scrambled throughout.
    const std::string a = pattern(10241, 1), b = pattern(7, 2);
    ContainerWriter writer(dataDir());
    const ContainerItem first = writer.add(a);
    const ContainerItem second = writer.add(b);
    writer.finish();

    EXPECT_EQ(first.SerialNo, "Media001.dat");
    EXPECT_EQ(first.BeginP, 0);
    EXPECT_EQ(first.EndP, 10241);
    EXPECT_EQ(second.SerialNo, "Media001.dat");
    // The second item starts where the first ends: BeginP 10241, EndP 10241 + 7 = 10248, so EndP
    // is exclusive.
    EXPECT_EQ(second.BeginP, 10241);
    EXPECT_EQ(second.EndP, 10248);
    EXPECT_EQ(writer.containers(), std::vector<std::string>{"Media001.dat"});

    const std::string stored = readFile(dataDir() / "Media001.dat");
    ASSERT_EQ(stored.size(), 10248u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto p = static_cast<std::uint8_t>(a[i]);
        const auto s = static_cast<std::uint8_t>(stored[i]);
        // Bytes 0 through 10239 are scrambled and byte 10240 is stored unchanged.
        ASSERT_EQ(s, i < 10240 ? ScrambleByte(p) : p) << i;
    }
    // The head is counted from the item's own start, not the container's, so b is scrambled even
    // though it begins at offset 10241.
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(stored[10241 + i]), ScrambleByte(static_cast<std::uint8_t>(b[i])));
}

TEST_F(ContainerWriterTest, SizeLimitStartsNewContainers)
{
    ContainerWriterOptions options;
    options.namePrefix = "DISK";
    options.nameSuffix = "";
    // An empty suffix makes the names bare, as DISK001, DISK002 and DISK003 below.
    options.maxContainerSize = 100;
    ContainerWriter writer(dataDir(), options);
    // a and b take 60 + 40 = 100 bytes, exactly filling DISK001. c does not fit, so it opens
    // DISK002. d's 100 bytes do not fit after c's 1, so it opens DISK003.
    const ContainerItem a = writer.add(pattern(60));
    const ContainerItem b = writer.add(pattern(40));
    const ContainerItem c = writer.add(pattern(1));
    const ContainerItem d = writer.add(pattern(100));
    // An item larger than the limit can fit in no container and throws, as does an empty item.
    EXPECT_THROW(writer.add(pattern(101)), zandrel::Error);
    EXPECT_THROW(writer.add(""), zandrel::Error);
    writer.finish();

    EXPECT_EQ(a.SerialNo, "DISK001");
    EXPECT_EQ(b.SerialNo, "DISK001");
    EXPECT_EQ(b.EndP, 100);
    EXPECT_EQ(c.SerialNo, "DISK002");
    EXPECT_EQ(c.BeginP, 0);
    EXPECT_EQ(d.SerialNo, "DISK003");
    // The first container holds exactly the limit, which shows that an item ending at the limit is
    // allowed.
    EXPECT_EQ(std::filesystem::file_size(dataDir() / "DISK001"), 100u);
    EXPECT_EQ(std::filesystem::file_size(dataDir() / "DISK002"), 1u);
}

TEST_F(ContainerWriterTest, AddFileStreamsAMovieFile)
{
    // A movie of several megabytes, far larger than the scrambled head, written as a real file for
    // addFile to read.
    const std::string movie = pattern(3 * 1024 * 1024 + 17);
    testsupport::writeFile(root() / "big.swf", movie);
    ContainerWriter writer(dataDir());
    // A one-byte item goes first so that the file's offsets start at 1 rather than 0.
    writer.add("x");
    const ContainerItem item = writer.addFile(root() / "big.swf");
    writer.finish();
    EXPECT_EQ(item.BeginP, 1);
    EXPECT_EQ(item.EndP, 1 + std::int32_t(movie.size()));
    // A source file that does not exist throws instead of producing an item.
    EXPECT_THROW(ContainerWriter(dataDir()).addFile(root() / "missing.swf"), zandrel::Error);
}

TEST_F(ContainerWriterTest, NeverOverwritesAndLeavesNothingWhenUnfinished)
{
    // A container already on disk with the name the writer would pick makes add throw, and the
    // file keeps its contents.
    testsupport::writeFile(dataDir() / "Media001.dat", "precious");
    {
        ContainerWriter writer(dataDir());
        EXPECT_THROW(writer.add("movie"), zandrel::Error);
    }
    EXPECT_EQ(readFile(dataDir() / "Media001.dat"), "precious");

    std::filesystem::remove(dataDir() / "Media001.dat");
    {
        ContainerWriter writer(dataDir());
        writer.add("movie");
        // destroyed without finish(), as when a build fails halfway
    }
    // Destroying a writer without finish() removes the container it had started.
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "Media001.dat"));
}

} // namespace
