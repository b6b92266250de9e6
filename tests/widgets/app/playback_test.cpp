// Showing an entry: its movie is extracted from a container into a fresh
// temporary file and played; a failed extraction leaves everything as it was.
#include "app/app_title.h"
#include "test_support.h"
#include "widget_steps.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace steps;
using zandrel::app::applicationTitle;

namespace {

const std::string movieA = "FWS\x05" + std::string(12000, 'a'); // longer than the scrambled head
const std::string movieB = "FWS\x05" + std::string(300, 'b');

} // namespace

TEST(Playback, ShowEntryPlaysTheExtractedMovie)
{
    Installation install({{1, movieA}, {2, movieB}});
    Window w(install);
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

TEST(Playback, EntryWithoutMediaLeavesMovieAndCaption)
{
    Installation install({{1, movieA}, {2, movieB}});
    Window w(install);
    w->ShowEntry(2, "[贰圆]");
    const QString shown = w.viewer->movie();
    EXPECT_EQ(testsupport::readFile(shown.toStdString()), movieB);
    w.viewer->clearCalls();

    w->ShowEntry(99, "[无此票]");
    EXPECT_TRUE(w.viewer->calls().isEmpty());
    EXPECT_EQ(w.viewer->movie(), shown);
    EXPECT_EQ(w->windowTitle(), applicationTitle() + " - [贰圆]");
}
