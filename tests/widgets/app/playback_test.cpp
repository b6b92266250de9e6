// Showing an entry: its movie is extracted from a container into a fresh
// temporary file and played; a failed extraction leaves everything as it was.
#include "app/app_title.h"
#include "media/container_writer.h"
#include "platform/paths.h"
#include "steps.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace steps;
using zandrel::app::applicationTitle;

namespace {

// An installation with one container holding two movies, and the paths
// pointing into it for the test's lifetime.
class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedDataDir = zandrel::DataDir;
        savedTempDir = zandrel::TempDir;
        const std::filesystem::path root = dir.path().toStdString();
        std::filesystem::create_directories(root / "Data");
        std::filesystem::create_directories(root / "tmp");
        zandrel::DataDir = (root / "Data").string() + "/";
        zandrel::TempDir = (root / "tmp").string() + "/";
        zandrel::media::ContainerWriter writer(root / "Data");
        items[1] = writer.add(movieA);
        items[2] = writer.add(movieB);
        writer.finish();
    }
    void TearDown() override
    {
        zandrel::DataDir = savedDataDir;
        zandrel::TempDir = savedTempDir;
    }

    zandrel::media::MediaLookup lookup()
    {
        return [this](std::int32_t refNo, std::string& serial, std::int32_t& begin, std::int32_t& end) {
            auto it = items.find(refNo);
            if (it != items.end()) {
                serial = it->second.SerialNo;
                begin = it->second.BeginP;
                end = it->second.EndP;
            }
            return true;
        };
    }

    const std::string movieA = "FWS\x05" + std::string(12000, 'a');
    const std::string movieB = "FWS\x05" + std::string(300, 'b');
    std::map<std::int32_t, zandrel::media::ContainerItem> items;
    QTemporaryDir dir;
    std::string savedDataDir, savedTempDir;
};

} // namespace

TEST_F(Playback, ShowEntryPlaysTheExtractedMovie)
{
    Window w(lookup());
    w.viewer->clearCalls();
    w->ShowEntry(1, "[壹圆]");
    const QString first = w.viewer->movie();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(testsupport::readFile(first.toStdString()), movieA);
    EXPECT_EQ(w.viewer->variable("VPlaySound"), "0");
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [壹圆]");

    // The same entry again: extracted afresh into another file, the old one gone.
    w->ShowEntry(1, "[壹圆]");
    const QString second = w.viewer->movie();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(testsupport::readFile(second.toStdString()), movieA);
}

TEST_F(Playback, EntryWithoutMediaLeavesMovieAndCaption)
{
    Window w(lookup());
    w->ShowEntry(2, "[贰圆]");
    const QString shown = w.viewer->movie();
    EXPECT_EQ(testsupport::readFile(shown.toStdString()), movieB);
    w.viewer->clearCalls();

    w->ShowEntry(99, "[无此票]");
    EXPECT_TRUE(w.viewer->calls().isEmpty());
    EXPECT_EQ(w.viewer->movie(), shown);
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [贰圆]");
}
