#include "media_test_support.h"

#include "media/container_writer.h"
#include "media/descramble.h"
#include "media/media_item.h"
#include "media/movie_check.h"
#include "read_faults.h"
#include "test_support.h"

#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zandrel::media;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class Extract : public mediatest::MediaTest {
protected:
    std::string dest() const { return (tempDir() / "out.TMP").string(); }
    std::string container(const std::string& name = "Media001.dat") const { return (dataDir() / name).string(); }
};

TEST_F(Extract, PackedItemsComeBackByteForByte)
{
    const std::size_t lengths[] = {1, 5, 10239, 10240, 10241, 70000};
    ContainerWriter writer(dataDir());
    std::vector<std::pair<std::string, ContainerItem>> items;
    unsigned seed = 1;
    for (const std::size_t length : lengths) {
        std::string movie = pattern(length, seed++);
        items.emplace_back(movie, writer.add(movie));
    }
    writer.finish();

    for (const auto& [movie, item] : items) {
        std::filesystem::remove(dest());
        ASSERT_TRUE(ExtractMediaSegment(container(item.SerialNo), item.BeginP, item.EndP, dest())) << movie.size();
        EXPECT_EQ(readFile(dest()), movie) << movie.size();
    }
}

TEST_F(Extract, OnlyTheFirst10240BytesAreDescrambled)
{
    // Stored bytes written by hand: 0E 16 1E at the start and again at offsets 10237 and 10240.
    std::string stored(10243, '\x0E');
    stored.replace(0, 3, "\x0E\x16\x1E");
    stored.replace(10237, 3, "\x0E\x16\x1E");
    stored.replace(10240, 3, "\x0E\x16\x1E");
    writeFile(container(), stored);

    ASSERT_TRUE(ExtractMediaSegment(container(), 0, 10243, dest()));
    const std::string plain = readFile(dest());
    ASSERT_EQ(plain.size(), 10243u);
    EXPECT_EQ(plain.substr(0, 3), "abc");
    EXPECT_EQ(plain.substr(10237, 3), "abc");
    EXPECT_EQ(plain.substr(10240, 3), "\x0E\x16\x1E");

    // An item of 5 bytes is descrambled whole.
    ASSERT_TRUE(ExtractMediaSegment(container(), 10238, 10243, dest()));
    EXPECT_EQ(readFile(dest()), "bc\x61\x62\x63");
}

TEST_F(Extract, RangesAgainstTheContainer)
{
    writeFile(container(), pattern(100));
    const struct {
        std::int32_t begin, end;
        bool ok;
        MediaFault fault;
    } cases[] = {
        {0, 100, true, MediaFault::Ok},            // ends with the container's last byte
        {99, 100, true, MediaFault::Ok},
        {0, 101, false, MediaFault::BeyondContainer},
        {50, 50, false, MediaFault::EmptyRange},
        {0, 0, false, MediaFault::EmptyRange},     // what a missing catalogue row leaves
        {60, 40, false, MediaFault::EmptyRange},
        {-1, 10, false, MediaFault::NegativeBegin},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dest());
        EXPECT_EQ(ExtractMediaSegment(container(), c.begin, c.end, dest()), c.ok) << c.begin << ".." << c.end;
        EXPECT_EQ(std::filesystem::exists(dest()), c.ok) << c.begin << ".." << c.end;
        if (c.ok) {
            EXPECT_EQ(std::filesystem::file_size(dest()), std::uintmax_t(c.end - c.begin));
        }
        std::filesystem::remove(dest());
        EXPECT_EQ(extractMediaItem(container(), c.begin, c.end, dest()).fault, c.fault);
    }
}

TEST_F(Extract, ContainerProblemsCreateNoFile)
{
    writeFile(container(), pattern(100));
    FileHandle holder(::open(container().c_str(), O_RDWR));
    ASSERT_TRUE(holder.isOpen());
    ASSERT_TRUE(lockWholeFile(holder.fd(), F_WRLCK)); // another program writing the container
    ::mkfifo((dataDir() / "pipe").c_str(), 0600);

    const struct {
        std::string path;
        MediaFault fault;
    } cases[] = {
        {container("Missing.dat"), MediaFault::ContainerMissing},
        {dataDir().string() + "/", MediaFault::ContainerNotRegular},
        {(dataDir() / "pipe").string(), MediaFault::ContainerNotRegular},
        {container(), MediaFault::ContainerInUse},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ExtractMediaSegment(c.path, 0, 10, dest())) << c.path;
        EXPECT_FALSE(std::filesystem::exists(dest())) << c.path;
        const MediaStatus status = extractMediaItem(c.path, 0, 10, dest());
        EXPECT_EQ(status.fault, c.fault) << c.path;
        EXPECT_FALSE(std::filesystem::exists(dest())) << c.path;
        EXPECT_NE(status.message().find(c.path), std::string::npos) << status.message();
    }

    holder.close();
    EXPECT_TRUE(ExtractMediaSegment(container(), 0, 10, dest()));
}

// A container cut short while an item is read (a file being replaced, a
// medium going away) fails the item: zeros in place of the missing bytes
// would make a movie that looks whole and is not.
TEST_F(Extract, AContainerThatShrinksWhileReadFailsTheItem)
{
    const std::string movie = pattern(30000);
    const std::string saved = (tempDir() / "saved.swf").string();
    for (const std::size_t kept : {std::size_t(29999), std::size_t(20000), std::size_t(12000), std::size_t(100),
             std::size_t(0)}) {
        SCOPED_TRACE(kept);
        std::filesystem::remove(container());
        ContainerWriter writer(dataDir());
        const ContainerItem item = writer.add(movie);
        writer.finish();

        MediaSource source;
        ASSERT_TRUE(MediaSource::open(container(), item.BeginP, item.EndP, source).ok());
        std::filesystem::resize_file(container(), kept); // shrinks while open
        FileHandle out(::open(dest().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        const MediaStatus status = source.copyTo(out.fd(), dest());
        out.close();
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(source.delivered(), std::int64_t(kept));
        EXPECT_NE(status.message().find("container \"" + container() + "\" ended before the item 0..30000 did"),
                  std::string::npos) << status.message();
        EXPECT_NE(status.message().find("only " + std::to_string(kept) + " of its 30000 bytes"), std::string::npos)
            << status.message();

        // Saved for the user, nothing is left of it.
        writeFile(container(), movie);
        ASSERT_TRUE(MediaSource::open(container(), item.BeginP, item.EndP, source).ok());
        std::filesystem::resize_file(container(), kept);
        EXPECT_FALSE(saveMediaItem(source, saved).ok());
        EXPECT_FALSE(std::filesystem::exists(saved));
    }
}

TEST_F(Extract, AReadErrorAnywhereFailsTheExtractionAndLeavesNothing)
{
    // An item that starts some way into its container, long enough for every
    // stage of the copy: the head, the bytes up to the page boundary, the
    // kernel's copy of the rest and the buffered copy that stands in for it.
    ContainerWriter writer(dataDir());
    writer.add(pattern(3000, 7));
    const std::string movie = pattern(100000);
    const ContainerItem item = writer.add(movie);
    writer.finish();
    using mediatest::ReadFaults;
    const struct {
        const char* where;
        ReadFaults faults;
    } cases[] = {
        {"in the scrambled head", ReadFaults{item.BeginP + 100, false, false}},
        {"in the first 16 KiB, after the head", ReadFaults{item.BeginP + 12000, false, false}},
        {"in the kernel's copy", ReadFaults{-1, true, false}},
        {"in the buffered copy", ReadFaults{item.BeginP + 50000, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        {
            mediatest::ArmedReadFaults armed(c.faults);
            EXPECT_FALSE(ExtractMediaSegment(container(), item.BeginP, item.EndP, dest()));
            EXPECT_FALSE(std::filesystem::exists(dest()));
            const MediaStatus status = extractMediaItem(container(), item.BeginP, item.EndP, dest());
            EXPECT_FALSE(status.ok());
            EXPECT_NE(status.message().find("Input/output error"), std::string::npos) << status.message();
            EXPECT_FALSE(std::filesystem::exists(dest()));
        }
        // The same item with a sound medium.
        ASSERT_TRUE(ExtractMediaSegment(container(), item.BeginP, item.EndP, dest()));
        EXPECT_EQ(readFile(dest()), movie);
        std::filesystem::remove(dest());
    }

    // The checks of verify say so too, instead of looking at zeros.
    MediaSource source;
    ASSERT_TRUE(MediaSource::open(container(), item.BeginP, item.EndP, source).ok());
    mediatest::ArmedReadFaults armed(ReadFaults{item.BeginP, false, false});
    char head[8];
    EXPECT_EQ(source.readPlain(0, head, sizeof head), -1);
    EXPECT_EQ(movieProblem(source), "the container could not be read");
}

TEST_F(Extract, CopiesToAnyKindOfDescriptor)
{
    const std::string movie = pattern(200000);
    ContainerWriter writer(dataDir());
    const ContainerItem item = writer.add(movie);
    writer.finish();
    auto copy = [&](int fd) {
        MediaSource source;
        return MediaSource::open(container(), item.BeginP, item.EndP, source).ok() && source.copyTo(fd, "out").ok();
    };

    // A file opened for appending, which the kernel's copy refuses.
    FileHandle appending(::open(dest().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600));
    ASSERT_TRUE(copy(appending.fd()));
    appending.close();
    EXPECT_EQ(readFile(dest()), movie);

    // A pipe, as when the movie goes to standard output.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, std::size_t(n));
    });
    const bool ok = copy(fds[1]);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(received, movie);
}

TEST_F(Extract, ReadersShareAContainer)
{
    writeFile(container(), pattern(100));
    FileHandle reader;
    std::int64_t size = 0;
    ASSERT_TRUE(openContainer(container(), reader, size).ok());
    EXPECT_EQ(size, 100);
    EXPECT_TRUE(ExtractMediaSegment(container(), 0, 100, dest()));
}

TEST_F(Extract, FailedItemDoesNotSpoilTheOthers)
{
    ContainerWriter writer(dataDir());
    const std::string a = pattern(300, 1), b = pattern(400, 2);
    const ContainerItem first = writer.add(a);
    const ContainerItem second = writer.add(b);
    writer.finish();
    EXPECT_FALSE(ExtractMediaSegment(container(), second.BeginP, second.EndP + 1, dest()));
    ASSERT_TRUE(ExtractMediaSegment(container(), first.BeginP, first.EndP, dest()));
    EXPECT_EQ(readFile(dest()), a);
    ASSERT_TRUE(ExtractMediaSegment(container(), second.BeginP, second.EndP, dest()));
    EXPECT_EQ(readFile(dest()), b);
}

TEST_F(Extract, DestinationIsReplacedButNeverFollowed)
{
    writeFile(container(), pattern(100));
    // A stale regular file of the same name is replaced.
    writeFile(dest(), "stale contents that are longer than the item ...........................................");
    ASSERT_TRUE(ExtractMediaSegment(container(), 0, 20, dest()));
    EXPECT_EQ(std::filesystem::file_size(dest()), 20u);
    EXPECT_EQ(std::filesystem::status(dest()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A link placed under the name is not written through, nor is its target touched.
    std::filesystem::remove(dest());
    const auto target = root() / "victim";
    writeFile(target, "keep me");
    std::filesystem::create_symlink(target, dest());
    EXPECT_FALSE(ExtractMediaSegment(container(), 0, 20, dest()));
    EXPECT_EQ(readFile(target), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(dest()));

    // A directory in the way, or no directory at all, fails too.
    std::filesystem::remove(dest());
    std::filesystem::create_directory(dest());
    EXPECT_FALSE(ExtractMediaSegment(container(), 0, 20, dest()));
    EXPECT_FALSE(ExtractMediaSegment(container(), 0, 20, (root() / "no-such-dir" / "x.TMP").string()));

    // Nor is another user's file under the name removed (only root could).
    if (::geteuid() == 0) {
        std::filesystem::remove_all(dest());
        writeFile(dest(), "theirs");
        ASSERT_EQ(::chown(dest().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ExtractMediaSegment(container(), 0, 20, dest()));
        EXPECT_EQ(readFile(dest()), "theirs");
    }
}

TEST_F(Extract, PartlyWrittenDestinationIsRemoved)
{
    writeFile(container(), pattern(64 * 1024));
    // A file size limit makes the write stop short, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ok = ExtractMediaSegment(container(), 0, 64 * 1024, dest());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(dest()));
}

} // namespace
