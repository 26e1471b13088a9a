// A whole download from kx30-devsim pacing at 115200 bit/s into a folder whose opens cost 1 ms
// (as on a slow share; bench/support/SlowOpens.h): the wall time from the start byte to the end
// of the transfer against the stream's wire time (bytes × 10 / 115200), in the same run. Prints
// both, the ratio and the opens of case files per test; exits 1 when the ratio is above 1.05 or
// a test took more than 4 opens of case files.
// Usage: bench_download [TESTS [SAMPLES]]   (default 50 tests of 1,500 samples)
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
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Counts the bytes received and notes when the start byte went out and the last byte came in.
class TimedStream : public ByteStream {
public:
    explicit TimedStream(ByteStream& link) : link_(link) {}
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
    void Purge() override { link_.Purge(); }
    void Close() override { link_.Close(); }
    std::error_code LastOpenError() const override { return link_.LastOpenError(); }

    std::size_t received = 0;
    Clock::time_point started, last;

private:
    ByteStream& link_;
};

class Quiet : public Prompter {
public:
    void inform(const UiText& t, const UiText&) override {
        std::fprintf(stderr, "message %s/%d %s\n", t.section.c_str(), t.id, t.suffix.c_str());
    }
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    const std::string tests = argc > 1 ? argv[1] : "50";
    const std::string samples = argc > 2 ? argv[2] : "1500";
    Simulator sim({"--generate", tests, "--samples", samples, "--pace"});
    const std::string device = sim.device();
    if (device.empty())
        return 2;

    std::string tmpl = (std::filesystem::temp_directory_path() / "kx30-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 2;
    std::filesystem::path folder = tmpl;

    OpenedLink link = OpenBridgeLink(WithLinkTrace(std::make_unique<SerialPort>()), device);
    if (!link)
        return 2;
    TimedStream timed(*link.stream);
    DeviceFacts facts;
    Quiet prompter;
    LanguageTable texts;
    CaseDownload engine(facts, prompter, texts);
    BlockingProgress progress;
    slow_opens::Enable(true);
    const auto r = engine.Download(timed, folder, progress, {});
    slow_opens::Enable(false);
    const long caseOpens = slow_opens::CaseFileOpens();

    std::filesystem::remove_all(folder);

    const double wall = std::chrono::duration<double>(timed.last - timed.started).count();
    const double wire = static_cast<double>(timed.received) * 10.0 / 115200.0;
    const double ratio = wall / wire;
    std::printf("tests %s x %s samples: %zu bytes, %d cases\n", tests.c_str(), samples.c_str(),
                timed.received, r.casesKept);
    std::printf("wall %.3f s, wire %.3f s, ratio %.4f (limit 1.05)\n", wall, wire, ratio);
    const double opensPerTest = r.casesKept > 0 ? double(caseOpens) / r.casesKept : 0;
    std::printf("opens of case files: %ld (%.2f per test, limit 4; all opens %ld)\n", caseOpens,
                opensPerTest, slow_opens::Opens());
    const bool ok = r.outcome == DownloadOutcome::Finished && ratio <= 1.05 && r.casesKept > 0 &&
                    opensPerTest <= 4.0;
    if (!ok)
        std::printf("FAILED\n");
    return ok ? 0 : 1;
}
