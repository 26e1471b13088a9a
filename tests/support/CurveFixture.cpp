/*
 * Steps evenly through the volume and adds up the time each step takes at the flow of that point,
 * so a sample pairs a running time with its step number.
 */
#include "CurveFixture.h"

#include <algorithm>
#include <cmath>

GeneratedCurve MakeExpirationCurve(int count, double volumeLitres, double peakFlowLps) {
    GeneratedCurve c;
    c.stepVolume = std::max(1, static_cast<int>(std::lround(volumeLitres * 10000.0 / count)));
    const double stepLitres = c.stepVolume * 0.0001;
    const double peakAt = 0.3;
    double seconds = 0;
    c.samples.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        const double v = n * stepLitres;
        double flow = v < peakAt ? peakFlowLps * (0.15 + 0.85 * v / peakAt)
                                 : peakFlowLps * (1.0 - (v - peakAt) / (volumeLitres - peakAt));
        // The floor keeps the flow above zero at the end of the breath, where the division below
        // would otherwise fail.
        flow = std::max(flow, 0.08 * peakFlowLps);
        seconds += stepLitres / flow;
        // Times are in units of 10 µs: 0.5 s becomes 50000.
        c.samples.push_back({static_cast<std::int32_t>(std::lround(seconds * 100000.0)), n});
    }
    return c;
}
