// kx30ctl: the companion's core from the command line, for scripts and clinics.
#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "base/ExportFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {
namespace fs = std::filesystem;

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: kx30ctl [--program-folder DIR] [--verbose] COMMAND [ARGS...]\n\n"
                      "  --program-folder DIR  work on the program folder DIR; without it the "
                      "current folder,\n"
                      "                        or, when that holds neither ORB_KX30.db nor "
                      "System.ini, the\n"
                      "                        menu's program folder $XDG_DATA_HOME/kx30 (or\n"
                      "                        ~/.local/share/kx30) when it exists; relative "
                      "paths in ARGS\n"
                      "                        are then taken from the program folder\n"
                      "  --verbose             say on standard error which program folder is "
                      "used, and\n"
                      "                        the identifier system of user IDs the FHIR "
                      "export sends\n"
                      "\ncommands:\n");
    auto cmds = CtlCommands();
    std::sort(cmds.begin(), cmds.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& c : cmds)
        std::fprintf(out, "%s\n", c.usage.c_str());
}

// Every command works on the current folder as the program folder, as the application does, so
// choosing another one is the same as starting there.
int EnterProgramFolder(const std::string& dir) {
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "kx30ctl: no such folder: %s\n", dir.c_str());
        return kExitUsage;
    }
    fs::current_path(dir, ec);
    if (ec) {
        std::fprintf(stderr, "kx30ctl: cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
        return kExitUsage;
    }
    return kExitOk;
}

// The folder the desktop menu starts the application in, as its launcher finds it (a relative
// XDG_DATA_HOME is ignored, as the base-directory rules say); empty when neither is set.
fs::path MenuProgramFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return fs::path(data) / "kx30";
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return fs::path(home) / ".local" / "share" / "kx30";
    return {};
}

// A program folder is one the application has started in: it holds its user database or its
// settings.
bool IsProgramFolder(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / "ORB_KX30.db", ec) || fs::exists(dir / "System.ini", ec);
}
} // namespace

int main(int argc, char** argv) {
    // An export cut short by Ctrl-C, a kill or a closed terminal leaves no temporary file.
    RemoveExportTemporariesOnSignals();
    int first = 1;
    const std::string option = "--program-folder";
    std::optional<std::string> chosen;
    bool verbose = false;
    while (first < argc) {
        const std::string a = argv[first];
        if (a == "--verbose" && !verbose) {
            verbose = true;
            first += 1;
        } else if ((a == option || a.starts_with(option + "=")) && !chosen) {
            if (a == option) {
                if (first + 1 >= argc) {
                    std::fprintf(stderr, "kx30ctl: --program-folder needs a folder\n");
                    PrintUsage(stderr);
                    return kExitUsage;
                }
                chosen = argv[first + 1];
                first += 2;
            } else {
                chosen = a.substr(option.size() + 1);
                first += 1;
            }
        } else {
            break;
        }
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
    const char* why = "the current folder";
    if (chosen) {
        if (const int status = EnterProgramFolder(*chosen); status != kExitOk)
            return status;
        why = "--program-folder";
    } else if (!IsProgramFolder(".")) {
        std::error_code ec;
        if (const fs::path menu = MenuProgramFolder();
            !menu.empty() && fs::is_directory(menu, ec)) {
            if (const int status = EnterProgramFolder(menu.string()); status != kExitOk)
                return status;
            why = "the menu's program folder; the current folder holds neither ORB_KX30.db nor "
                  "System.ini";
        }
    }
    if (verbose) {
        std::error_code ec;
        std::fprintf(stderr, "kx30ctl: program folder %s (%s)\n",
                     fs::current_path(ec).string().c_str(), why);
        PrintCtlIdentifierSystem();
    }
    for (const auto& c : CtlCommands())
        if (c.name == name)
            return c.run(std::vector<std::string>(argv + first + 1, argv + argc));
    std::fprintf(stderr, "kx30ctl: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
