// kx30ctl grade FOLDER: the session grade of every day of a case folder, newest day first.
#include "CtlCommand.h"
#include "cases/CaseStore.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kx30ctl grade FOLDER\n");
        return kExitUsage;
    }
    const fs::path folder = args[0];
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl grade: %s: %s\n", args[0].c_str(),
                     fs::exists(st) ? "not a folder" : "no such folder");
        return kExitUsage;
    }
    CaseList list;
    const std::optional<std::vector<DayGrade>> days = ScanAndGradeCaseDays(folder, list);
    if (!days) {
        std::fprintf(stderr, "kx30ctl grade: %s: the folder cannot be read\n", args[0].c_str());
        return kExitUsage;
    }
    for (const DayGrade& day : *days)
        std::printf("%s\n", DayGradeLine(day).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration reg{
    "grade",
    "  grade FOLDER    the test session grade of each day of FOLDER, newest first:\n"
    "                  YYYY-MM-DD<TAB>grade A..F<TAB>acceptable tests<TAB>cases",
    Run};

} // namespace
