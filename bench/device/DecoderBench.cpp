// The packet decoder alone: bytes per second for a device's answer of 50 tests of 1,500 samples,
// decoded into case files in a temporary folder (every sample is one append, as in a download):
// the decoder's events stored by the case writer through the download's sink.
#include "DevicePackets.h"
#include "TestGenerator.h"
#include "cases/CaseWriter.h"
#include "device/DeviceFacts.h"
#include "device/DownloadSink.h"
#include "device/PacketDecoder.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One download's decoder and writer, as CaseDownload joins them.
struct Download {
    CaseWriter writer;
    DeviceFacts facts;
    DownloadSink sink{writer, facts};
    PacketDecoder decoder{sink};
    Download(const std::filesystem::path& folder, int highestCaseNumber) {
        writer.Open(folder, highestCaseNumber);
    }
};

std::filesystem::path MakeFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kx30-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

void DecodeTransfer(benchmark::State& state) {
    const auto stream =
        devsim::BuildTransfer(devsim::GenerateTests(static_cast<int>(state.range(0)), 1, 1500), {});
    const auto folder = MakeFolder();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(e.path());
        Download d(folder, 0);
        state.ResumeTiming();
        for (auto b : stream)
            d.decoder.DecodeByte(b);
        benchmark::DoNotOptimize(d.writer.casesKept());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(DecodeTransfer)->Arg(50)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// The second Transfer of the same tests: each one is written under its hidden name, compared
// with the stored one of its date-time, and removed.
void DecodeTransferAlreadyStored(benchmark::State& state) {
    const auto stream =
        devsim::BuildTransfer(devsim::GenerateTests(static_cast<int>(state.range(0)), 1, 1500), {});
    const auto folder = MakeFolder();
    {
        Download first(folder, 0);
        for (auto b : stream)
            first.decoder.DecodeByte(b);
    }
    for (auto _ : state) {
        Download d(folder, static_cast<int>(state.range(0)));
        for (auto b : stream)
            d.decoder.DecodeByte(b);
        if (d.writer.casesAlreadyStored() != state.range(0))
            state.SkipWithError("a test was stored again");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(DecodeTransferAlreadyStored)->Arg(50)->MinTime(3.0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
