/*
 * Drives both sides of a link test through file descriptors. Send and Receive move bytes over the
 * master end of a pseudo-terminal, which CloseMaster can hang up early. Simulator runs start in
 * Spawn, which hands back a pipe on the child's output: DevsimProcess takes one line from it and
 * leaves the child running, while RunDevsim drains it and then reaps the child. In master_ and
 * pid_, -1 means there is nothing left to release.
 */
#include "PtyPair.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_ = name;
}

PtyPair::~PtyPair() {
    CloseMaster();
}

void PtyPair::CloseMaster() {
    // Resetting to -1 lets a test hang up early without the destructor closing a reused descriptor
    // number.
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

termios PtyPair::lineSettings() const {
    termios tio{};
    ::tcgetattr(master_, &tio);
    return tio;
}

void PtyPair::Send(const std::vector<std::uint8_t>& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("short write to the pseudo-terminal");
}

std::vector<std::uint8_t> PtyPair::Receive(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> got;
    auto deadline = Clock::now() + limit;
    while (got.size() < count && Clock::now() < deadline) {
        pollfd p{master_, POLLIN, 0};
        // Waits in 20 ms slices so that the deadline is checked even on a silent line.
        const int ready = ::poll(&p, 1, 20);
        if (ready > 0 && !(p.revents & POLLIN)) {
            // Nobody holds the other end: poll returns at once, so wait instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (ready <= 0)
            continue;
        std::uint8_t buf[256];
        // Never takes more than is still wanted, so later bytes stay queued: a count of 300 reads
        // at most 256, then 44.
        ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    }
    return got;
}

namespace {

pid_t Spawn(const std::vector<std::string>& args, int& outFd) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        std::string program = KX30_DEVSIM;
        argv.push_back(program.data());
        // execv wants writable pointers; they point into this copy, which must not change size
        // afterwards.
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The caller closes this end. Reads on it end once the child's write end is gone.
    outFd = pipeFds[0];
    return pid;
}

std::string ReadAll(int fd, bool firstLineOnly) {
    std::string text;
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (firstLineOnly && c == '\n')
            break;
        text += c;
    }
    return text;
}

} // namespace

DevsimProcess::DevsimProcess(const std::vector<std::string>& args) {
    int out = -1;
    pid_ = Spawn(args, out);
    path_ = ReadAll(out, true);
    ::close(out);
}

DevsimProcess::~DevsimProcess() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Three seconds to end by itself, then a signal that cannot be ignored.
    if (!WaitExit(std::chrono::seconds(3))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> DevsimProcess::WaitExit(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // Death by SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int RunDevsim(const std::vector<std::string>& args, std::string* out) {
    int fd = -1;
    pid_t pid = Spawn(args, fd);
    // Drained before waiting: a child blocked on a full pipe would never exit.
    std::string text = ReadAll(fd, false);
    ::close(fd);
    if (out)
        *out = text;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
