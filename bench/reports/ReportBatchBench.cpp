// `kx30ctl report` of a folder of 1,000 cases of 1,500 samples (501 pages) against two peers that
// draw the same curves into a PDF file, each run as a process five times in turn: a plain cairo
// program (bench_cairo_curves) and the floor, a plain writer of integer coordinates with the
// canvas's point-dropping rule and zlib level 6 on as many threads as the report uses in all
// (bench_plain_curves); and the memory the report takes per page beyond a one-case report, against
// the bytes a page takes in the file. Prints min / median / max of each and fails (exit 1) when the
// report's median time passes 0.55 times the cairo program's or 2 times the floor's, when its file
// takes more than 1.15 times the bytes a page that the report took before its pages were deflated
// on threads, or when the median peak memory grows by more than 3 times the file's bytes for each
// page beyond the first.
//   build/bench/reports/bench_report_batch [CASES]   (KX30_BENCH_KEEP=1 leaves the folder)
#include "BatchCaseFolder.h"
#include "KeptFigures.h"
#include "TimedRun.h"
#include "canvas/PdfPagePacker.h"
#include "cases/CaseRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCases = 1000;
constexpr int kSamples = 1500;
constexpr int kRuns = 5;
constexpr double kMemoryLimit = 3.0;
constexpr double kCairoLimit = 0.55;
constexpr double kFloorLimit = 2.0;
// The file's bytes a page before the pages were deflated on threads (5,175,809 bytes, 501 pages),
// and how much larger it may grow.
constexpr double kBytesPerPageBefore = 5175809.0 / 501;
constexpr double kSizeLimit = 1.15;

// Pages of a PDF file: its page objects.
int PageCount(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int pages = 0;
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

} // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : kDefaultCases;
    if (cases < 2) {
        std::fprintf(stderr, "usage: bench_report_batch [CASES]\n");
        return 2;
    }
    char tmpl[] = "/tmp/kx30-bench-report-XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    const fs::path root = tmpl, folder = root / "7";
    WriteBatchCaseFolder(folder, cases, kSamples, /*serials=*/false);
    const std::string dir = folder.string();
    const auto report = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args{KX30CTL,
                                      "report",
                                      "--folder",
                                      dir,
                                      "--user",
                                      "Li",
                                      "--no-stored-diagnosis",
                                      "--pdf",
                                      (root / out).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::vector<std::string> peer{CAIRO_PEER, dir, (root / "cairo.pdf").string()};
    // The report draws on one thread and deflates on the packer's: the floor deflates on all.
    const unsigned threads = PdfPagePacker::DefaultThreads() + 1;
    const std::vector<std::string> floor{PLAIN_PEER, dir, (root / "plain.pdf").string(),
                                         std::to_string(threads)};

    std::vector<double> ours, cairo, plain, peaks;
    for (int i = 0; i < kRuns; ++i) {
        const TimedRun r = RunTimed(report("all.pdf", {}), root);
        ours.push_back(r.seconds);
        peaks.push_back(double(r.peakKiB));
        cairo.push_back(RunTimed(peer, root).seconds);
        plain.push_back(RunTimed(floor, root).seconds);
    }
    std::vector<double> onePeaks;
    for (int i = 0; i < kRuns; ++i)
        onePeaks.push_back(double(RunTimed(report("one.pdf", {"--cases", "1.dt"}), root).peakKiB));

    const int pages = PageCount(root / "all.pdf"), onePages = PageCount(root / "one.pdf");
    const double fileBytesPerPage = double(fs::file_size(root / "all.pdf")) / pages;
    const KeptFigures o(ours), c(cairo), f(plain), peak(peaks), onePeak(onePeaks);
    const double growthPerPage = (peak.median - onePeak.median) * 1024 / (pages - onePages);
    std::error_code ec;
    if (std::getenv("KX30_BENCH_KEEP"))
        std::printf("folder %s\n", root.c_str());
    else
        fs::remove_all(root, ec);

    std::printf("%d cases, %d pages; min / median / max of %d runs\n", cases, pages, kRuns);
    const double toCairo = o.median / c.median, toFloor = o.median / f.median;
    const bool timeOk = toCairo <= kCairoLimit && toFloor <= kFloorLimit;
    const bool sizeOk = fileBytesPerPage <= kSizeLimit * kBytesPerPageBefore;
    std::printf("  cairo, the same curves        %8.3f %8.3f %8.3f s\n", c.min, c.median, c.max);
    std::printf("  plain writer, %2u threads      %8.3f %8.3f %8.3f s\n", threads, f.min, f.median,
                f.max);
    std::printf("  kx30ctl report                %8.3f %8.3f %8.3f s   %.2f x cairo (limit %.2f), "
                "%.2f x plain (limit %.1f)%s\n",
                o.min, o.median, o.max, toCairo, kCairoLimit, toFloor, kFloorLimit,
                timeOk ? "" : "; OVER");
    std::printf("  file %.0f bytes a page, %.3f x before (limit %.2f%s)\n", fileBytesPerPage,
                fileBytesPerPage / kBytesPerPageBefore, kSizeLimit, sizeOk ? "" : "; OVER");
    std::printf("  peak memory, the report       %8.1f %8.1f %8.1f MiB\n", peak.min / 1024,
                peak.median / 1024, peak.max / 1024);
    std::printf("  peak memory, one case         %8.1f %8.1f %8.1f MiB\n", onePeak.min / 1024,
                onePeak.median / 1024, onePeak.max / 1024);
    const bool memoryOk = growthPerPage <= kMemoryLimit * fileBytesPerPage;
    std::printf("  growth per page %.1f KB; file %.1f KB a page; %.2f x (limit %.0f%s)\n",
                growthPerPage / 1024, fileBytesPerPage / 1024, growthPerPage / fileBytesPerPage,
                kMemoryLimit, memoryOk ? "" : "; OVER");
    const bool ok = timeOk && sizeOk && memoryOk;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
