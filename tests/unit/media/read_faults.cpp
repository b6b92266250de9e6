#include "read_faults.h"

#include <dlfcn.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace mediatest {

ReadFaults& readFaults()
{
    static ReadFaults faults;
    return faults;
}

} // namespace mediatest

namespace {

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    const std::int64_t from = mediatest::readFaults().preadFrom;
    if (from >= 0 && offset + std::int64_t(count) > from) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t count, unsigned flags)
{
    static const auto real
        = next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    if (mediatest::readFaults().kernelCopyUnsupported || mediatest::readFaults().kernelCopyFails) {
        errno = mediatest::readFaults().kernelCopyFails ? EIO : EXDEV;
        return -1;
    }
    return real(in, inOffset, out, outOffset, count, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count)
{
    static const auto real = next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    if (mediatest::readFaults().kernelCopyUnsupported || mediatest::readFaults().kernelCopyFails) {
        errno = mediatest::readFaults().kernelCopyFails ? EIO : EINVAL;
        return -1;
    }
    return real(out, in, offset, count);
}

} // extern "C"
