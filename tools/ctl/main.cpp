// kx30ctl: the companion's core from the command line, for scripts and clinics.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CtlCommand.h"

namespace {
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: kx30ctl COMMAND [ARGS...]\n\ncommands:\n");
    auto cmds = CtlCommands();
    std::sort(cmds.begin(), cmds.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& c : cmds)
        std::fprintf(out, "%s\n", c.usage.c_str());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    for (const auto& c : CtlCommands())
        if (c.name == name)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "kx30ctl: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
