// Curves built by hand for the test-quality tests, and case files holding them.
#pragma once

#include "cases/CaseRecord.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Vertex {
    double seconds;
    double litres;
};

// A blow as the device records it: one sample per step of stepVolume (0.1 ml), at the time the
// volume, linear between the vertices, first reaches that step. The last vertex's volume is a
// whole number of steps, so the last sample ends the blow there.
inline std::vector<CurveSample> Blow(int stepVolume, const std::vector<Vertex>& vertices) {
    std::vector<CurveSample> s;
    const double last = static_cast<double>(std::llround(vertices.back().litres * 10000));
    for (int k = 0; k * stepVolume <= last; ++k) {
        const double target = static_cast<double>(k) * stepVolume;
        for (std::size_t v = 1; v < vertices.size(); ++v) {
            const auto ta = static_cast<double>(std::llround(vertices[v - 1].seconds * 100000));
            const auto tb = static_cast<double>(std::llround(vertices[v].seconds * 100000));
            const auto va = static_cast<double>(std::llround(vertices[v - 1].litres * 10000));
            const auto vb = static_cast<double>(std::llround(vertices[v].litres * 10000));
            if (vb < target)
                continue;
            const double t = vb == va ? ta : ta + (target - va) * (tb - ta) / (vb - va);
            s.push_back({static_cast<std::int32_t>(std::llround(t)), k});
            break;
        }
    }
    return s;
}

// A clean blow of 4 l (acceptable) and one with a hesitation at the start (not acceptable),
// both with 10 ml steps.
inline std::vector<CurveSample> CleanBlow() {
    return Blow(100, {{0, 0}, {0.1, 0.05}, {0.4, 2.45}, {1.4, 3.6}, {4.4, 3.98}, {7.0, 4.0}});
}
inline std::vector<CurveSample> SlowStartBlow() {
    return Blow(100, {{0, 0},
                      {0.2, 0.19},
                      {0.45, 0.2},
                      {0.725, 2.4},
                      {1.725, 2.9},
                      {4.725, 2.99},
                      {7.725, 3.0}});
}

// A clean start that stops after 3 s while the volume still rises (0.19 l in the last second).
inline std::vector<CurveSample> EarlyStopBlow() {
    return Blow(100, {{0, 0}, {0.1, 0.05}, {0.4, 2.45}, {1.4, 3.2}, {3.0, 3.5}});
}

// Writes "<number>.dt" into folder as the download does; false when a block was not written.
inline bool WriteQualityCase(const std::filesystem::path& folder, int number,
                             const std::string& dateTime, double fvc, double fev1, int age,
                             const std::vector<CurveSample>& samples, int stepVolume = 100) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    h.age = age;
    h.stepVolume = stepVolume;
    const std::string name = std::to_string(number) + ".dt";
    SetFieldText(h.fileName, name);
    SetFieldText(h.dateTime, dateTime);
    CaseResults r;
    r.fvc = fvc;
    r.fev1 = fev1;
    r.fev1Pct = fvc != 0 ? fev1 * 100 / fvc : 0;
    r.sampleCount = static_cast<std::int32_t>(samples.size());
    if (!WriteCaseHeader(folder, h) || !AppendCaseResults(folder, name, r))
        return false;
    for (const CurveSample& s : samples)
        if (!AppendCurveSample(folder, name, s))
            return false;
    return true;
}
