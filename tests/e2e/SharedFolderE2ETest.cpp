// Two workstations downloading into one shared case folder at the same time: two kx30ctl
// processes, each with its own simulator, paced so that their tests interleave and both take the
// same case numbers. Every test of both devices must be stored once, whole, in a file of its own.
#include "Simulator.h"
#include "TempFolder.h"
#include "cases/PendingCase.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kTests = 5;
constexpr int kSamples = 300;

struct Device {
    unsigned seed;
    std::string serial;
};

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

int ExitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedFolderE2E, TwoDownloadsIntoOneFolderStoreEveryTestOnce) {
    TempFolder root;
    const fs::path folder = root / "shared";
    fs::create_directory(folder);
    root.write("shared/2.dt", "stored before");
    const std::vector<Device> devices{{21, "KX30-WS-A-000001"}, {22, "KX30-WS-B-000002"}};

    std::vector<std::unique_ptr<Simulator>> sims;
    std::vector<pid_t> downloads;
    for (const Device& d : devices)
        sims.push_back(std::make_unique<Simulator>(std::vector<std::string>{
            "--generate", std::to_string(kTests), "--seed", std::to_string(d.seed), "--samples",
            std::to_string(kSamples), "--serial", d.serial, "--pace"}));
    for (const auto& sim : sims) {
        ASSERT_FALSE(sim->device().empty());
        downloads.push_back(SpawnDownload(folder, sim->device()));
        ASSERT_GT(downloads.back(), 0);
    }
    for (pid_t pid : downloads)
        EXPECT_EQ(ExitStatus(pid), 0);

    // Which test each case file holds: the expected bytes depend on the number it was stored
    // under, so each file is compared with every test at its own number.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<int>> storedAs;
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == kFolderLockName)
            continue;
        ASSERT_NE(name.front(), '.') << "a hidden file was left: " << name;
        if (name == "2.dt") {
            EXPECT_EQ(kit::ReadFile(e.path()), "stored before");
            continue;
        }
        ++files;
        const int n = std::stoi(name);
        ASSERT_EQ(name, std::to_string(n) + ".dt");
        const std::string bytes = kit::ReadFile(e.path());
        bool known = false;
        for (std::size_t d = 0; d < devices.size(); ++d) {
            const auto tests = GeneratedTests(kTests, devices[d].seed, kSamples);
            for (std::size_t t = 0; t < tests.size(); ++t)
                if (bytes == kit::ExpectedCaseFile(tests[t], n, devices[d].serial)) {
                    storedAs[std::make_pair(d, t)].push_back(n);
                    known = true;
                }
        }
        EXPECT_TRUE(known) << name << " is no whole test of either device";
    }
    EXPECT_EQ(files, 2 * kTests);
    for (std::size_t d = 0; d < devices.size(); ++d)
        for (std::size_t t = 0; t < kTests; ++t) {
            const std::size_t times = storedAs[std::make_pair(d, t)].size();
            EXPECT_EQ(times, 1u) << "test " << t + 1 << " of " << devices[d].serial << " stored "
                                 << times << " times";
        }
}

} // namespace
