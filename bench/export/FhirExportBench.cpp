// `kx30ctl export --fhir` of a folder of 1,000 cases of 1,500 samples against `kx30ctl report` of
// the same cases, each run as a process five times in turn, with the peak memory of each run
// (getrusage of the child) and of an export of a tenth of the cases. Prints min / median / max
// and fails (exit 1) when the export's median time passes 1.3 times the report's, when its median
// peak passes 40 MiB, or when the nine tenths more cases take more than 3 MiB (the Bundle is
// written as it is made: what grows is the case list and a short note per case, a few hundred
// bytes, never a case's PDF or entries; the rest is the makers' heaps, one per core up to
// eleven, which reach their full size later in a longer run: 2.1 MiB measured with eleven).
//   build/bench/export/bench_fhir_export [CASES]   (KX30_BENCH_KEEP=1 leaves the folder)
#include "BatchCaseFolder.h"
#include "KeptFigures.h"
#include "TimedRun.h"
#include "cases/CaseRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCases = 1000;
constexpr int kSamples = 1500;
constexpr int kRuns = 5;
constexpr double kTimeLimit = 1.3;
constexpr double kPeakLimitMiB = 40;
constexpr double kGrowthLimitMiB = 3;

} // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : kDefaultCases;
    if (cases < 10) {
        std::fprintf(stderr, "usage: bench_fhir_export [CASES], at least 10\n");
        return 2;
    }
    char tmpl[] = "/tmp/kx30-bench-fhir-XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    const fs::path root = tmpl, folder = root / "7";
    WriteBatchCaseFolder(folder, cases, kSamples, /*serials=*/true);
    const std::string dir = folder.string();
    const std::vector<std::string> report{KX30CTL,
                                          "report",
                                          "--folder",
                                          dir,
                                          "--user",
                                          "Li",
                                          "--no-stored-diagnosis",
                                          "--pdf",
                                          (root / "all.pdf").string()};
    const std::vector<std::string> fhir{KX30CTL, "export", "--fhir", dir, "--user", "Li"};
    std::string tenth;
    for (int n = 1; n <= cases / 10; ++n)
        tenth += (n > 1 ? "," : "") + std::to_string(n) + ".dt";
    std::vector<std::string> fhirTenth = fhir;
    fhirTenth.insert(fhirTenth.end(), {"--cases", tenth});

    std::vector<double> ours, reports, peaks, tenthPeaks;
    for (int i = 0; i < kRuns; ++i) {
        const TimedRun r = RunTimed(fhir, root);
        ours.push_back(r.seconds);
        peaks.push_back(double(r.peakKiB) / 1024);
        reports.push_back(RunTimed(report, root).seconds);
        tenthPeaks.push_back(double(RunTimed(fhirTenth, root).peakKiB) / 1024);
    }
    std::error_code ec;
    if (std::getenv("KX30_BENCH_KEEP"))
        std::printf("folder %s\n", root.c_str());
    else
        fs::remove_all(root, ec);

    const KeptFigures o(ours), r(reports), peak(peaks), tenthPeak(tenthPeaks);
    const double ratio = o.median / r.median, growth = peak.median - tenthPeak.median;
    std::printf("%d cases; min / median / max of %d runs\n", cases, kRuns);
    std::printf("  kx30ctl report                %8.3f %8.3f %8.3f s\n", r.min, r.median, r.max);
    std::printf("  kx30ctl export --fhir         %8.3f %8.3f %8.3f s   %.2f x (limit %.1f)\n",
                o.min, o.median, o.max, ratio, kTimeLimit);
    std::printf("  peak memory, the export       %8.1f %8.1f %8.1f MiB (limit %.0f)\n", peak.min,
                peak.median, peak.max, kPeakLimitMiB);
    std::printf("  peak memory, %4d cases        %8.1f %8.1f %8.1f MiB\n", cases / 10,
                tenthPeak.min, tenthPeak.median, tenthPeak.max);
    std::printf("  growth for the other %4d     %8.1f MiB (limit %.0f)\n", cases - cases / 10,
                growth, kGrowthLimitMiB);
    const bool ok =
        ratio <= kTimeLimit && peak.median <= kPeakLimitMiB && growth <= kGrowthLimitMiB;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
