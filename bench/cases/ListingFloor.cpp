// The listings' floor as a program of its own, so that it is timed as kx30ctl is: started as a
// process, its output to the same sink. `bench_listing_floor FOLDER [THREADS]` (six by default,
// the scan's count on a local disk).
#include "FolderFloor.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_listing_floor FOLDER [THREADS]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : 6;
    if (threads < 1)
        return 2;
    ReadFolderFloor(argv[1], static_cast<unsigned>(threads), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
