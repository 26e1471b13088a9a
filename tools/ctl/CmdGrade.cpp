// kx30ctl grade FOLDER: the FEV1 and FVC grades of every set of every day of a case folder,
// newest day first, with the technologist's marks the user database keeps for the folder's user.
#include "CtlCommand.h"
#include "CtlMarks.h"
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

// Grades a case folder and prints one line for each set of tests. The marks of the folder's user
// are loaded first, because ScanAndGradeCaseSets takes them into account while it scans and grades
// in one pass. Its sets are printed in the order it returns them, so the sorting is decided there.
int Run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kx30ctl grade FOLDER\n");
        return kExitUsage;
    }
    const fs::path folder = args[0];
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    // For a missing path status gives a "not found" value instead of throwing, so the same st also
    // selects the message.
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl grade: %s: %s\n", args[0].c_str(),
                     fs::exists(st) ? "not a folder" : "no such folder");
        return kExitUsage;
    }
    const TestMarkMap marks = LoadFolderMarks(folder, "grade");
    CaseList list;
    const std::optional<std::vector<SetGrade>> sets = ScanAndGradeCaseSets(folder, list, &marks);
    // No value means the scan failed; an empty list of sets is a valid result that prints nothing
    // and exits with kExitOk.
    if (!sets) {
        std::fprintf(stderr, "kx30ctl grade: %s: the folder cannot be read\n", args[0].c_str());
        return kExitUsage;
    }
    for (const SetGrade& set : *sets)
        std::printf("%s\n", SetGradeLine(set).c_str());
    // Both tests are needed: fflush reports only its own write, while ferror remembers one that
    // failed earlier, when the buffer filled up inside the loop.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration reg{
    "grade",
    "  grade FOLDER    the grades of each set of each day of FOLDER, newest day first, baseline\n"
    "                  first: YYYY-MM-DD<TAB>baseline|post-bronchodilator<TAB>FEV1 grade<TAB>\n"
    "                  FVC grade (A..F or U)<TAB>acceptable FEV1s<TAB>acceptable FVCs<TAB>tests;\n"
    "                  the marks are those of the folder's user (see phase)",
    Run};

} // namespace
