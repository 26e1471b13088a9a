// A folder as a slow share serves it: while switched on, every open of this executable (open,
// openat and their fortified forms, from any caller, the program's code included) waits 1 ms
// first, and the opens of case files (names ending in ".dt" or ".part") are counted. Linking
// kx30_bench_slow_opens puts these functions in front of the C library's; nothing of it is in
// the program.
#pragma once

namespace slow_opens {
void Enable(bool on);
// Opens of any file, and of case files, since the last Enable(true).
long Opens();
long CaseFileOpens();
// The most opens that were waiting at the same time since the last Enable(true).
long MostInFlight();
} // namespace slow_opens
