/*
 * Gathers file, text and process helpers for the tests. runInChild forks, so code that may hang,
 * use too much memory or need dropped privileges runs in a separate process; runBounded and
 * runUnprivileged are its two preset sets of limits.
 */
#include "test_support.h"

#include "code_page.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::filesystem::path testData(const std::string& relative)
{
#ifdef ZANDREL_TESTDATA_DIR
    return std::filesystem::path(ZANDREL_TESTDATA_DIR) / relative;
#else
    return std::filesystem::path("../shared/testdata") / relative;
#endif
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both opening and writing, so this one check reports either failure.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void copyTree(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::function<std::string(const std::string&)>& rename)
{
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        const std::filesystem::path target = to / (rename ? rename(name) : name);
        // Folders recurse; files go through copy_file, which with default options throws when the
        // target already exists.
        if (entry.is_directory())
            copyTree(entry.path(), target, rename);
        else
            std::filesystem::copy_file(entry.path(), target);
    }
}

std::string encoded(const char* codePage, const std::string& utf8)
{
    const std::optional<std::string> text = inCodePage(codePage, utf8);
    // This check is non-fatal, so the test goes on with an empty string.
    EXPECT_TRUE(text) << codePage << ": " << utf8;
    return text.value_or(std::string());
}

std::string lowered(std::string name)
{
    for (char& c : name)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return name;
}

std::string raised(std::string name)
{
    for (char& c : name)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return name;
}

int runInChild(const std::function<int()>& body, const ChildLimits& limits)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (limits.unprivileged && geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups first, then the group, then the user: once the user id is given up, the
            // process could no longer change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(125);
        }
        if (limits.seconds)
            alarm(limits.seconds); // SIGALRM ends the child
#if !defined(__SANITIZE_ADDRESS__)
        if (limits.memory) {
            const rlimit memory{limits.memory, limits.memory};
            if (setrlimit(RLIMIT_AS, &memory) != 0)
                _exit(124);
        }
#endif
        // A throwing body yields 126, a failed privilege drop 125 and a failed memory limit 124;
        // all of these come back to the caller as ordinary results.
        int result = 126;
        try {
            result = body();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    // A child ended by a signal, such as the alarm's SIGALRM, gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int runBounded(const std::function<int()>& body, bool unprivileged)
{
    // That is 20 seconds and 1 << 30 bytes, which is 1 GiB.
    return runInChild(body, {unprivileged, 20, std::size_t(1) << 30});
}

int runUnprivileged(const std::function<int()>& body)
{
    return runInChild(body, {true, 0, 0});
}

} // namespace testsupport
