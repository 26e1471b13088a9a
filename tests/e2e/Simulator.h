// kx30-devsim as a child process for the end-to-end downloads, and the expected case files of
// its generated tests.
#pragma once

#include "ProtocolKit.h"

#include <string>
#include <sys/types.h>
#include <vector>

class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& args);
    ~Simulator(); // SIGTERM, then waits
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The terminal the application opens (the simulator's first line of output).
    const std::string& device() const { return device_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};

// The simulator's generated tests (same count, seed and samples as its options), as test values.
std::vector<kit::StoredTest> GeneratedTests(int count, unsigned seed, int samples);
// The bytes the simulator sends for them in one transfer at 115200 bit/s.
kit::Bytes GeneratedTransfer(int count, unsigned seed, int samples, const std::string& serial = {});
