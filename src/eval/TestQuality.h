// Whether one forced expiration was blown well enough to be used: time zero found by
// back-extrapolation, the back-extrapolated volume, the expiration time and the end-of-test
// plateau, all from the curve samples a case file stores.
#pragma once

#include "cases/CaseRecord.h"

#include <span>

// Why a curve could not be graded at all.
enum class QualityGradability {
    Gradable,
    TooFewSamples, // fewer than 3 samples
    NoWindow,      // no two samples 80 ms apart
    TimeGoesBack,  // a time stamp before the origin or before the one before it
    NoRise,        // no 80 ms window in which the volume grows (or a step volume of 0 or less)
};

struct TestQuality {
    QualityGradability gradability = QualityGradability::TooFewSamples;
    double t0 = 0;               // s, back-extrapolated time zero
    double bev = 0;              // l, volume at t0
    double bevLimit = 0;         // l, the larger of 5 % of fvc and 0.100 l
    double fet = 0;              // s, forced expiratory time from t0 to the last sample
    double fvc = 0;              // l, volume of the last sample
    double lastSecondVolume = 0; // l, breathed out in the last second (0 when fet < 1 s)
    bool plateau = false;        // less than 0.025 l in the last second, fet at least 1 s
    bool slowStart = false;      // bev above bevLimit
    bool earlyStop = false;      // no plateau and fet under 15 s
    bool acceptable = false;

    bool gradable() const { return gradability == QualityGradability::Gradable; }
};

inline constexpr double kQualityWindowSeconds = 0.080;
inline constexpr double kQualityMinBevLitres = 0.100;
inline constexpr double kQualityBevShare = 0.05;
inline constexpr double kQualityPlateauLitres = 0.025;
inline constexpr double kQualityLongBlowSeconds = 15.0;

// Grades the curve that starts at the origin (0 s, 0 l) and runs through the samples (time in
// 10 µs ticks, volume = step × stepVolume × 0.1 ml), linear between points. The steepest 80 ms
// window, from each sample to the first one at least 80 ms later, gives the line whose crossing
// of zero volume is time zero. Allocates nothing; linear in the number of samples.
TestQuality AssessTestQuality(std::span<const CurveSample> samples, int stepVolume);
