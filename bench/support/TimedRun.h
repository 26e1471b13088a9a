// One run of a program as a process, for benchmarks that time whole commands: its standard output
// thrown away, started in `folder` when one is given; its wall time and peak memory. Exits the
// benchmark with 2 when the program cannot be started or fails.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct TimedRun {
    double seconds = 0;
    long peakKiB = 0;
};

inline TimedRun RunTimed(const std::vector<std::string>& args,
                         const std::filesystem::path& folder = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::exit(2);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TimedRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : args)
            line += (line.empty() ? "" : " ") + a;
        std::fprintf(stderr, "%s failed\n", line.c_str());
        std::exit(2);
    }
    return r;
}
