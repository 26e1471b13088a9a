#include "CtlPassword.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios gSavedTerminal;
volatile std::sig_atomic_t gEchoOff = 0;

// What SIGINT and SIGTERM did before the prompt (the default, or the clean-up of an export under
// way); they do it again afterwards, and on a signal at the prompt once the echo is back.
constexpr int kPromptSignals[] = {SIGINT, SIGTERM};
struct sigaction gBefore[2];
bool gInstalled[2] = {false, false};

extern "C" void RestoreTerminalAndExit(int sig) {
    if (gEchoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    gEchoOff = 0;
    for (int i = 0; i < 2; ++i)
        if (kPromptSignals[i] == sig)
            sigaction(sig, &gBefore[i], nullptr);
    raise(sig);
}

// Echo stays off only while a password is typed.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
            return;
        termios t = gSavedTerminal;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        t.c_lflag |= ECHONL;
        for (int i = 0; i < 2; ++i) {
            // An ignored signal (nohup) stays ignored.
            gInstalled[i] = sigaction(kPromptSignals[i], nullptr, &gBefore[i]) == 0 &&
                            gBefore[i].sa_handler != SIG_IGN;
            if (gInstalled[i]) {
                struct sigaction sa {};
                sa.sa_handler = RestoreTerminalAndExit;
                sigemptyset(&sa.sa_mask);
                sigaction(kPromptSignals[i], &sa, nullptr);
            }
        }
        gEchoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
    }
    ~EchoOff() {
        if (gEchoOff)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
        gEchoOff = 0;
        for (int i = 0; i < 2; ++i)
            if (gInstalled[i])
                sigaction(kPromptSignals[i], &gBefore[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

// One line; a password is short, so a longer line (or an endless stream) is refused unread.
bool ReadLine(Secret& out) {
    constexpr std::size_t kMaxLine = 4096;
    out.text.clear();
    out.text.reserve(kMaxLine); // no reallocation leaves a copy of the password behind
    int c = 0;
    while ((c = std::cin.get()) != std::char_traits<char>::eof() && c != '\n') {
        if (out.text.size() == kMaxLine)
            return false;
        out.text.push_back(static_cast<char>(c));
    }
    if (c == std::char_traits<char>::eof() && out.text.empty())
        return false;
    if (!out.text.empty() && out.text.back() == '\r')
        out.text.pop_back();
    return true;
}

} // namespace

Secret::~Secret() {
    sodium_memzero(text.data(), text.size());
}

bool ReadPasswordTwice(const std::string& prompt, bool fromStdin, Secret& password,
                       const std::function<void(const std::string&)>& error) {
    if (fromStdin) {
        if (!ReadLine(password)) {
            error("no password on standard input");
            return false;
        }
        return true;
    }
    if (!isatty(STDIN_FILENO)) {
        error("standard input is not a terminal; use --password-stdin");
        return false;
    }
    Secret again;
    EchoOff quiet;
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    const bool first = ReadLine(password);
    std::fprintf(stderr, "Repeat the password: ");
    std::fflush(stderr);
    // When the first line could not be read, the second is not asked of the input again.
    if (!first || !ReadLine(again)) {
        error("no password given");
        return false;
    }
    if (again.text != password.text) {
        error("the two passwords differ");
        return false;
    }
    return true;
}
