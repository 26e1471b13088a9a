// The listings of kx30ctl on a folder of 100,000 cases: `cases`, `trend`, `grade` and `export`,
// each run as a process with its output to /dev/null, against the floor of a program that lists
// the folder with the scan's six threads (bench_listing_floor: readdir, then open and read 276
// bytes of each file and print a line for it, to /dev/null too). Five runs each, taken in turns
// so that a noisy stretch of the machine falls on all alike; prints min / median / max and whether
// each command's median ratio to the floor is within the target of 1.25. That target is not met
// reliably yet (the medians come out 1.1-1.45 on a quiet machine: the kernel's time for the opens
// drifts by a quarter between runs, and the commands hold what the floor does not), so the exit
// status (1) guards against a regression past 1.6 times the floor until it is.
//   build/bench/cases/bench_listings [CASES] [--keep]   (--keep leaves the folder, for a profiler)
#include "KeptFigures.h"
#include "TimedRun.h"
#include "cases/CaseRecord.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCases = 100'000;
constexpr int kSamples = 120;
constexpr int kRuns = 5;
constexpr double kLimit = 1.25; // the target
constexpr double kGuard = 1.6;  // the exit status's limit

struct Folder {
    fs::path path;
    std::vector<std::string> files;
    bool keep = false;

    explicit Folder(int cases) {
        std::string tmpl = (fs::temp_directory_path() / "kx30-bench-listing-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
        for (int n = 1; n <= cases; ++n)
            files.push_back((path / (std::to_string(n) + ".dt")).string());
        // Written by several threads: a hundred thousand files take a minute from one.
        std::atomic<int> next{1};
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&] {
                for (int n; (n = next.fetch_add(1)) <= cases;)
                    WriteCase(n);
            });
        for (std::thread& t : writers)
            t.join();
    }
    void WriteCase(int n) const {
        std::mt19937 rng{unsigned(n)};
        CaseHeader h = DefaultCaseHeader();
        h.number = n;
        h.plausible = 1;
        h.age = 20 + int(rng() % 60);
        h.height = 150 + int(rng() % 40);
        h.weight = 50 + int(rng() % 50);
        h.stepVolume = 10;
        // Twenty years of tests, several a day.
        char date[20];
        std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", 2005 + int(rng() % 20),
                      1 + int(rng() % 12), 1 + int(rng() % 28), int(rng() % 24), int(rng() % 60));
        SetFieldText(h.dateTime, date);
        SetFieldText(h.fileName, std::to_string(n) + ".dt");
        // Values as the device reports them: hundredths of a litre or of a litre a second.
        const auto hundredths = [&](int lo, int hi) {
            return (lo + int(rng() % unsigned(hi - lo))) / 100.0;
        };
        CaseResults r{};
        r.fvc = hundredths(200, 600);
        r.fev1 = hundredths(150, int(r.fvc * 100));
        r.pef = hundredths(300, 1100);
        r.fev1Pct = r.fev1 / r.fvc * 100;
        r.fef25 = hundredths(200, 900);
        r.fef50 = hundredths(100, 700);
        r.fef75 = hundredths(50, 400);
        r.fef2575 = hundredths(100, 600);
        r.sampleCount = kSamples;
        const auto hb = EncodeCaseHeader(h);
        const auto rb = EncodeCaseResults(r);
        std::string bytes(hb.begin(), hb.end());
        bytes.append(rb.begin(), rb.end());
        // A blow of 1.2 s that rises and levels off, so that the grading has work to do.
        int step = 0;
        for (int k = 0; k < kSamples; ++k) {
            step += std::max(1, 40 - k / 3);
            const auto sb = EncodeCurveSample({(k + 1) * 1000, step});
            bytes.append(sb.begin(), sb.end());
        }
        const std::string& file = files[std::size_t(n - 1)];
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::abort();
        ::close(fd);
    }
    ~Folder() {
        std::error_code ec;
        if (!keep)
            fs::remove_all(path, ec);
    }
};

// One run of kx30ctl with its output thrown away: its wall time.
double Run(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTimed(argv).seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : kDefaultCases;
    const bool keep = argc > 2 && std::string(argv[2]) == "--keep";
    if (cases <= 0 || (argc > 2 && !keep) || argc > 3) {
        std::fprintf(stderr, "usage: bench_listings [CASES] [--keep]\n");
        return 2;
    }
    Folder folder(cases);
    folder.keep = keep;
    if (keep)
        std::printf("folder %s\n", folder.path.c_str());
    const std::string dir = folder.path.string();
    // The folder just written is still being written back: wait for that, so that the disk is
    // idle while the runs are timed.
    ::sync();

    struct Command {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        std::vector<double> seconds;
    };
    std::vector<Command> commands = {
        {"floor", FLOOR, {dir}, {}},
        {"cases", KX30CTL, {"cases", dir}, {}},
        {"trend", KX30CTL, {"trend", dir}, {}},
        {"grade", KX30CTL, {"grade", dir}, {}},
        {"export", KX30CTL, {"export", dir}, {}},
    };
    // One untimed turn first: every file and every program (the Qt libraries of kx30ctl among
    // them) in the page cache before anything is timed.
    for (const Command& c : commands)
        Run(c.program, c.args);
    // Each command is timed right after a run of the floor and judged by the median of the five
    // ratios: the kernel's time for a hundred thousand opens drifts by a quarter from one second
    // to the next, and a pair taken together drifts alike.
    std::vector<std::vector<double>> ratios(commands.size());
    for (int i = 0; i < kRuns; ++i)
        for (std::size_t k = 1; k < commands.size(); ++k) {
            const double base = Run(commands[0].program, commands[0].args);
            commands[0].seconds.push_back(base);
            Command& c = commands[k];
            c.seconds.push_back(Run(c.program, c.args));
            ratios[k].push_back(c.seconds.back() / base);
        }
    const KeptFigures floor(commands.front().seconds);
    std::printf("%d cases; times in ms, min / median / max of %d runs (ratios: each run over the "
                "floor's run just before it)\n",
                cases, kRuns);
    std::printf("  floor: six threads list the folder %8.1f %8.1f %8.1f\n", floor.min * 1e3,
                floor.median * 1e3, floor.max * 1e3);
    bool ok = true, guarded = true;
    for (std::size_t k = 1; k < commands.size(); ++k) {
        const Command& c = commands[k];
        const KeptFigures f(c.seconds), r(ratios[k]);
        const bool within = r.median <= kLimit;
        ok = ok && within;
        guarded = guarded && r.median <= kGuard;
        std::printf("  kx30ctl %-7s                    %8.1f %8.1f %8.1f   %.2f / %.2f / %.2f x "
                    "the floor%s\n",
                    c.name, f.min * 1e3, f.median * 1e3, f.max * 1e3, r.min, r.median, r.max,
                    within ? "" : "  over the target");
    }
    std::printf("target %.2f x the floor (median of the ratios): %s\n", kLimit,
                ok ? "met" : "NOT MET");
    std::printf("guard %.2f x: %s\n", kGuard, guarded ? "within limits" : "OVER LIMIT");
    return guarded ? 0 : 1;
}
