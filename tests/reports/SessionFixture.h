// Case files of a test session whose curves are shaped by hand: a quick rise to the peak flow,
// then an exponential emptying of the lungs over T seconds, shaped so that the volume at 1 s is
// the FEV1. The results stored with each curve (FVC, FEV1, PEF, FEF25, FEF75,
// FEF25–75) are those of the curve, as a device would measure them.
#pragma once

#include "../eval/HandBuiltCurves.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

struct ShapedTest {
    int number;
    const char* dateTime;
    double fvc, fev1;
    double seconds = 8; // expiratory time
};

struct ShapedPatient {
    int sex = 1, age = 45, height = 172, weight = 74;
};

// Writes "<number>.dt" into folder; false when a block was not written.
inline bool WriteShapedTest(const std::filesystem::path& folder, const ShapedTest& t,
                            const ShapedPatient& p = {}) {
    // The flow rises to its peak in a few hundredths of a second and then falls as the lungs
    // empty: f(t) = a·(1 − e^(−t/ρ))·e^(−t/τ), so V(t) = a·(τ(1 − e^(−t/τ)) − q(1 − e^(−t/q)))
    // with q = τρ/(τ + ρ). τ is found by bisection so that V(1 s)/V(T) = FEV1/FVC, a from the FVC.
    constexpr double rise = 0.03;
    const auto unit = [](double s, double tau) {
        const double q = tau * rise / (tau + rise);
        return tau * (1 - std::exp(-s / tau)) - q * (1 - std::exp(-s / q));
    };
    double lo = 0.05, hi = 20;
    for (int round = 0; round < 100; ++round) {
        const double mid = (lo + hi) / 2;
        (unit(1, mid) / unit(t.seconds, mid) > t.fev1 / t.fvc ? lo : hi) = mid;
    }
    const double tau = (lo + hi) / 2, a = t.fvc / unit(t.seconds, tau);
    const auto volume = [&](double s) { return a * unit(s, tau); };
    const auto flow = [&](double s) { return a * (1 - std::exp(-s / rise)) * std::exp(-s / tau); };
    // The time the volume first reaches a share of the FVC, by bisection.
    const auto timeAt = [&](double share) {
        double l = 0, h = t.seconds;
        for (int round = 0; round < 60; ++round)
            (volume((l + h) / 2) < share * t.fvc ? l : h) = (l + h) / 2;
        return (l + h) / 2;
    };
    double pef = 0;
    for (double s = 0; s < 1; s += 0.001)
        pef = std::max(pef, flow(s));
    std::vector<Vertex> vertices;
    for (double s = 0; s < t.seconds - 1e-9; s += 0.01)
        vertices.push_back({s, volume(s)});
    vertices.push_back({t.seconds, t.fvc});
    const std::vector<CurveSample> samples = Blow(100, vertices);

    CaseHeader h = DefaultCaseHeader();
    h.number = t.number;
    h.sex = p.sex;
    h.age = p.age;
    h.height = p.height;
    h.weight = p.weight;
    h.standard = 1;
    h.plausible = 1;
    h.stepVolume = 100;
    const std::string name = std::to_string(t.number) + ".dt";
    SetFieldText(h.fileName, name);
    SetFieldText(h.dateTime, t.dateTime);
    CaseResults r;
    r.fvc = t.fvc;
    r.fev1 = std::round(volume(1.0) * 100) / 100;
    r.fev1Pct = r.fev1 * 100 / r.fvc;
    r.pef = std::round(pef * 100) / 100;
    r.fef25 = std::round(flow(timeAt(0.25)) * 100) / 100;
    r.fef50 = std::round(flow(timeAt(0.50)) * 100) / 100;
    r.fef75 = std::round(flow(timeAt(0.75)) * 100) / 100;
    r.fef2575 = std::round(0.5 * t.fvc / (timeAt(0.75) - timeAt(0.25)) * 100) / 100;
    r.sampleCount = static_cast<std::int32_t>(samples.size());
    if (!WriteCaseHeader(folder, h) || !AppendCaseResults(folder, name, r))
        return false;
    for (const CurveSample& s : samples)
        if (!AppendCurveSample(folder, name, s))
            return false;
    return true;
}

// A session of 2 March 2025 for one patient: three baseline blows (1..3.dt) with a moderate
// obstruction, and two after the bronchodilator (4, 5.dt) that rose by about 12 % of predicted;
// the after-bronchodilator tests still have to be marked so (kx30ctl phase). 6.dt is of another
// day.
inline bool WriteStandardSession(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const ShapedTest tests[] = {
        {1, "2025-03-02 09:00", 4.10, 2.45}, {2, "2025-03-02 09:04", 4.02, 2.38},
        {3, "2025-03-02 09:08", 3.95, 2.41}, {4, "2025-03-02 09:40", 4.45, 2.92},
        {5, "2025-03-02 09:44", 4.38, 2.86}, {6, "2025-02-01 10:00", 4.20, 2.60},
    };
    for (const ShapedTest& t : tests)
        if (!WriteShapedTest(folder, t))
            return false;
    return true;
}
