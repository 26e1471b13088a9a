/*
 * Runs the simulator as a child whose standard output is a pipe, and takes the first line it
 * prints as the device path. The destructor ends that child. The functions below call the
 * simulator's own generator in this process, so equal count, seed and samples give the tests a
 * child was started with.
 */
#include "Simulator.h"

#include "DevicePackets.h"
#include "TestGenerator.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Simulator::Simulator(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0)
        return;
    std::vector<std::string> all{KX30_DEVSIM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // This blocks until the child has printed its line. The parent's write end must be closed by
    // now: if the spawn failed or the child died early, read then reports the end instead of
    // waiting forever, and device_ stays empty, which callers check.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        device_.push_back(c);
    ::close(out[0]);
}

Simulator::~Simulator() {
    // With pid_ still at -1, kill would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

namespace {
kit::StoredTest FromDevice(const devsim::StoredTest& d) {
    kit::StoredTest t;
    t.age = d.age;
    t.height = d.heightCm;
    t.weight = d.weightKg;
    t.stepVolume = d.stepVolume;
    t.standard = d.standard;
    t.male = d.male;
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = d.hour;
    t.minute = d.minute;
    t.drug = d.drug;
    t.smoke = d.smoke;
    t.fvc = d.fvc;
    t.fev1 = d.fev1;
    t.pef = d.pef;
    t.fef25 = d.fef25;
    t.fef75 = d.fef75;
    t.fef2575 = d.fef2575;
    t.times = d.sampleTimes;
    return t;
}
} // namespace

std::vector<kit::StoredTest> GeneratedTests(int count, unsigned seed, int samples) {
    std::vector<kit::StoredTest> out;
    for (const auto& d : devsim::GenerateTests(count, seed, samples))
        out.push_back(FromDevice(d));
    return out;
}

kit::Bytes GeneratedTransfer(int count, unsigned seed, int samples, const std::string& serial) {
    devsim::TransferOptions options;
    options.serial = serial;
    return devsim::BuildTransfer(devsim::GenerateTests(count, seed, samples), options);
}
