// kx30-session-fixture DIR: writes the hand-shaped test session of SessionFixture.h into DIR, for
// the standard report's screenshots (docs/screenshots/make-standard-screenshots.sh).
#include "SessionFixture.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx30-session-fixture DIR\n");
        return 2;
    }
    return WriteStandardSession(argv[1]) ? 0 : 1;
}
