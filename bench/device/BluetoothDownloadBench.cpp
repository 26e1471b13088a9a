// A whole download over the Bluetooth link: the stand-in Bluetooth daemon on a private bus hands
// over one end of a socket pair, kx30-devsim paces 50 tests of 1,500 samples at the serial
// line's 115200 bit/s on the other end, and the download engine receives them into case files.
// One run; its time is the wall time from the start byte to the end of the transfer, set
// against the stream's wire time (bytes × 10 / 115200) in the same run. The target is a ratio
// of at most 1.05; the program exits 1 above it.
// Run by hand: build/bench/device/bench_bluetooth_download [--benchmark_...]
#include "BluezStandIn.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "device/BluetoothLink.h"
#include "device/BluetoothTransfer.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DownloadProgress.h"
#include "device/PacketDecoder.h"
#include "users/UserAccount.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kLineBitsPerSecond = 115200.0;
constexpr double kLimit = 1.05;
bool gOverLimit = false;

// The link as the download's stream, noting when the start byte went and the last byte came.
class Timed {
public:
    explicit Timed(BluetoothLink& link) : link_(link) {}
    // The download's opener: the scan's device, its connection as a timed stream.
    OpenedLink Open() {
        if (ScanForDevice(link_).value_or(-1) < 0 || !link_.IsOpen())
            return OpenedLink::Failed(OpenedLink::Failure::Cancelled);
        OpenedLink opened;
        opened.stream = std::make_unique<View>(*this);
        return opened;
    }

    std::size_t received = 0;
    Clock::time_point started, last;

private:
    struct View : ByteStream {
        explicit View(Timed& t) : t(t) {}
        bool Open(const std::string& d, int b) override { return t.link_.Open(d, b); }
        bool IsOpen() const override { return t.link_.IsOpen(); }
        bool Write(std::span<const std::uint8_t> bytes) override {
            if (bytes.size() == 1 && bytes[0] == kStartByte)
                t.started = Clock::now();
            return t.link_.Write(bytes);
        }
        std::optional<std::uint8_t> ReadByte() override {
            const auto b = t.link_.ReadByte();
            if (b) {
                ++t.received;
                t.last = Clock::now();
            }
            return b;
        }
        std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
            const std::size_t n = t.link_.ReadSome(buffer);
            if (n > 0) {
                t.received += n;
                t.last = Clock::now();
            }
            return n;
        }
        void Purge() override { t.link_.Purge(); }
        void Close() override {
            t.link_.Close();
            t.link_.ReleaseLists();
        }
        Timed& t;
    };

    BluetoothLink& link_;
};

class Quiet : public Prompter {
public:
    void inform(const UiText& t, const UiText&) override {
        std::fprintf(stderr, "message %s/%d %s\n", t.section.c_str(), t.id, t.suffix.c_str());
    }
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
};

class OneUser : public UserLookup {
public:
    int FindUserNumberByName(std::string_view) override { return 1; }
};

void BluetoothDownload(benchmark::State& state) {
    const std::string tests = std::to_string(state.range(0));
    const std::string samples = std::to_string(state.range(1));
    StandInConfig config;
    StandInDevice device;
    device.address = "00:1B:DC:0F:12:34";
    device.name = "KX30";
    device.devsim = {"--generate", tests, "--samples", samples, "--pace"};
    config.devices = {device};
    BluezStandIn bluez(config);
    if (!bluez.ready()) {
        state.SkipWithError(bluez.why().c_str());
        return;
    }
    TempFolder root;
    for (auto _ : state) {
        std::filesystem::path folder = root / "1";
        std::filesystem::create_directories(folder);
        BluetoothTimings timings;
        timings.inquiry = std::chrono::milliseconds(200);
        BluetoothLink link("1234", timings);
        Timed bluetooth(link);
        DeviceFacts facts;
        Quiet prompter;
        OneUser users;
        LanguageTable texts;
        CaseDownload engine(facts, prompter, texts);
        BlockingProgress progress;
        TransferRequest request;
        request.userName = "bench";
        request.programFolder = root.path();
        request.caseFolder = folder;
        const DownloadResult r =
            engine.Transfer(request, users, [&] { return bluetooth.Open(); }, progress, {});

        const double wall =
            std::chrono::duration<double>(bluetooth.last - bluetooth.started).count();
        const double wire = static_cast<double>(bluetooth.received) * 10.0 / kLineBitsPerSecond;
        state.SetIterationTime(wall);
        state.counters["bytes"] = static_cast<double>(bluetooth.received);
        state.counters["cases"] = r.casesKept;
        state.counters["wall_s"] = wall;
        state.counters["wire_s"] = wire;
        state.counters["ratio"] = wall / wire;
        if (r.outcome != DownloadOutcome::Finished || wall / wire > kLimit) {
            gOverLimit = true;
            state.SkipWithError("not finished, or slower than 1.05 times the wire time");
        }
        std::filesystem::remove_all(folder);
    }
}

BENCHMARK(BluetoothDownload)
    ->Args({50, 1500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return gOverLimit ? 1 : 0;
}
