/*
 * Opens and reads files that must be regular files, optionally inside an installation root, and
 * creates new files without following links. openRegularFile first stats the name and then
 * resolves the name and the root with realpath. It then opens without blocking and compares the
 * descriptor's device and inode with the earlier stat, and last checks the kernel's path for the
 * descriptor against the root. readRegularFile builds on it and adds a size limit, checked before
 * reading and again while reading. Failures go into an optional FileProblem, and its reason()
 * turns them into words.
 */
#include "platform/careful_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Fills *problem only when one is given and always returns -1, so a caller can return its result
// directly as a failed descriptor.
int refuse(FileProblem* problem, FileProblem::Kind kind, int error = 0, std::string realPath = {})
{
    if (problem) {
        problem->kind = kind;
        problem->error = error;
        problem->realPath = std::move(realPath);
    }
    return -1;
}

std::optional<std::string> realPathOf(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool liesInside(const std::string& path, const std::string& root)
{
    // With a root of "/", the general rule below would demand a second slash, so any absolute path
    // counts as inside instead.
    if (root == "/")
        return !path.empty() && path.front() == '/';
    // Requires a '/' right after the root, so /opt/game-old is not inside /opt/game, and the root
    // is not inside itself.
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Where an open descriptor's file really is, as the kernel knows it; empty
// where /proc is not mounted.
std::string pathOfDescriptor(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not terminate the text, and a result that fills the buffer may be cut short,
    // so it is dropped as empty.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 && std::size_t(n) < sizeof buffer ? std::string(buffer, std::size_t(n)) : std::string();
}

std::string sizeText(std::uint64_t bytes)
{
    // Only exact multiples of 1 MiB are shown in MiB: 1048576 gives "1 MiB" and 1048577 gives
    // "1048577 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string FileProblem::reason() const
{
    switch (kind) {
    case None:
        return {};
    case Missing:
        // Missing with error 0 still gives the text for ENOENT.
        return std::strerror(error ? error : ENOENT);
    case NotRegular:
        return error == EISDIR ? "it is a folder" : "it is not a regular file";
    case Outside:
        return "it leads outside the installation (to \"" + realPath + "\")";
    case TooLarge:
        return "it is larger than " + sizeText(limit);
    case Failed:
        break;
    }
    return std::strerror(error);
}

int openRegularFile(const std::string& path, const std::string& root, FileProblem* problem)
{
    if (problem)
        *problem = FileProblem();
    // Look before opening: a pipe would block the open, and opening some
    // devices does something of its own.
    struct stat before {};
    // stat follows links, so a link to a regular file passes here; whether it stays in the
    // installation is judged on the resolved path below.
    if (::stat(path.c_str(), &before) != 0)
        return refuse(problem, errno == ENOENT || errno == ENOTDIR ? FileProblem::Missing : FileProblem::Failed,
                      errno);
    if (!S_ISREG(before.st_mode))
        return refuse(problem, FileProblem::NotRegular, S_ISDIR(before.st_mode) ? EISDIR : 0);

    std::string realRoot;
    if (!root.empty()) {
        const auto resolvedRoot = realPathOf(root);
        if (!resolvedRoot)
            return refuse(problem, FileProblem::Failed, errno);
        realRoot = *resolvedRoot;
        const auto real = realPathOf(path);
        if (!real)
            return refuse(problem, FileProblem::Failed, errno);
        if (!liesInside(*real, realRoot))
            return refuse(problem, FileProblem::Outside, 0, *real);
    }

    // O_NONBLOCK keeps a pipe that took the name after the stat from blocking the open, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refuse(problem, errno == ENOENT ? FileProblem::Missing : FileProblem::Failed, errno);
    // The name may have been pointed elsewhere between the look and the open.
    struct stat opened {};
    // Any difference in device or inode from the earlier stat is reported as NotRegular, and the
    // descriptor is closed.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino) {
        ::close(fd);
        return refuse(problem, FileProblem::NotRegular);
    }
    if (!realRoot.empty()) {
        // This is empty where /proc is missing, and then only the realpath check above applies.
        const std::string where = pathOfDescriptor(fd);
        if (!where.empty() && !liesInside(where, realRoot)) {
            ::close(fd);
            return refuse(problem, FileProblem::Outside, 0, where);
        }
    }
    return fd;
}

std::optional<std::string> readRegularFile(const std::string& path, const std::string& root, std::uint64_t maxSize,
                                           FileProblem* problem)
{
    const int fd = openRegularFile(path, root, problem);
    if (fd < 0)
        return std::nullopt;
    auto fail = [&](FileProblem::Kind kind, int error) -> std::optional<std::string> {
        ::close(fd);
        refuse(problem, kind, error);
        if (problem && kind == FileProblem::TooLarge)
            problem->limit = maxSize;
        return std::nullopt;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(FileProblem::Failed, errno);
    // The size is checked before any read, so an oversized file is never read; fail also records
    // maxSize in problem->limit.
    if (std::uint64_t(st.st_size) > maxSize)
        return fail(FileProblem::TooLarge, EFBIG);
    std::string out;
    out.reserve(std::size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(FileProblem::Failed, errno);
        if (n == 0)
            break;
        out.append(buffer, std::size_t(n));
        // It may grow while it is read.
        if (out.size() > maxSize)
            return fail(FileProblem::TooLarge, EFBIG);
    }
    ::close(fd);
    return out;
}

int createNewFile(const std::string& path, unsigned mode)
{
    struct stat st {};
    // Only a writable regular file owned by the effective user is unlinked. Anything else stays,
    // and the O_EXCL open below then fails with EEXIST.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0222))
        ::unlink(path.c_str()); // only the name goes: another link to the same file keeps it
    // O_EXCL fails on anything in the name's place, a link (even a dangling
    // one) included, so nothing is ever created or opened through one.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

} // namespace platform
