// Scanning a folder of 10,000 case files against the bare cost of opening each of them and
// reading its 276 bytes of header and results, on local disk; and the same folder as a slow share
// would serve it, every open 1 ms late, scanned by the pool of threads and by one thread. Prints
// the figures and fails (exit 1) when the scan takes more than 1.5 times the floor, or when the
// pool is not at least 5 times faster than one thread on the slow folder.
//   build/bench/cases/bench_case_scan [--benchmark_min_time=2]
// The delay comes from the slow-opens shim (bench/support/SlowOpens.h), which this executable puts
// in front of the C library's open() for every caller in it (the scan included).
#include "SlowOpens.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCases = 10'000;
constexpr double kLimit = 1.5;
constexpr double kSlowSpeedUp = 5.0;

struct Folder {
    fs::path path;
    std::vector<std::string> files;

    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "kx30-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
        std::mt19937 rng(42);
        for (int n = 1; n <= kCases; ++n) {
            CaseHeader h = DefaultCaseHeader();
            h.number = n;
            // Ten years of tests, many of them in the same minute.
            char date[20];
            std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", 2005 + int(rng() % 10),
                          1 + int(rng() % 12), 1 + int(rng() % 31), int(rng() % 24),
                          int(rng() % 4) * 15);
            SetFieldText(h.dateTime, date);
            SetFieldText(h.fileName, std::to_string(n) + ".dt");
            CaseResults r{};
            r.sampleCount = 200;
            // One write per file: the benchmark measures reading, not the download's writers.
            const auto hb = EncodeCaseHeader(h);
            const auto rb = EncodeCaseResults(r);
            std::string bytes(hb.begin(), hb.end());
            bytes.append(rb.begin(), rb.end());
            for (int k = 0; k < r.sampleCount; ++k) {
                const auto sb = EncodeCurveSample({k * 10, k});
                bytes.append(sb.begin(), sb.end());
            }
            std::ofstream out(path / FieldText(h.fileName), std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush())
                std::abort();
            files.push_back((path / h.fileName).string());
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_OpenAndRead276(benchmark::State& state) {
    const Folder& folder = TheFolder();
    unsigned char buf[kCaseSamplesOffset];
    for (auto _ : state) {
        for (const std::string& f : folder.files) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            if (fd < 0)
                std::abort();
            benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
            ::close(fd);
        }
        benchmark::ClobberMemory();
    }
}

void ScanAll(benchmark::State& state, unsigned threads) {
    const Folder& folder = TheFolder();
    CaseList list;
    for (auto _ : state) {
        ScanCaseFolder(folder.path, list, threads);
        if (list.size() != static_cast<std::size_t>(kCases))
            std::abort();
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_ScanCaseFolder(benchmark::State& state) {
    ScanAll(state, kScanThreads);
}

void BM_ScanCaseFolderOneThread(benchmark::State& state) {
    ScanAll(state, 1);
}

// The folder on a share with a round trip of 1 ms per open.
void SlowScan(benchmark::State& state, unsigned threads) {
    slow_opens::Enable(true);
    ScanAll(state, threads);
    slow_opens::Enable(false);
    // The delay must have reached the scan's own opens, or the figures say nothing.
    if (slow_opens::Opens() < kCases)
        std::abort();
}

void BM_SlowShareScanCaseFolder(benchmark::State& state) {
    SlowScan(state, kScanThreads);
}

void BM_SlowShareScanCaseFolderOneThread(benchmark::State& state) {
    SlowScan(state, 1);
}

// Medians of several repetitions, so that one noisy stretch of the machine does not decide.
BENCHMARK(BM_OpenAndRead276)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanCaseFolder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanCaseFolderOneThread)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// About ten seconds a run for one thread: one iteration per repetition.
BENCHMARK(BM_SlowShareScanCaseFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SlowShareScanCaseFolderOneThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Keeps the console output and remembers the median time per iteration of each benchmark.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TheFolder(); // written before anything is timed
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.seconds["BM_OpenAndRead276"];
    const double scan = reporter.seconds["BM_ScanCaseFolder"];
    const double oneThread = reporter.seconds["BM_ScanCaseFolderOneThread"];
    const double slow = reporter.seconds["BM_SlowShareScanCaseFolder"];
    const double slowOne = reporter.seconds["BM_SlowShareScanCaseFolderOneThread"];
    benchmark::Shutdown();
    bool ok = true;
    if (floor > 0 && scan > 0) {
        const double ratio = scan / floor;
        std::printf("\n%d cases on local disk: open and read 276 bytes %.2f ms, ScanCaseFolder "
                    "%.2f ms (one thread %.2f ms), ratio %.2f (limit %.1f)\n",
                    kCases, floor * 1e3, scan * 1e3, oneThread * 1e3, ratio, kLimit);
        ok = ok && ratio <= kLimit;
    }
    if (slow > 0 && slowOne > 0) {
        const double speedUp = slowOne / slow;
        std::printf("%d cases, 1 ms per open: %u threads %.0f ms, one thread %.0f ms, %.1f times "
                    "faster (at least %.0f)\n",
                    kCases, kScanThreads, slow * 1e3, slowOne * 1e3, speedUp, kSlowSpeedUp);
        ok = ok && speedUp >= kSlowSpeedUp;
    }
    return ok ? 0 : 1;
}
