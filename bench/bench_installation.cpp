// Writes a benchmark installation for whole-program measurements:
// bench_installation DIR ENTRIES  (the generated catalogue: 2,000 classes,
// ENTRIES entries), or bench_installation DIR empty (no classes, no entries).
#include "bench_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_installation DIR ENTRIES|empty\n");
        return 2;
    }
    const std::string what = argv[2];
    try {
        bench::writeInstallation(argv[1], what == "empty" ? bench::emptyCatalogue() : bench::catalogue(std::atoi(argv[2])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_installation: %s\n", e.what());
        return 1;
    }
    return 0;
}
