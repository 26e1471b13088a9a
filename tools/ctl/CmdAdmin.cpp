// kx30ctl admin: provisions the administrator login of the device serial-number service in
// System.ini of the current folder (the program folder): the name and an Argon2id hash of the
// password, never the password itself. Without them every administrator login fails.
#include "CtlCommand.h"
#include "CtlPassword.h"
#include "base/AppPaths.h"
#include "device/AdministratorLogin.h"

#include <cstdio>
#include <filesystem>
#include <string>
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

// Binds the shared password dialogue to this command's prompt and error output. On false the
// caller returns without a message of its own.
bool ReadPassword(const std::string& name, bool fromStdin, Secret& password) {
    return ReadPasswordTwice("Administrator password for " + name + ": ", fromStdin, password,
                             Error);
}

int Usage() {
    std::fprintf(stderr, "usage:\n%s\n", kUsage);
    return kExitUsage;
}

// Parses everything first, then clears or stores. No password is asked for until the arguments are
// known to be complete, and the password itself is never printed.
int Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    const std::string& sub = args[0];
    std::vector<std::string> names;
    bool fromStdin = false;
    // The default file depends on the folder the command is started in; --ini replaces it, and the
    // last --ini wins.
    fs::path ini = AppPaths::FromProgramFolder(fs::current_path()).settingsFile;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepted with "set" only. After "clear" it falls through to the branch for unknown
        // options and is refused.
        if (a == "--password-stdin" && sub == "set") {
            fromStdin = true;
        } else if (a == "--ini" && i + 1 < args.size()) {
            // The increment consumes the file name, so it is not read again as a NAME. An --ini in
            // last place has no value and ends in the error branch.
            ini = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            Error("unknown or incomplete argument '" + a + "'");
            return Usage();
        } else {
            // Names are collected rather than checked here, so that options may stand before or
            // after NAME. A name beginning with '-' never gets this far.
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
    // Catches an unknown subcommand, "clear" with a name, and "set" with no name or more than one.
    if (sub != "set" || names.size() != 1)
        return Usage();

    const std::string& name = names[0];
    Secret password;
    if (!ReadPassword(name, fromStdin, password))
        return kExitFailure;
    // A bad name is a mistake on the command line and gives the usage status; a bad password was
    // typed or piped in and gives the failure status, as hashing and writing errors do.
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
    // Reached only for a value outside the cases above, which all return.
    return kExitFailure;
}

const CtlRegistration reg{"admin", kUsage, Run};

} // namespace
