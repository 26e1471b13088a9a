// The listings of kx30ctl on a folder of 100,000 cases: `cases`, `trend`, `grade` and `export`,
// each run as a process with its output to /dev/null, against the floor of a program that lists
// the folder with the scan's six threads (bench_listing_floor: readdir, then open and read 276
// bytes of each file and print a line for it, to /dev/null too). Five runs each, taken in turns
// so that a noisy stretch of the machine falls on all alike; prints min / median / max and fails
// (exit 1) when a command's median passes 1.25 times the floor's median.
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
constexpr double kLimit = 1.25;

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
    Run(FLOOR, {dir}); // every file in the page cache before anything is timed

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
    for (int i = 0; i < kRuns; ++i)
        for (Command& c : commands)
            c.seconds.push_back(Run(c.program, c.args));
    const KeptFigures floor(commands.front().seconds);
    std::printf("%d cases; times in ms, min / median / max of %d runs\n", cases, kRuns);
    std::printf("  floor: six threads list the folder %8.1f %8.1f %8.1f\n", floor.min * 1e3,
                floor.median * 1e3, floor.max * 1e3);
    bool ok = true;
    for (std::size_t k = 1; k < commands.size(); ++k) {
        const Command& c = commands[k];
        const KeptFigures f(c.seconds);
        const double ratio = f.median / floor.median;
        const bool within = ratio <= kLimit;
        ok = ok && within;
        std::printf("  kx30ctl %-7s                    %8.1f %8.1f %8.1f   %.2f / %.2f / %.2f x "
                    "the floor%s\n",
                    c.name, f.min * 1e3, f.median * 1e3, f.max * 1e3, f.min / floor.median, ratio,
                    f.max / floor.median, within ? "" : "  OVER LIMIT");
    }
    std::printf("limit %.2f x the floor's median: %s\n", kLimit,
                ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
