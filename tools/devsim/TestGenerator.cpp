#include "TestGenerator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace devsim {

namespace {

constexpr int kDefaultStepVolume = 156; // 0.1 ml units
constexpr double kRise = 0.025;         // s, time constant of the rise to the peak

// Shape of a blow: flow rises with kRise and empties a fast and a slow compartment.
struct Blow {
    double fastShare; // of the volume
    double fastTau;   // s
    double slowTau;   // s
    double duration;  // s, the end of the expiration
    double scale = 1; // litres per unit of raw volume

    // Volume breathed out by time t (s), in raw units, and the flow (raw units per second).
    double RawVolume(double t) const {
        return Part(fastShare, fastTau, t) + Part(1 - fastShare, slowTau, t);
    }
    double RawFlow(double t) const {
        double rise = 1 - std::exp(-t / kRise);
        return rise * (fastShare / fastTau * std::exp(-t / fastTau) +
                       (1 - fastShare) / slowTau * std::exp(-t / slowTau));
    }
    double Volume(double t) const { return scale * RawVolume(std::min(t, duration)); }
    double Flow(double t) const { return t > duration ? 0 : scale * RawFlow(t); }

    // Integral over [0, t] of w/tau · (1 − e^(−s/r)) · e^(−s/tau).
    static double Part(double w, double tau, double t) {
        double c = kRise * tau / (kRise + tau);
        return w / tau * (tau * (1 - std::exp(-t / tau)) - c * (1 - std::exp(-t / c)));
    }
    // The time at which `volume` litres are out (bisection; the volume grows with time).
    double TimeOf(double volume) const {
        double lo = 0, hi = duration;
        for (int i = 0; i < 60; ++i) {
            double mid = (lo + hi) / 2;
            (Volume(mid) < volume ? lo : hi) = mid;
        }
        return hi;
    }
};

int Hundredths(double v) {
    return std::clamp(static_cast<int>(std::lround(v * 100)), 0, 65535);
}

StoredTest MakeTest(std::mt19937& rng, int index, int samplesPerTest) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<>(a, b)(rng); };
    auto normal = [&](double m, double s) { return std::normal_distribution<>(m, s)(rng); };
    StoredTest t;
    t.male = uniform(0, 1) < 0.5;
    bool child = uniform(0, 1) < 0.15;
    t.age = child ? static_cast<int>(uniform(7, 18)) : static_cast<int>(uniform(18, 82));
    double height =
        child ? 120 + (t.age - 7) * 5.5 + normal(0, 5) : (t.male ? normal(176, 7) : normal(163, 6));
    t.heightCm = std::clamp(static_cast<int>(std::lround(height)), 100, 210);
    double h = t.heightCm / 100.0;
    t.weightKg = std::clamp(static_cast<int>(std::lround(uniform(18, 31) * h * h)), 20, 160);
    t.standard = uniform(0, 1) < 0.7 ? 1 : static_cast<int>(uniform(2, 5));
    t.drug = uniform(0, 1) < 0.1;
    t.smoke = uniform(0, 1) < 0.2;

    // Tests a few days apart, in the order they were taken.
    int dayOfSeries = index * 3 + static_cast<int>(uniform(0, 3));
    t.year = 2024 + dayOfSeries / 336;
    t.month = 1 + (dayOfSeries / 28) % 12;
    t.day = 1 + dayOfSeries % 28;
    t.hour = static_cast<int>(uniform(8, 18));
    t.minute = static_cast<int>(uniform(0, 60));

    // Volume near the usual adult equations, a child's by height alone.
    double fvc = child
                     ? 4.3 * h - 3.8
                     : (t.male ? 5.76 * h - 0.026 * t.age - 4.34 : 4.43 * h - 0.026 * t.age - 2.89);
    fvc = std::max(0.8, fvc * uniform(0.75, 1.1));
    bool obstructed = uniform(0, 1) < 0.15;
    double ratio =
        obstructed
            ? uniform(0.45, 0.65)
            : std::clamp(0.86 - 0.0022 * std::max(0, t.age - 20) + normal(0, 0.03), 0.66, 0.95);

    Blow blow;
    blow.fastShare = std::clamp(0.15 + (ratio - 0.5) * 1.2, 0.08, 0.6);
    blow.fastTau = uniform(0.12, 0.25);
    blow.duration = 3.5 + (0.95 - ratio) * 14 + uniform(0, 1.5);
    // The slow time constant that gives this FEV1/FVC ratio.
    double lo = 0.05, hi = 20;
    for (int i = 0; i < 60; ++i) {
        blow.slowTau = (lo + hi) / 2;
        double r = blow.RawVolume(1) / blow.RawVolume(blow.duration);
        (r > ratio ? lo : hi) = blow.slowTau;
    }

    int samples = samplesPerTest;
    if (samples > 0) {
        t.stepVolume = std::max(1, static_cast<int>(std::lround(fvc * 10000 / (samples - 1))));
    } else {
        t.stepVolume = kDefaultStepVolume;
        samples = std::max(2, static_cast<int>(fvc * 10000 / kDefaultStepVolume) + 1);
    }
    // The last step ends the blow: FVC is what the samples cover.
    fvc = (samples - 1) * t.stepVolume / 10000.0;
    blow.scale = fvc / blow.RawVolume(blow.duration);

    double peak = 0;
    for (double s = 0; s < 0.5; s += 0.0005)
        peak = std::max(peak, blow.Flow(s));
    double t25 = blow.TimeOf(0.25 * fvc);
    double t75 = blow.TimeOf(0.75 * fvc);
    t.fvc = Hundredths(fvc);
    t.fev1 = Hundredths(blow.Volume(1));
    t.pef = Hundredths(peak);
    t.fef25 = Hundredths(blow.Flow(t25));
    t.fef75 = Hundredths(blow.Flow(t75));
    t.fef2575 = Hundredths(0.5 * fvc / (t75 - t25));

    // Step k is reached when k step volumes are out; times in 10 µs ticks, strictly growing.
    t.sampleTimes.reserve(static_cast<std::size_t>(samples));
    std::int64_t last = -1;
    for (int k = 0; k < samples; ++k) {
        double at = k == samples - 1 ? blow.duration : blow.TimeOf(k * t.stepVolume / 10000.0);
        std::int64_t ticks = std::max<std::int64_t>(std::llround(at * 100000), last + 1);
        last = ticks;
        t.sampleTimes.push_back(static_cast<std::uint32_t>(ticks + kTimeOffset));
    }
    return t;
}

} // namespace

std::vector<StoredTest> GenerateTests(int count, std::uint32_t seed, int samplesPerTest) {
    std::mt19937 rng(seed);
    std::vector<StoredTest> tests;
    tests.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        tests.push_back(MakeTest(rng, i, samplesPerTest));
    return tests;
}

} // namespace devsim
