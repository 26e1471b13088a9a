#include "users/BoundedProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

bool Pipe(Fd& readEnd, Fd& writeEnd) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return false;
    readEnd.fd = p[0];
    writeEnd.fd = p[1];
    return true;
}

// The child's errno to the parent, which reads it as "did not start".
[[noreturn]] void ChildFailed(int report) {
    const int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
}

// Between fork and exec only async-signal-safe calls: the parent may have threads (Qt's, the
// download's) whose locks the child inherits held.
[[noreturn]] void BecomeChild(const char* program, char* const argv[], int out, int report,
                              const ProcessLimits& limits) {
    const auto fail = [report] { ChildFailed(report); };
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 2) < 0 || dup2(out, 1) < 0)
        fail();
    // Nothing else of the parent's: not its database, not its case files. (`report` is closed
    // by the exec itself.)
    if (report > 3)
        close_range(3, unsigned(report) - 1, 0);
    close_range(unsigned(report) + 1, ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Lowered, never raised: a limit the parent runs under already stays.
    const auto lower = [&](int resource, rlim_t to) {
        rlimit now{};
        if (getrlimit(resource, &now) != 0)
            fail();
        if (now.rlim_max != RLIM_INFINITY && now.rlim_max < to)
            to = now.rlim_max;
        const rlimit l{to, to};
        if (setrlimit(resource, &l) != 0)
            fail();
    };
    lower(RLIMIT_AS, rlim_t(limits.addressSpace));
    lower(RLIMIT_CPU, rlim_t(limits.cpuSeconds));
    lower(RLIMIT_CORE, 0); // a crash of a reader of a damaged file is expected, not a core
    signal(SIGPIPE, SIG_DFL);
    execv(program, argv);
    ChildFailed(report);
}
} // namespace

ProcessOutcome RunBoundedProcess(const std::filesystem::path& program,
                                 const std::vector<std::string>& args,
                                 const ProcessLimits& limits) {
    ProcessOutcome outcome;
    const std::string path = program.string();
    std::vector<std::string> strings{path};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    Fd outRead, outWrite, reportRead, reportWrite;
    if (!Pipe(outRead, outWrite) || !Pipe(reportRead, reportWrite)) {
        outcome.startError = std::strerror(errno);
        return outcome;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.startError = std::strerror(errno);
        return outcome;
    }
    if (pid == 0)
        BecomeChild(path.c_str(), argv.data(), outWrite.fd, reportWrite.fd, limits);
    outWrite.reset();
    reportWrite.reset();

    // The report pipe closes at a successful exec; before that the child writes errno to it.
    int execError = 0;
    ssize_t got;
    do
        got = read(reportRead.fd, &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    const bool started = got != ssize_t(sizeof execError);

    outcome.end = ProcessOutcome::End::Exited;
    bool killed = false;
    const auto kill9 = [&](ProcessOutcome::End why) {
        kill(pid, SIGKILL);
        outcome.end = why;
        killed = true;
    };
    char buffer[65536];
    while (started && !killed) {
        const auto left = limits.deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start);
        if (left.count() <= 0) {
            kill9(ProcessOutcome::End::TimedOut);
            break;
        }
        pollfd p{outRead.fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            kill9(ProcessOutcome::End::TimedOut);
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = read(outRead.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed its output: it has ended, or is about to
        if (outcome.output.size() + std::size_t(n) > limits.maxOutput) {
            kill9(ProcessOutcome::End::TooMuchOutput);
            break;
        }
        outcome.output.append(buffer, std::size_t(n));
    }
    // A child that closed its output but goes on running is held to the same deadline.
    int status = 0;
    while (true) {
        const pid_t w = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (w == 0) {
            if (std::chrono::steady_clock::now() - start >= limits.deadline)
                kill9(ProcessOutcome::End::TimedOut);
            else
                usleep(10000);
        }
    }
    if (!started) {
        outcome.end = ProcessOutcome::End::NotStarted;
        outcome.startError = std::strerror(execError);
    } else if (!killed && WIFSIGNALED(status)) {
        outcome.end = ProcessOutcome::End::Signalled;
        outcome.code = WTERMSIG(status);
    } else if (!killed) {
        outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return outcome;
}
