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

extern "C" void RestoreTerminalAndExit(int sig) {
    if (gEchoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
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
        std::signal(SIGINT, RestoreTerminalAndExit);
        std::signal(SIGTERM, RestoreTerminalAndExit);
        gEchoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
    }
    ~EchoOff() {
        if (gEchoOff)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
        gEchoOff = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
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
