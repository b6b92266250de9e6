/*
 * Checks the fake movie viewer that the window tests plug in. It logs each setMovie and
 * setVariable call, in order, as Call records. It reports the latest movie and each variable's
 * latest value, forgets variables once a new movie is set, and exposes a widget with strong focus.
 */
#include "fakes/fake_movie_viewer.h"

#include <gtest/gtest.h>

namespace {

using Call = viewer::FakeMovieViewer::Call;

TEST(FakeMovieViewer, RecordsMoviesAndVariablesInOrder)
{
    viewer::FakeMovieViewer fake;
    EXPECT_TRUE(fake.movie().isEmpty());
    fake.setMovie(QStringLiteral("/tmp/a.swf"));
    fake.setVariable(QStringLiteral("VPlaySound"), QStringLiteral("0"));
    fake.setVariable(QStringLiteral("VPlaySound"), QStringLiteral("-1"));
    EXPECT_EQ(fake.variable(QStringLiteral("VPlaySound")), QStringLiteral("-1"));
    fake.setMovie(QStringLiteral("/tmp/b.swf"));

    const QList<Call> expected = {
        {Call::Movie, QStringLiteral("/tmp/a.swf"), QString()},
        {Call::Variable, QStringLiteral("VPlaySound"), QStringLiteral("0")},
        {Call::Variable, QStringLiteral("VPlaySound"), QStringLiteral("-1")},
        {Call::Movie, QStringLiteral("/tmp/b.swf"), QString()},
    };
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(fake.movie(), QStringLiteral("/tmp/b.swf"));
    // After b.swf is set, VPlaySound reads as a null QString, not an empty one.
    EXPECT_TRUE(fake.variable(QStringLiteral("VPlaySound")).isNull()) << "a new movie starts without it";
}

TEST(FakeMovieViewer, WidgetTakesFocus)
{
    viewer::FakeMovieViewer fake;
    ASSERT_NE(fake.widget(), nullptr);
    EXPECT_EQ(fake.widget()->focusPolicy(), Qt::StrongFocus);
}

} // namespace
