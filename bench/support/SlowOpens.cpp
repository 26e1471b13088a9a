/*
 * Each open wrapper here first runs Delay on its path, then hands the call to the next definition
 * of open or openat in the library search order. Delay updates atomic counters shared by all
 * threads and sleeps, or returns at once while the switch is off. Enable zeroes the figures, and
 * the getters still read them after switching off.
 */
#include "SlowOpens.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <thread>

namespace {
std::atomic<bool> gOn{false};
std::atomic<long> gOpens{0};
std::atomic<long> gCaseOpens{0};
std::atomic<long> gInFlight{0};
std::atomic<long> gMostInFlight{0};

bool EndsWith(const char* s, const char* tail) {
    const std::size_t n = std::strlen(s), t = std::strlen(tail);
    // The length test comes first, so s + n - t never points before the start of a short name.
    return n >= t && std::strcmp(s + n - t, tail) == 0;
}

void Delay(const char* path) {
    if (!gOn.load(std::memory_order_relaxed))
        return;
    gOpens.fetch_add(1, std::memory_order_relaxed);
    if (path && (EndsWith(path, ".dt") || EndsWith(path, ".part")))
        gCaseOpens.fetch_add(1, std::memory_order_relaxed);
    // The opens waiting together: what a share sees of the program's reads in flight.
    const long now = gInFlight.fetch_add(1) + 1;
    // A failed exchange reloads most: with now 3 and most 2, another thread storing 5 ends the
    // loop and 5 stays.
    for (long most = gMostInFlight.load();
         now > most && !gMostInFlight.compare_exchange_weak(most, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Counted down before the real open runs, so only the waits overlap in this figure.
    gInFlight.fetch_sub(1);
}

mode_t ModeArgument(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

int RealOpen(const char* path, int flags, mode_t mode) {
    // Calling open by name would re-enter the wrapper below; RTLD_NEXT skips this definition. The
    // lookup runs once.
    static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}
int RealOpenAt(int dir, const char* path, int flags, mode_t mode) {
    static const auto real = reinterpret_cast<OpenAtFn>(dlsym(RTLD_NEXT, "openat"));
    return real(dir, path, flags, mode);
}
} // namespace

namespace slow_opens {
void Enable(bool on) {
    // gInFlight is not reset, because opens still asleep will subtract themselves later.
    if (on) {
        gOpens = 0;
        gCaseOpens = 0;
        gMostInFlight = 0;
    }
    gOn = on;
}
long Opens() {
    return gOpens.load();
}
long CaseFileOpens() {
    return gCaseOpens.load();
}
long MostInFlight() {
    return gMostInFlight.load();
}
} // namespace slow_opens

extern "C" int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    Delay(path);
    return RealOpen(path, flags, mode);
}
// This form carries no mode, so 0 goes to the plain open.
extern "C" int __open_2(const char* path, int flags) {
    Delay(path);
    return RealOpen(path, flags, 0);
}
extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArgument(flags, ap);
    va_end(ap);
    Delay(path);
    return RealOpenAt(dir, path, flags, mode);
}
extern "C" int __openat_2(int dir, const char* path, int flags) {
    Delay(path);
    return RealOpenAt(dir, path, flags, 0);
}
