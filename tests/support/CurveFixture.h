// Generated forced-expiration curves for chart tests and benchmarks: a flow that rises to its
// peak over the first 0.3 l, then falls in a straight line towards the end of the breath.
#pragma once

#include "cases/CaseRecord.h"

#include <vector>

struct GeneratedCurve {
    int stepVolume = 0; // 0.1 ml per step, chosen so that count steps make the volume
    std::vector<CurveSample> samples;
};

GeneratedCurve MakeExpirationCurve(int count, double volumeLitres, double peakFlowLps);
