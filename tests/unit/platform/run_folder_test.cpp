// Each run's own folder for its movies: where it is made, what it refuses,
// and what it cleans up.
#include "platform/run_folder.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using zandrel::RunFolder;

namespace {

class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fs::create_directory(runtime());
        fs::create_directory(temp());
    }
    fs::path base() const { return dir.path().toStdString(); }
    fs::path runtime() const { return base() / "runtime"; }
    fs::path temp() const { return base() / "tmp"; }
    fs::path parent() const { return runtime() / "zandrel"; }

    static bool startsWith(const std::string& s, const fs::path& prefix) { return s.rfind(prefix.string(), 0) == 0; }

    QTemporaryDir dir;
};

} // namespace

// The inner scope ends the folder's life before the checks below, so they see what its destructor
// left behind.
TEST_F(RunFolderTest, MadeInsideTheUsersOwnParentAndRemovedWithItsMovies)
{
    std::string path;
    {
        // With a runtime folder given, the run folder is expected under runtime/zandrel, with a
        // name starting "run-".
        RunFolder folder = RunFolder::create(temp().string(), runtime().string());
        path = folder.path();
        EXPECT_TRUE(startsWith(path, parent() / "run-")) << path;
        // The path ends in '/', so file names are joined by plain concatenation, as the write two
        // lines down does.
        EXPECT_EQ(path.back(), '/');
        // Masking with perms::all drops the set-id and sticky bits, so this asks for exactly owner
        // read, write and search, mode 0700, on the shared parent.
        EXPECT_EQ(fs::status(parent()).permissions() & fs::perms::all, fs::perms::owner_all);
        testsupport::writeFile(path + "00811226313404080293736873134282.TMP", "movie");
    }
    // The folder is gone together with the file written into it, while the shared parent stays for
    // other runs.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(parent()));

    // Without a runtime folder, the parent is the user's own in the temporary directory.
    RunFolder folder = RunFolder::create(temp().string(), "");
    // With an empty runtime argument the parent moves into the temporary folder and is named after
    // the effective user id, e.g. tmp/zandrel-1000/run-….
    EXPECT_TRUE(startsWith(folder.path(), temp() / ("zandrel-" + std::to_string(::geteuid())) / "run-"))
        << folder.path();
}

TEST_F(RunFolderTest, FoldersOfEndedRunsAreRemovedThoseOfLiveRunsKept)
{
    // This run keeps its folder, and presumably its lock, for the whole test, so the sweep done by
    // the later create() must leave its file alone.
    RunFolder live = RunFolder::create(temp().string(), runtime().string());
    testsupport::writeFile(live.path() + "movie.TMP", "live");

    // A run that was killed: its folder stays behind, its lock died with it.
    int pipeFds[2];
    // The pipe carries the path of the child's folder back to the parent process.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child makes a folder and a file the same way, then reports the path and ends through
        // _exit.
        RunFolder killed = RunFolder::create(temp().string(), runtime().string());
        testsupport::writeFile(killed.path() + "movie.TMP", "left");
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], killed.path().data(), killed.path().size());
        ::_exit(0); // no destructor runs
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    // A single read is taken to collect the whole path, since the child sends it in one write.
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A positive count means the child got as far as creating its folder and reporting it.
    ASSERT_GT(got, 0);
    const std::string killedPath(buffer, size_t(got));
    // The leftover is confirmed before the next create(), so its absence afterwards can only come
    // from that call.
    ASSERT_TRUE(fs::exists(killedPath + "movie.TMP"));

    // Leftovers of another kind: a folder whose run crashed before locking
    // it, and a link under a run's name, which is never followed.
    fs::create_directory(parent() / "run-crashed");
    const fs::path outside = base() / "outside";
    fs::create_directory(outside);
    testsupport::writeFile(outside / "keep", "keep");
    // The link carries a run folder's name but points outside the parent; the sweep may remove the
    // link but must not reach outside/keep.
    fs::create_directory_symlink(outside, parent() / "run-link");

    // Creating another run is what sweeps the parent; no other call is made between here and the
    // checks.
    RunFolder next = RunFolder::create(temp().string(), runtime().string());
    EXPECT_FALSE(fs::exists(killedPath));
    EXPECT_FALSE(fs::exists(parent() / "run-crashed"));
    EXPECT_EQ(testsupport::readFile(outside / "keep"), "keep");
    EXPECT_EQ(testsupport::readFile(live.path() + "movie.TMP"), "live");
    // The new run gets a name of its own, distinct from that of the live run still holding its
    // folder.
    EXPECT_NE(next.path(), live.path());
}

TEST_F(RunFolderTest, AnUnusableParentIsRefusedInOneLineAndTheRunGoesOn)
{
    // The victim is what the planted links point at; it is checked to be empty after each case,
    // proving nothing was created through a link.
    const fs::path victim = base() / "victim";
    fs::create_directory(victim);
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"a link", [&] { fs::create_directory_symlink(victim, parent()); }, "it is a symbolic link"},
        {"a link to nowhere", [&] { fs::create_symlink(base() / "nowhere", parent()); }, "it is a symbolic link"},
        {"a file", [&] { testsupport::writeFile(parent(), ""); }, "it is not a folder"},
        {"a folder others may enter",
         [&] {
             fs::create_directory(parent());
             fs::permissions(parent(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
         },
         "its mode is 0777, not 0700"},
        {"another user's folder",
         [&] {
             fs::create_directory(parent());
             fs::permissions(parent(), fs::perms::owner_all);
             // Changing the owner works only for root; otherwise the folder is removed, and the
             // check on symlink_status skips the case.
             if (::chown(parent().c_str(), 65534, 65534) != 0)
                 fs::remove(parent()); // not root: nothing to plant
         },
         "it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all on a symlink removes the link itself, not its target, so the victim survives
        // from one case to the next.
        fs::remove_all(parent());
        c.plant();
        // symlink_status is used so that a dangling link still counts as planted; status would
        // follow it and report nothing there.
        if (!fs::exists(fs::symlink_status(parent())))
            continue;
        // Stderr is captured around create() so the test can require exactly one line, holding the
        // case's reason.
        testing::internal::CaptureStderr();
        std::string path;
        {
            RunFolder folder = RunFolder::create(temp().string(), runtime().string());
            path = folder.path();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            // Refusing the parent does not stop the run: the folder falls back to
            // tmp/zandrel-run-…, still mode 0700, and still removed with its contents.
            EXPECT_TRUE(startsWith(path, temp() / "zandrel-run-")) << path;
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
            testsupport::writeFile(path + "movie.TMP", "movie");
        }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_empty(victim));
    }
}
