// Runs a program of ours on input it must not be trusted with (the .mdb reader on a file that
// may be damaged), so that whatever the program does stays in its own process: its memory and
// processor time are limited, its standard output is read only up to a size, and it is killed
// at a wall-clock deadline. The spawn is this one function, so that another system needs only
// another body (POSIX fork and exec here).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ProcessLimits {
    std::chrono::milliseconds deadline{30000}; // wall clock, from the start
    std::size_t maxOutput = 64u << 20;         // bytes of standard output
    std::uint64_t addressSpace = 512u << 20;   // RLIMIT_AS of the child, bytes
    unsigned cpuSeconds = 20;                  // RLIMIT_CPU of the child
};

struct ProcessOutcome {
    enum class End {
        Exited,        // `code` is the exit status
        Signalled,     // `code` is the signal (a crash, or the processor-time limit)
        TimedOut,      // killed at the deadline
        TooMuchOutput, // killed when its output passed the bound
        NotStarted     // `startError` says why
    } end = End::NotStarted;
    int code = 0;
    std::string output; // standard output, at most the bound
    std::string startError;
};

// Runs `program` with `args` (argv[1]...), standard input and error on the null device, no other
// open file of this process, and `limits`. Always waits for the child, so none is left behind.
ProcessOutcome RunBoundedProcess(const std::filesystem::path& program,
                                 const std::vector<std::string>& args, const ProcessLimits& limits);
