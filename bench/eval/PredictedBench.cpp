// Speed of ComputePredictedSet and of the GLI Global values, and proof that neither allocates:
// every operator new of this binary is counted, and a timed loop that saw one fails the run
// (exit status 1).
#include "AllocationCounter.h"
#include "eval/GliGlobal.h"
#include "eval/PredictedValues.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> g_allocatedInLoop{false};

// A mix that reaches every standard, both sexes, an unknown sex, every band and the
// body-surface equations, so the figure is not that of one cheap path.
std::array<CaseHeader, 64> Patients() {
    std::array<CaseHeader, 64> all{};
    for (int i = 0; i < 64; ++i) {
        CaseHeader& h = all[i];
        h.standard = i % 5; // 0 = the fallback set
        h.sex = (i / 5) % 3 == 2 ? 2 : (i / 5) % 2;
        h.age = 6 + (i * 7) % 75;
        h.height = 110 + (i * 13) % 90;
        h.weight = 25 + (i * 11) % 80;
        h.nation = i % 11;
    }
    return all;
}

void BM_ComputePredictedSet(benchmark::State& state) {
    const auto patients = Patients();
    std::size_t i = 0;
    const long before = AllocationCount();
    for (auto _ : state) {
        PredictedSet set;
        ComputePredictedSet(set, patients[i++ & 63]);
        benchmark::DoNotOptimize(set);
    }
    const long during = AllocationCount() - before;
    if (during != 0) {
        g_allocatedInLoop = true;
        state.SkipWithError("ComputePredictedSet allocated");
    }
    state.counters["allocations"] = static_cast<double>(during);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputePredictedSet);

// Patients across the whole age range with fractional ages, a few outside it or of unknown sex,
// with measured values, so that every call interpolates, takes logarithms and powers.
struct GliPatient {
    std::int32_t sex;
    double age, height;
    CaseResults measured;
};
std::array<GliPatient, 64> GliPatients() {
    std::array<GliPatient, 64> all{};
    for (int i = 0; i < 64; ++i) {
        GliPatient& p = all[i];
        p.sex = i % 13 == 12 ? 2 : i % 2;
        p.age = 2.5 + i * 1.4937;
        p.height = 95 + (i * 17) % 105;
        p.measured.fev1 = 0.8 + (i % 7) * 0.45;
        p.measured.fvc = p.measured.fev1 * (1.1 + (i % 5) * 0.08);
    }
    return all;
}

void BM_GliGlobal(benchmark::State& state) {
    const auto patients = GliPatients();
    std::size_t i = 0;
    const long before = AllocationCount();
    for (auto _ : state) {
        const GliPatient& p = patients[i++ & 63];
        std::optional<GliCaseValues> v;
        if (const auto ref = GliGlobalReference(p.sex, p.age, p.height))
            v = GliEvaluate(*ref, p.measured);
        benchmark::DoNotOptimize(v);
    }
    const long during = AllocationCount() - before;
    if (during != 0) {
        g_allocatedInLoop = true;
        state.SkipWithError("the GLI computation allocated");
    }
    state.counters["allocations"] = static_cast<double>(during);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GliGlobal);

} // namespace

int main(int argc, char** argv) {
    CountAllocationsHere(true);
    // The counter must see allocations at all, or a zero below would prove nothing.
    const long probe = AllocationCount();
    {
        std::vector<int> v(16);
        benchmark::DoNotOptimize(v.data());
    }
    if (AllocationCount() == probe) {
        std::fprintf(stderr, "bench_predicted: the allocation counter is not active\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_allocatedInLoop) {
        std::fprintf(stderr, "bench_predicted: a predicted-value computation allocated\n");
        return 1;
    }
    return 0;
}
