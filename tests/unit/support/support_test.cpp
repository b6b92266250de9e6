// The test entry point must keep every test away from the user's own files
// and from any real display.
#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "test_support.h"

TEST(TestMain, RunsInATemporaryHomeWithoutADisplay)
{
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_TRUE(home.startsWith(QDir::tempPath())) << home.toStdString();
    EXPECT_TRUE(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(home));
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
    EXPECT_TRUE(QStandardPaths::isTestModeEnabled());
}

TEST(TestMain, FindsTheSharedSampleData)
{
    EXPECT_TRUE(std::filesystem::exists(testsupport::testData("jet/README.md")));
}
