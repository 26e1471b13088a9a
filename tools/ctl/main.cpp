// kx30ctl: the companion's core from the command line, for scripts and clinics.
#include "CtlCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: kx30ctl [--program-folder DIR] COMMAND [ARGS...]\n\n"
                      "  --program-folder DIR  work on the program folder DIR (default: the "
                      "current folder);\n"
                      "                        relative paths in ARGS are then taken from DIR\n"
                      "\ncommands:\n");
    // A copy, since plain auto drops any reference: sorting it for display leaves the order of the
    // command table itself alone.
    auto cmds = CtlCommands();
    std::sort(cmds.begin(), cmds.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& c : cmds)
        std::fprintf(out, "%s\n", c.usage.c_str());
}

// Every command works on the current folder as the program folder, as the application does, so
// choosing another one is the same as starting there.
int EnterProgramFolder(const std::string& dir) {
    std::error_code ec;
    // An empty name can come from "--program-folder=" with nothing after the sign. With `ec`
    // passed, is_directory answers false instead of throwing when the path cannot be examined, so
    // that case ends here too.
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "kx30ctl: no such folder: %s\n", dir.c_str());
        return kExitUsage;
    }
    std::filesystem::current_path(dir, ec);
    if (ec) {
        std::fprintf(stderr, "kx30ctl: cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
        return kExitUsage;
    }
    return kExitOk;
}
} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const std::string option = "--program-folder";
    // Looked for only as the first argument. After the command name the same text belongs to the
    // command and is passed on untouched.
    if (first < argc &&
        (argv[first] == option || std::string(argv[first]).starts_with(option + "="))) {
        std::string dir;
        if (argv[first] == option) {
            if (first + 1 >= argc) {
                std::fprintf(stderr, "kx30ctl: --program-folder needs a folder\n");
                PrintUsage(stderr);
                return kExitUsage;
            }
            dir = argv[first + 1];
            first += 2;
        } else {
            // Skips the option's 16 characters and the equals sign: "--program-folder=data" gives
            // "data".
            dir = std::string(argv[first]).substr(option.size() + 1);
            first += 1;
        }
        // The folder must be entered before the command runs, because relative paths are resolved
        // against the current folder when they are used.
        if (const int status = EnterProgramFolder(dir); status != kExitOk)
            return status;
    }
    if (first >= argc) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[first];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    // The command gets only what follows its name, possibly an empty list, and its result becomes
    // the exit status.
    for (const auto& c : CtlCommands())
        if (c.name == name)
            return c.run(std::vector<std::string>(argv + first + 1, argv + argc));
    std::fprintf(stderr, "kx30ctl: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
