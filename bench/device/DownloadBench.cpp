// Whole downloads from kx30-devsim pacing at 115200 bit/s into a folder whose opens cost 1 ms
// (as on a slow share; bench/support/SlowOpens.h), 5 runs each of two ways of reading the line,
// taken in turns: the download as it reads (blocks of what has arrived) and the same download
// reading one byte per read() as it did before (a link that offers only ReadByte). For each:
// the CPU time of this process per test (getrusage: the worker, the decoder, the case writer)
// and the wall time from the start byte to the end of the transfer against the stream's wire
// time (bytes x 10 / 115200), min/median/max. Exits 1 when the block reads' median CPU per test
// is above 1/4 of the byte reads', their median wall time above 1.05 x the wire time, a download
// did not finish with every test, or a test took more than 4 opens of case files.
// Usage: bench_download [TESTS [SAMPLES]]   (default 10 tests of 1,500 samples; about 90 s)
#include "KeptFigures.h"
#include "Simulator.h"
#include "SlowOpens.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/LinkTrace.h"
#include "device/PacketDecoder.h"
#include "device/SerialPort.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Counts the bytes received and notes when the start byte went out and the last byte came in.
// With `blocks` false it offers only ReadByte, so the download reads a byte per call, each one
// read() of the port.
class TimedStream : public ByteStream {
public:
    TimedStream(ByteStream& link, bool blocks) : link_(link), blocks_(blocks) {}
    bool Open(const std::string& d, int baud) override { return link_.Open(d, baud); }
    bool IsOpen() const override { return link_.IsOpen(); }
    bool Write(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() == 1 && bytes[0] == kStartByte)
            started = Clock::now();
        return link_.Write(bytes);
    }
    std::optional<std::uint8_t> ReadByte() override {
        auto b = link_.ReadByte();
        if (b) {
            ++received;
            last = Clock::now();
        }
        return b;
    }
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        if (!blocks_)
            return ByteStream::ReadSome(buffer); // through ReadByte above
        const std::size_t n = link_.ReadSome(buffer);
        if (n > 0) {
            received += n;
            last = Clock::now();
        }
        return n;
    }
    void Purge() override { link_.Purge(); }
    void Close() override { link_.Close(); }
    std::error_code LastOpenError() const override { return link_.LastOpenError(); }

    std::size_t received = 0;
    Clock::time_point started, last;

private:
    ByteStream& link_;
    bool blocks_;
};

class Quiet : public Prompter {
public:
    void inform(const UiText& t, const UiText&) override {
        std::fprintf(stderr, "message %s/%d %s\n", t.section.c_str(), t.id, t.suffix.c_str());
    }
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Run {
    bool ok = false;
    double cpuPerTest = 0; // seconds
    double ratio = 0;      // wall / wire
    double opensPerTest = 0;
    std::size_t bytes = 0;
};

Run Download(const std::string& device, bool blocks, int tests) {
    Run run;
    std::string tmpl = (std::filesystem::temp_directory_path() / "kx30-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::exit(2);
    const std::filesystem::path folder = tmpl;
    OpenedLink link = OpenBridgeLink(WithLinkTrace(std::make_unique<SerialPort>()), device);
    if (!link)
        std::exit(2);
    TimedStream timed(*link.stream, blocks);
    DeviceFacts facts;
    Quiet prompter;
    LanguageTable texts;
    CaseDownload engine(facts, prompter, texts);
    BlockingProgress progress;
    slow_opens::Enable(true);
    const double cpuBefore = CpuSeconds();
    const auto r = engine.Download(timed, folder, progress, {});
    const double cpu = CpuSeconds() - cpuBefore;
    slow_opens::Enable(false);
    std::filesystem::remove_all(folder);
    const double wall = std::chrono::duration<double>(timed.last - timed.started).count();
    const double wire = static_cast<double>(timed.received) * 10.0 / 115200.0;
    run.ok = r.outcome == DownloadOutcome::Finished && r.casesKept == tests;
    run.cpuPerTest = cpu / tests;
    run.ratio = wall / wire;
    run.opensPerTest = double(slow_opens::CaseFileOpens()) / tests;
    run.bytes = timed.received;
    return run;
}

void Print(const char* what, const std::vector<Run>& runs) {
    std::vector<double> cpu, ratio, opens;
    for (const Run& r : runs) {
        cpu.push_back(r.cpuPerTest * 1000);
        ratio.push_back(r.ratio);
        opens.push_back(r.opensPerTest);
    }
    const KeptFigures c(cpu), w(ratio), o(opens);
    std::printf("%-12s CPU per test min %.2f median %.2f max %.2f ms; wall/wire min %.4f median "
                "%.4f max %.4f; opens of case files per test max %.2f\n",
                what, c.min, c.median, c.max, w.min, w.median, w.max, o.max);
}

} // namespace

int main(int argc, char** argv) {
    const std::string tests = argc > 1 ? argv[1] : "10";
    const std::string samples = argc > 2 ? argv[2] : "1500";
    const int testCount = std::atoi(tests.c_str());
    if (testCount < 1)
        return 2;
    Simulator sim({"--generate", tests, "--samples", samples, "--pace"});
    const std::string device = sim.device();
    if (device.empty())
        return 2;

    std::vector<Run> bytes, blocks;
    bool ok = true;
    for (int k = 0; k < 5; ++k) {
        bytes.push_back(Download(device, false, testCount));
        blocks.push_back(Download(device, true, testCount));
        ok = ok && bytes.back().ok && blocks.back().ok;
    }
    std::printf("tests %s x %s samples: %zu bytes a download at 115200 bit/s, 5 runs each\n",
                tests.c_str(), samples.c_str(), blocks.back().bytes);
    Print("byte reads", bytes);
    Print("block reads", blocks);
    std::vector<double> byteCpu, blockCpu, blockRatio, opens;
    for (const Run& r : bytes)
        byteCpu.push_back(r.cpuPerTest);
    for (const Run& r : blocks) {
        blockCpu.push_back(r.cpuPerTest);
        blockRatio.push_back(r.ratio);
        opens.push_back(r.opensPerTest);
    }
    const double cpuRatio = KeptFigures(blockCpu).median / KeptFigures(byteCpu).median;
    const double wallRatio = KeptFigures(blockRatio).median;
    const double opensMax = KeptFigures(opens).max;
    std::printf("block reads against byte reads: CPU per test %.3f (limit 0.25); wall/wire %.4f "
                "(limit 1.05); opens per test %.2f (limit 4)\n",
                cpuRatio, wallRatio, opensMax);
    ok = ok && cpuRatio <= 0.25 && wallRatio <= 1.05 && opensMax <= 4.0;
    if (!ok)
        std::printf("FAILED\n");
    return ok ? 0 : 1;
}
