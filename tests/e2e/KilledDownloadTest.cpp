// kx30ctl download killed with SIGKILL at many points of a paced transfer (about every 1,000th
// byte): whatever the point, the folder shows only whole tests, byte for byte, and the next
// download into it removes what the killed one left and numbers its tests after the whole ones.
#include "Simulator.h"
#include "TempFolder.h"
#include "cases/PendingCase.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTests = 3;
constexpr unsigned kSeed = 13;
constexpr int kSamples = 1000;
constexpr double kBytesPerSecond = 115200.0 / 10.0; // the simulator's pace

pid_t SpawnDownload(const fs::path& folder, const std::string& device) {
    std::vector<std::string> args{KX30CTL,         "download", "--folder",
                                  folder.string(), "--device", device};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// What the folder shows: the numbers of its case files, each checked against the test it must
// hold; hidden files counted apart.
struct Listing {
    std::vector<int> cases;
    int hidden = 0;
};

// Cases 1..`first` came from the killed download, the next ones from a download after it.
Listing Check(const fs::path& folder, const std::vector<kit::StoredTest>& tests, int first,
              const std::string& where) {
    Listing l;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == kFolderLockName)
            continue;
        if (name.front() == '.') {
            ++l.hidden;
            continue;
        }
        const int n = std::stoi(name);
        EXPECT_EQ(name, std::to_string(n) + ".dt") << where;
        const std::size_t index = static_cast<std::size_t>(n <= first ? n - 1 : n - first - 1);
        EXPECT_EQ(kit::ReadFile(e.path()), kit::ExpectedCaseFile(tests[index], n))
            << where << ": " << name << " is not a whole test";
        l.cases.push_back(n);
    }
    std::sort(l.cases.begin(), l.cases.end());
    return l;
}

} // namespace

TEST(KilledDownload, LeavesOnlyWholeTestsAtEveryPoint) {
    const auto tests = GeneratedTests(kTests, kSeed, kSamples);
    const std::size_t streamBytes = GeneratedTransfer(kTests, kSeed, kSamples).size();
    const std::string seed = std::to_string(kSeed), samples = std::to_string(kSamples);

    struct Point {
        std::size_t atByte;
        fs::path folder;
        std::unique_ptr<Simulator> sim;
        pid_t pid = -1;
        Clock::time_point started;
    };
    TempFolder root;
    std::vector<Point> points;
    for (std::size_t at = 1000; at < streamBytes; at += 1000) {
        Point p;
        p.atByte = at;
        p.folder = root / std::to_string(at);
        fs::create_directory(p.folder);
        p.sim = std::make_unique<Simulator>(std::vector<std::string>{
            "--generate", std::to_string(kTests), "--seed", seed, "--samples", samples, "--pace"});
        ASSERT_FALSE(p.sim->device().empty());
        points.push_back(std::move(p));
    }
    for (Point& p : points) {
        p.pid = SpawnDownload(p.folder, p.sim->device());
        p.started = Clock::now();
        ASSERT_GT(p.pid, 0);
    }
    // Kill in order of the kill times; the points run side by side.
    for (Point& p : points) {
        const auto after = std::chrono::duration<double>(p.atByte / kBytesPerSecond);
        std::this_thread::sleep_until(p.started +
                                      std::chrono::duration_cast<Clock::duration>(after));
        ::kill(p.pid, SIGKILL);
    }

    int killedInATest = 0;
    for (Point& p : points) {
        const int status = Wait(p.pid);
        const std::string where = "killed near byte " + std::to_string(p.atByte);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
        p.sim.reset();
        const Listing killed = Check(p.folder, tests, kTests, where);
        EXPECT_LE(killed.hidden, 1) << where;
        killedInATest += killed.hidden;
        for (std::size_t i = 0; i < killed.cases.size(); ++i)
            EXPECT_EQ(killed.cases[i], static_cast<int>(i) + 1) << where;

        // The next download removes the hidden file, stores only the tests the folder lacks
        // (the whole ones are there already) and numbers them after those.
        Simulator again(
            {"--generate", std::to_string(kTests), "--seed", seed, "--samples", samples});
        const pid_t next = SpawnDownload(p.folder, again.device());
        const int nextStatus = Wait(next);
        EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << where;
        const Listing after = Check(p.folder, tests, kTests, where + ", then downloaded again");
        EXPECT_EQ(after.hidden, 0) << where;
        EXPECT_EQ(after.cases, (std::vector<int>{1, 2, 3})) << where;
    }
    // Most points fall inside a test: the case this is about.
    EXPECT_GE(killedInATest, static_cast<int>(points.size()) / 2);
}
