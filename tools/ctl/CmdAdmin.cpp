// kx30ctl admin: provisions the administrator login of the device serial-number service in
// System.ini of the current folder (the program folder): the name and an Argon2id hash of the
// password, never the password itself. Without them every administrator login fails.
#include "CtlCommand.h"
#include "base/AppPaths.h"
#include "device/AdministratorLogin.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sodium.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "  admin set NAME [--password-stdin] [--ini FILE]\n"
    "                                the serial-number service's administrator: NAME and a\n"
    "                                hash of the password (asked twice without echo, or one\n"
    "                                line of standard input) into System.ini\n"
    "  admin clear [--ini FILE]      removes the administrator; every login fails";

void Error(const std::string& text) {
    std::fprintf(stderr, "kx30ctl admin: %s\n", text.c_str());
}

// Echo stays off only while a password is typed, even when the user presses Ctrl-C.
termios gSavedTerminal;
volatile std::sig_atomic_t gEchoOff = 0;

extern "C" void RestoreEchoAndExit(int sig) {
    if (gEchoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
            return;
        termios t = gSavedTerminal;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        t.c_lflag |= ECHONL;
        std::signal(SIGINT, RestoreEchoAndExit);
        std::signal(SIGTERM, RestoreEchoAndExit);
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

// A string that is wiped when it goes away.
struct Secret {
    std::string text;
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { sodium_memzero(text.data(), text.size()); }
};

bool ReadLine(Secret& out) {
    if (!std::getline(std::cin, out.text))
        return false;
    if (!out.text.empty() && out.text.back() == '\r')
        out.text.pop_back();
    return true;
}

bool ReadPassword(const std::string& name, bool fromStdin, Secret& password) {
    if (fromStdin) {
        if (!ReadLine(password)) {
            Error("no password on standard input");
            return false;
        }
        return true;
    }
    if (!isatty(STDIN_FILENO)) {
        Error("standard input is not a terminal; use --password-stdin");
        return false;
    }
    Secret again;
    EchoOff quiet;
    std::fprintf(stderr, "Administrator password for %s: ", name.c_str());
    std::fflush(stderr);
    const bool first = ReadLine(password);
    std::fprintf(stderr, "Repeat the password: ");
    std::fflush(stderr);
    if (!first || !ReadLine(again)) {
        Error("no password given");
        return false;
    }
    if (again.text != password.text) {
        Error("the two passwords differ");
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage:\n%s\n", kUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    const std::string& sub = args[0];
    std::vector<std::string> names;
    bool fromStdin = false;
    fs::path ini = AppPaths::FromProgramFolder(fs::current_path()).settingsFile;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password-stdin" && sub == "set") {
            fromStdin = true;
        } else if (a == "--ini" && i + 1 < args.size()) {
            ini = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            Error("unknown or incomplete argument '" + a + "'");
            return Usage();
        } else {
            names.push_back(a);
        }
    }
    if (sub == "clear" && names.empty()) {
        if (!ClearAdministrator(ini)) {
            Error("cannot write " + ini.string());
            return kExitFailure;
        }
        std::fprintf(stderr, "kx30ctl admin: administrator removed from %s\n",
                     ini.string().c_str());
        return kExitOk;
    }
    if (sub != "set" || names.size() != 1)
        return Usage();

    const std::string& name = names[0];
    Secret password;
    if (!ReadPassword(name, fromStdin, password))
        return kExitFailure;
    switch (StoreAdministrator(ini, name, password.text)) {
    case AdminStoreResult::Stored:
        std::fprintf(stderr, "kx30ctl admin: administrator %s stored in %s\n", name.c_str(),
                     ini.string().c_str());
        return kExitOk;
    case AdminStoreResult::BadName:
        Error("the name must be 1 to 64 bytes without control characters or blanks at its ends");
        return kExitUsage;
    case AdminStoreResult::BadPassword:
        Error("the password must be 1 to 64 bytes without control characters");
        return kExitFailure;
    case AdminStoreResult::HashFailed:
        Error("the password could not be hashed (out of memory?)");
        return kExitFailure;
    case AdminStoreResult::WriteFailed:
        Error("cannot write " + ini.string());
        return kExitFailure;
    }
    return kExitFailure;
}

const CtlRegistration reg{"admin", kUsage, Run};

} // namespace
