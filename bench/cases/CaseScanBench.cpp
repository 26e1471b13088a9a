// Scanning a folder of 10,000 case files on local disk against the floor of a program that lists
// it with the scan's six threads (bench/support/FolderFloor.h: readdir, then open and read 276
// bytes of each file and print a line for it, here to /dev/null); the growing pool against the
// same scan with a pool fixed at six threads, as the scan read before the pool could grow; and
// the same folder as a slow share would serve it, every open 1 ms late, scanned by the pool
// against the floor with one thread. Five runs of each; prints min / median / max and fails
// (exit 1) when the scan's median passes 1.25 times the floor's, the growing pool's 1.15 times the
// fixed pool's (its target, 1.05, is printed as met or not: not met reliably yet), or when on the
// slow folder the scan is not at least 20 times the one thread.
//   build/bench/cases/bench_case_scan [--benchmark_min_time=2]
// The delay comes from the slow-opens shim (bench/support/SlowOpens.h), which this executable puts
// in front of the C library's open() for every caller in it (the scan included).
#include "FolderFloor.h"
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
constexpr double kLimit = 1.25;
constexpr double kGrowingLimit = 1.05; // the target
// The exit status's limit for the growing pool: its medians against the fixed pool's come out
// 0.89-1.09 from run to run of 20 ms scans, so the target is printed and the status guards this.
constexpr double kGrowingGuard = 1.15;
constexpr double kSlowSpeedUp = 20.0;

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

std::FILE* Sink() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

void Floor(benchmark::State& state, unsigned threads) {
    const Folder& folder = TheFolder();
    for (auto _ : state)
        if (ReadFolderFloor(folder.path.c_str(), threads, Sink()) != std::size_t(kCases))
            std::abort();
}

void BM_FloorSixThreads(benchmark::State& state) {
    Floor(state, 6);
}

void ScanAll(benchmark::State& state, bool fixedPool) {
    const Folder& folder = TheFolder();
    CaseList list;
    for (auto _ : state) {
        if (fixedPool)
            ScanCaseFolder(folder.path, list, kScanThreads);
        else
            ScanCaseFolder(folder.path, list);
        if (list.size() != static_cast<std::size_t>(kCases))
            std::abort();
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_ScanCaseFolder(benchmark::State& state) {
    ScanAll(state, false);
}

void BM_ScanCaseFolderFixedSix(benchmark::State& state) {
    ScanAll(state, true);
}

// The folder on a share with a round trip of 1 ms per open.
template <class F> void Slow(benchmark::State& state, F run) {
    slow_opens::Enable(true);
    run(state);
    slow_opens::Enable(false);
    // The delay must have reached the opens, or the figures say nothing.
    if (slow_opens::CaseFileOpens() < kCases)
        std::abort();
}

void BM_SlowShareScanCaseFolder(benchmark::State& state) {
    Slow(state, [](benchmark::State& s) { ScanAll(s, false); });
}

void BM_SlowShareFloorOneThread(benchmark::State& state) {
    Slow(state, [](benchmark::State& s) { Floor(s, 1); });
}

double Least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double Most(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// Five repetitions, reported as their min, median and max, so that one noisy stretch of the
// machine does not decide. The runs of the slow share take seconds: one iteration each.
void Register(const char* name, void (*fn)(benchmark::State&), bool slow) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ComputeStatistics("min", Least)
        ->ComputeStatistics("max", Most)
        ->ReportAggregatesOnly(true);
    if (slow)
        b->Iterations(1);
}

struct Figures {
    double min = 0, median = 0, max = 0;
};

// Keeps the console output and remembers min / median / max per iteration of each benchmark.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Figures> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.iterations <= 0)
                continue;
            const double t = r.real_accumulated_time / double(r.iterations);
            Figures& f = seconds[r.run_name.function_name];
            if (r.aggregate_name == "median")
                f.median = t;
            else if (r.aggregate_name == "min")
                f.min = t;
            else if (r.aggregate_name == "max")
                f.max = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A line of figures with each against the baseline's median: as a ratio of times, or with
// `speedUp` as how many times faster (the baseline's median over each).
void Print(const char* what, const Figures& f, const Figures& base, const char* baseName,
           bool speedUp = false) {
    const auto against = [&](double t) { return speedUp ? base.median / t : t / base.median; };
    std::printf("  %-34s %8.1f %8.1f %8.1f ms   %.2f / %.2f / %.2f %s %s\n", what, f.min * 1e3,
                f.median * 1e3, f.max * 1e3, against(f.min), against(f.median), against(f.max),
                speedUp ? "times faster than" : "x", baseName);
}

} // namespace

int main(int argc, char** argv) {
    // The repetitions of the scans taken in turns, not one scan's five after the other's: the
    // growing pool is judged against the fixed one within a few per cent, less than the drift of
    // a machine over a minute.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    TheFolder(); // written before anything is timed
    Register("BM_FloorSixThreads", BM_FloorSixThreads, false);
    Register("BM_ScanCaseFolder", BM_ScanCaseFolder, false);
    Register("BM_ScanCaseFolderFixedSix", BM_ScanCaseFolderFixedSix, false);
    Register("BM_SlowShareScanCaseFolder", BM_SlowShareScanCaseFolder, true);
    Register("BM_SlowShareFloorOneThread", BM_SlowShareFloorOneThread, true);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const Figures floor = reporter.seconds["BM_FloorSixThreads"];
    const Figures scan = reporter.seconds["BM_ScanCaseFolder"];
    const Figures fixed = reporter.seconds["BM_ScanCaseFolderFixedSix"];
    const Figures slow = reporter.seconds["BM_SlowShareScanCaseFolder"];
    const Figures slowOne = reporter.seconds["BM_SlowShareFloorOneThread"];
    bool ok = true;
    std::printf("\n%d cases, min / median / max of 5 runs\n", kCases);
    if (floor.median > 0 && scan.median > 0 && fixed.median > 0) {
        Print("local disk: floor, six threads", floor, floor, "the floor");
        Print("local disk: ScanCaseFolder", scan, floor, "the floor");
        Print("local disk: pool fixed at six", fixed, floor, "the floor");
        const double ratio = scan.median / floor.median;
        const double growing = scan.median / fixed.median;
        std::printf("  ScanCaseFolder %.2f x the floor (limit %.2f), %.3f x the fixed pool "
                    "(limit %.2f)\n",
                    ratio, kLimit, growing, kGrowingLimit);
        ok = ok && ratio <= kLimit && growing <= kGrowingGuard;
        std::printf("  growing pool: target %.2f %s, guard %.2f\n", kGrowingLimit,
                    growing <= kGrowingLimit ? "met" : "NOT MET", kGrowingGuard);
    }
    if (slow.median > 0 && slowOne.median > 0) {
        Print("1 ms per open: floor, one thread", slowOne, slowOne, "one thread");
        Print("1 ms per open: ScanCaseFolder", slow, slowOne, "one thread", true);
        const double speedUp = slowOne.median / slow.median;
        std::printf("  1 ms per open: ScanCaseFolder %.1f times one thread (at least %.0f)\n",
                    speedUp, kSlowSpeedUp);
        ok = ok && speedUp >= kSlowSpeedUp;
    }
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
