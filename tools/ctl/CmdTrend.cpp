// kx30ctl trend FOLDER: the trend points of a case folder, oldest first, and the personal bests,
// as tab-separated lines for scripts and clinics that read the trend without the window.
#include "CtlCommand.h"
#include "base/NumberText.h"
#include "base/ParallelLines.h"
#include "cases/CaseStore.h"
#include "charts/TrendModel.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns a scanned folder into one line per case and a closing BEST line. The scan's list is read
// backwards into points, which is sized beforehand so that each thread fills its own elements; the
// lines are then formatted from it in parallel and written through one callback. The personal
// bests come from the same points. A bad argument or folder returns before anything reaches
// standard output.
int RunTrend(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kx30ctl trend FOLDER\n");
        return kExitUsage;
    }
    const fs::path folder = args[0];
    std::error_code ec;
    // The status is read once, without throwing, and also serves to tell a missing path from one
    // that is not a folder.
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl trend: %s: %s\n", args[0].c_str(),
                     fs::exists(st) ? "not a folder" : "no such folder");
        return kExitUsage;
    }
    CaseList cases;
    if (!ScanCaseFolder(folder, cases)) {
        std::fprintf(stderr, "kx30ctl trend: %s: the folder cannot be read\n", args[0].c_str());
        return kExitUsage;
    }
    // The points oldest first, as the trend builds them; their lines formatted by the scan's
    // threads.
    std::vector<TrendPoint> points(cases.size());
    ForEachInParallelRuns(cases.size(), kScanThreads, [&] {
        return [&](std::size_t i) {
            // Mirrors the index: with 5 cases, point 0 comes from cases[4] and point 4 from
            // cases[0].
            const CaseEntry& e = cases[cases.size() - 1 - i];
            points[i] = MakeTrendPoint(e.results, FieldText(e.header.dateTime));
        };
    });
    FormatLinesInParallel(
        points.size(), kScanThreads,
        [&] {
            return [&](std::size_t i, std::string& line) {
                const TrendPoint& p = points[i];
                line += EscapeField(p.dateTime);
                for (double v : p.values) {
                    char buf[kG17MaxChars];
                    line += '\t';
                    // The text is appended by its returned length, so buf needs no terminating
                    // zero.
                    line.append(buf, FormatG17To(buf, v));
                }
                line += '\n';
            };
        },
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    // An empty folder gives no case lines, but this line is still printed.
    std::string best = "BEST";
    for (int v : ComputePersonalBests(points))
        best += "\t" + std::to_string(v);
    std::printf("%s\n", best.c_str());
    // The callback ignores what fwrite returns; a failed write there is caught here through
    // ferror.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration kTrend{
    "trend",
    "  trend FOLDER    the trend of FOLDER oldest first: date-time, then FVC, FEV1 (ml), FEF25,\n"
    "                  FEF75, FEF2575, PEF (l/min) per case; last a BEST line of the six bests",
    RunTrend};

} // namespace
