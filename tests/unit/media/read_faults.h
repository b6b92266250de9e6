#pragma once
// Read errors on demand, for the extraction tests: this test program puts
// its own pread, copy_file_range and sendfile in front of the C library's,
// and they fail with EIO while a fault is armed. A disc with a scratch, or
// a network share that drops, fails this way.
#include <cstdint>

namespace mediatest {

struct ReadFaults {
    // A pread that reads any byte at or after this offset fails; -1: none.
    std::int64_t preadFrom = -1;
    // The kernel's copies fail as a bad medium makes them.
    bool kernelCopyFails = false;
    // The kernel's copies are not available (another file system), so the
    // copy falls back to reading through a buffer.
    bool kernelCopyUnsupported = false;
};

// The faults in force; all off after a test (see ArmedReadFaults).
ReadFaults& readFaults();

// Arms faults for one scope.
class ArmedReadFaults {
public:
    explicit ArmedReadFaults(ReadFaults faults) { readFaults() = faults; }
    ~ArmedReadFaults() { readFaults() = ReadFaults(); }
};

} // namespace mediatest
