#include "eval/TestQuality.h"

#include <algorithm>
#include <cstdint>

namespace {

// Integer units as the file stores them: 10 µs ticks and 0.1 ml, so that the limits of the rules
// (80 ms, 1 s, 15 s, 0.025 l, 0.100 l) are compared without a conversion's rounding.
constexpr std::int64_t kWindowTicks = 8000;
constexpr std::int64_t kSecondTicks = 100000;
constexpr double kLongBlowTicks = kQualityLongBlowSeconds * kSecondTicks;
constexpr double kPlateauTenthsMl = 250;
constexpr double kMinBevTenthsMl = 1000;
constexpr double kTicksPerSecond = 100000.0;
constexpr double kTenthsMlPerLitre = 10000.0;

// The step number at time t (ticks) on the line through the origin and the samples; 0 before the
// origin, the last point's step from the last sample on. Where several points share a time, the
// last of them counts. Times must not decrease.
double StepsAt(std::span<const CurveSample> s, double t) {
    if (t < 0)
        return 0;
    const auto after = std::upper_bound(s.begin(), s.end(), t, [](double at, const CurveSample& c) {
        return at < static_cast<double>(c.time);
    });
    if (after == s.end())
        return s.back().step;
    double t0 = 0, n0 = 0;
    if (after != s.begin()) {
        t0 = std::prev(after)->time;
        n0 = std::prev(after)->step;
    }
    const double t1 = after->time, n1 = after->step;
    return n0 + (n1 - n0) * (t - t0) / (t1 - t0);
}

bool TimesRun(std::span<const CurveSample> s) {
    if (s.front().time < 0)
        return false;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i].time < s[i - 1].time)
            return false;
    return true;
}

} // namespace

TestQuality AssessTestQuality(std::span<const CurveSample> s, int stepVolume) {
    TestQuality q;
    if (s.size() < 3)
        return q;
    if (!TimesRun(s)) {
        q.gradability = QualityGradability::TimeGoesBack;
        return q;
    }

    // The steepest window. Times do not decrease, so each sample's partner is at or after the
    // previous sample's partner, and once one sample has none, no later sample has one.
    bool found = false;
    double best = 0; // steps per tick
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0, j = 1; i + 1 < s.size(); ++i) {
        j = std::max(j, i + 1);
        while (j < s.size() && std::int64_t{s[j].time} - s[i].time < kWindowTicks)
            ++j;
        if (j == s.size())
            break;
        // Division is correctly rounded, so equal ratios give equal slopes: ties keep the first.
        const double slope = static_cast<double>(std::int64_t{s[j].step} - s[i].step) /
                             static_cast<double>(std::int64_t{s[j].time} - s[i].time);
        if (!found || slope > best) {
            found = true;
            best = slope;
            bi = i;
            bj = j;
        }
    }
    if (!found) {
        q.gradability = QualityGradability::NoWindow;
        return q;
    }
    if (best <= 0 || stepVolume <= 0) {
        q.gradability = QualityGradability::NoRise;
        return q;
    }
    q.gradability = QualityGradability::Gradable;

    const double midTime = (static_cast<double>(s[bi].time) + s[bj].time) / 2;
    const double midSteps = (static_cast<double>(s[bi].step) + s[bj].step) / 2;
    const double t0 = midTime - midSteps / best;
    const double k = stepVolume;
    const double bev = StepsAt(s, t0) * k;
    const double last = s.back().time;
    const double fvc = s.back().step * k;
    const double fet = last - t0;
    const double limit = std::max(fvc / 20, kMinBevTenthsMl); // 5 % of fvc

    double lastSecond = 0;
    if (fet >= kSecondTicks) {
        lastSecond = (s.back().step - StepsAt(s, last - kSecondTicks)) * k;
        q.plateau = lastSecond < kPlateauTenthsMl;
    }
    q.slowStart = bev > limit;
    q.earlyStop = !q.plateau && fet < kLongBlowTicks;
    q.acceptable = !q.slowStart && !q.earlyStop;

    q.t0 = t0 / kTicksPerSecond;
    q.bev = bev / kTenthsMlPerLitre;
    q.bevLimit = limit / kTenthsMlPerLitre;
    q.fet = fet / kTicksPerSecond;
    q.fvc = fvc / kTenthsMlPerLitre;
    q.lastSecondVolume = lastSecond / kTenthsMlPerLitre;
    return q;
}
