// kx30ctl's password prompt on a terminal (a pseudo-terminal here): the password is typed twice
// without echo and only its hash is stored; a Ctrl-C at the prompt ends the program as the signal
// does and leaves the terminal echoing again.
#include "TempFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs kx30ctl as a child on a terminal of its own. If the setup or the fork fails, pid stays at
// -1, so a test checks pid before anything else.
struct Prompt {
    int master = -1;
    // Holding it open also keeps the terminal alive after the program ends, so its echo mode and
    // last output can still be read.
    int slave = -1; // the parent's own handle on the terminal, to read its modes
    pid_t pid = -1;
    std::string seen; // everything the program wrote to the terminal

    explicit Prompt(const std::filesystem::path& ini) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        const std::string name = ::ptsname(master);
        slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            ::setsid(); // the terminal becomes the program's controlling terminal
            // Opened without O_NOCTTY, unlike the parent's handle, or the new session would have
            // no controlling terminal.
            const int fd = ::open(name.c_str(), O_RDWR);
            if (fd < 0)
                _exit(126);
            for (int to : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(fd, to);
            ::execl(KX30CTL, KX30CTL, "admin", "set", "Bob", "--ini", ini.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Prompt() {
        // A result of 0 means the child still runs, as after a failed assertion. Once wait() has
        // set pid to -1 this is skipped.
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave})
            if (fd >= 0)
                ::close(fd);
    }

    // Reads the terminal until `text` has appeared (false after 10 s).
    bool waitFor(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searches everything seen so far, so a prompt split over two reads is found and one
        // already read returns at once.
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                seen.append(buf, std::size_t(n));
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
        }
        return true;
    }
    void type(const std::string& line) {
        ASSERT_EQ(::write(master, line.data(), line.size()), ssize_t(line.size()));
    }
    bool echoing() const {
        termios t{};
        return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Keeps the destructor from signalling a process that has been reaped.
        pid = -1;
        return status;
    }
};

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(CtlPasswordPrompt, ThePasswordIsTypedTwiceUnseenAndOnlyItsHashIsStored) {
    TempFolder dir;
    const auto ini = dir / "System.ini";
    Prompt prompt(ini);
    ASSERT_GT(prompt.pid, 0);
    ASSERT_TRUE(prompt.echoing());
    ASSERT_TRUE(prompt.waitFor("Administrator password for Bob: ")) << prompt.seen;
    // The prompt is already visible, so echo must have been turned off before it was written.
    EXPECT_FALSE(prompt.echoing());
    prompt.type("S3cret-pass\n");
    ASSERT_TRUE(prompt.waitFor("Repeat the password: ")) << prompt.seen;
    prompt.type("S3cret-pass\n");
    const int status = prompt.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << prompt.seen;
    EXPECT_TRUE(prompt.echoing());
    // The result is ignored: the call drains the terminal into seen, so the search below covers
    // the final output too.
    prompt.waitFor("stored"); // the rest of what it wrote
    EXPECT_EQ(prompt.seen.find("S3cret"), std::string::npos) << prompt.seen;
    const std::string stored = ReadAll(ini);
    EXPECT_NE(stored.find("ADMINNAME=Bob"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("S3cret"), std::string::npos);
}

TEST(CtlPasswordPrompt, ACtrlCAtThePromptEndsTheProgramAndTheTerminalEchoesAgain) {
    // Both signals are sent with kill, not typed, and each gets a fresh folder and terminal.
    for (int sig : {SIGINT, SIGTERM}) {
        TempFolder dir;
        Prompt prompt(dir / "System.ini");
        ASSERT_GT(prompt.pid, 0);
        ASSERT_TRUE(prompt.waitFor("Administrator password for Bob: ")) << prompt.seen;
        ASSERT_FALSE(prompt.echoing());
        ::kill(prompt.pid, sig);
        const int status = prompt.wait();
        // The program must die of the signal itself; exiting with a status of its own would fail
        // here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(prompt.echoing()) << "signal " << sig;
        // No password was completed, so nothing may have been written.
        EXPECT_FALSE(std::filesystem::exists(dir / "System.ini"));
    }
}
