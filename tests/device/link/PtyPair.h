// Test helpers for the link: a pseudo-terminal whose master end the test holds (the device's
// side), and the simulator as a child process.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slave_; }
    int master() const { return master_; }
    termios lineSettings() const; // what the host set on its end
    void Send(const std::vector<std::uint8_t>& bytes);
    // Bytes the host wrote, waiting up to `limit` for `count` of them.
    std::vector<std::uint8_t> Receive(std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(2));
    void CloseMaster();

private:
    int master_ = -1;
    std::string slave_;
};

class DevsimProcess {
public:
    explicit DevsimProcess(const std::vector<std::string>& args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // The first line the simulator printed: its terminal's path (empty if it printed none).
    const std::string& path() const { return path_; }
    // Exit status when it ended within `limit`, else nullopt.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::string path_;
};

// Runs the simulator to completion and returns its exit status (for --dump and --help).
int RunDevsim(const std::vector<std::string>& args, std::string* out = nullptr);
