#include "eval/PredictedValues.h"

#include <cmath>
#include <limits>
#include <span>

namespace {

// One equation: c + h·H + a·A + h2·H² + a2·A² + bsa·BSA, or the FEV1/FVC ratio of its set.
// The tables below spell each equation as it is published, through the small constexpr algebra
// that follows, so that they can be read against the published tables line by line.
struct Equation {
    double c = 0, h = 0, a = 0, h2 = 0, a2 = 0, bsa = 0;
    bool ratio = false;
};

enum class Var { H, A, H2, A2, Bsa };
constexpr Var H = Var::H;                 // height, cm
constexpr Var A = Var::A;                 // age, years
constexpr Var H2 = Var::H2;               // height squared
constexpr Var A2 = Var::A2;               // age squared
constexpr Var BSA = Var::Bsa;             // body-surface area, m²
constexpr Equation kRatio{.ratio = true}; // 100 · FEV1 / FVC of the same set

constexpr Equation operator*(double k, Var v) {
    Equation e;
    switch (v) {
    case Var::H:
        e.h = k;
        break;
    case Var::A:
        e.a = k;
        break;
    case Var::H2:
        e.h2 = k;
        break;
    case Var::A2:
        e.a2 = k;
        break;
    case Var::Bsa:
        e.bsa = k;
        break;
    }
    return e;
}
constexpr Equation operator+(Equation x, Equation y) {
    return {x.c + y.c, x.h + y.h, x.a + y.a, x.h2 + y.h2, x.a2 + y.a2, x.bsa + y.bsa, false};
}
constexpr Equation operator-(Equation x, Equation y) {
    return {x.c - y.c, x.h - y.h, x.a - y.a, x.h2 - y.h2, x.a2 - y.a2, x.bsa - y.bsa, false};
}
constexpr Equation operator+(Equation x, double k) {
    return x + Equation{.c = k};
}
constexpr Equation operator-(Equation x, double k) {
    return x - Equation{.c = k};
}
constexpr Equation operator-(double k, Equation x) {
    return Equation{.c = k} - x;
}

// In slot order: FVC, FEV1, PEF, FEV1%, FEF25, FEF50, FEF75, FEF2575.
using EquationSet = std::array<Equation, kSlotCount>;

// ---- Standard 1, ERS ----------------------------------------------------------------------

constexpr EquationSet kErsMaleChild{
    7.9942 - 0.12509 * H + 0.000605 * H2, // FVC
    6.6314 - 0.10261 * H + 0.000499 * H2, // FEV1
    0.0806 * H - 6.9885,                  // PEF
    kRatio,                               // FEV1%
    0.07811 * H - 6.822,                  // FEF25
    0.0543 * H - 4.585,                   // FEF50
    0.02817 * H - 2.307,                  // FEF75
    0.05314 * H - 4.565,                  // FEF2575
};
constexpr EquationSet kErsMaleAdult{
    0.0576 * H - 0.026 * A - 4.34, // FVC
    0.043 * H - 0.029 * A - 2.49,  // FEV1
    0.0614 * H - 0.043 * A + 0.15, // PEF
    87.21 - 0.18 * A,              // FEV1%
    0.0546 * H - 0.029 * A - 0.47, // FEF25
    0.0379 * H - 0.031 * A - 0.35, // FEF50
    0.0261 * H - 0.026 * A - 1.34, // FEF75
    0.0194 * H - 0.043 * A + 2.7,  // FEF2575
};
constexpr EquationSet kErsFemaleChild{
    0.1694 - 0.01217 * H + 0.000189 * H2, // FVC
    0.0364 * H - 3.0378,                  // FEV1
    0.06594 * H - 5.3794,                 // PEF
    kRatio,                               // FEV1%
    0.06367 * H - 5.1934,                 // FEF25
    0.04477 * H - 3.3656,                 // FEF50
    0.02483 * H - 1.8576,                 // FEF75
    0.04425 * H - 3.525,                  // FEF2575
};
constexpr EquationSet kErsFemaleAdult{
    0.0443 * H - 0.026 * A - 2.89, // FVC
    0.0395 * H - 0.025 * A - 2.6,  // FEV1
    0.055 * H - 0.03 * A - 1.11,   // PEF
    89.1 - 0.19 * A,               // FEV1%
    0.0322 * H - 0.025 * A + 1.6,  // FEF25
    0.0245 * H - 0.025 * A + 1.16, // FEF50
    0.0105 * H - 0.025 * A + 1.11, // FEF75
    0.0125 * H - 0.034 * A + 2.92, // FEF2575
};

// ---- Standard 2, Knudson ------------------------------------------------------------------

constexpr EquationSet kKnudsonMaleBelow12{
    0.0409 * H - 3.3756,          // FVC
    0.0348 * H - 2.8142,          // FEV1
    0.078 * H + 0.166 * A - 8.06, // PEF
    100.439 - 0.0813 * H,         // FEV1% (differs from the next band in the last digit)
    0.07811 * H - 6.822,          // FEF25
    0.0378 * H - 2.5454,          // FEF50
    0.0171 * H - 1.0149,          // FEF75
    0.0338 * H - 2.3197,          // FEF2575
};
constexpr EquationSet kKnudsonMale12To24{
    0.059 * H + 0.0739 * A - 6.8865,  // FVC
    0.0519 * H + 0.0636 * A - 6.1181, // FEV1
    0.078 * H + 0.166 * A - 8.06,     // PEF
    100.4389 - 0.0813 * H,            // FEV1%
    0.07 * H + 0.147 * A - 7.054,     // FEF25
    0.0543 * H + 0.115 * A - 6.3851,  // FEF50
    0.0397 * H - 0.0057 * A - 4.2421, // FEF75
    0.0539 * H + 0.0749 * A - 6.199,  // FEF2575
};
constexpr EquationSet kKnudsonMaleFrom25{
    0.0844 * H - 0.0298 * A - 8.7818, // FVC
    0.0665 * H - 0.0292 * A - 6.5147, // FEV1
    0.094 * H - 0.035 * A - 5.993,    // PEF
    86.6862 - 0.105 * A,              // FEV1%
    0.088 * H - 0.035 * A - 5.618,    // FEF25
    0.0684 * H - 0.0366 * A - 5.5409, // FEF50
    0.031 * H - 0.023 * A - 2.4827,   // FEF75
    0.0579 * H - 0.0363 * A - 4.5175, // FEF2575
};
constexpr EquationSet kKnudsonFemaleBelow11{
    0.043 * H - 3.7486,                 // FVC
    0.0336 * H - 2.7578,                // FEV1
    0.049 * H + 0.157 * A - 3.916,      // PEF
    109.9739 - 0.1909 * H + 0.6655 * A, // FEV1%
    0.044 * H + 0.144 * A - 3.365,      // FEF25
    0.1846 * A + 0.7362,                // FEF50
    0.0109 * H - 0.1657,                // FEF75
    0.022 * H - 0.8119,                 // FEF2575
};
constexpr EquationSet kKnudsonFemale11To19{
    0.0416 * H + 0.0699 * A - 4.447,                // FVC
    0.0351 * H + 0.0694 * A - 3.7622,               // FEV1
    0.049 * H + 0.157 * A - 3.916,                  // PEF
    109.9739 - 0.1909 * H + 0.6655 * A,             // FEV1%
    0.044 * H + 0.144 * A - 3.365,                  // FEF25
    0.0288 * H + 0.1111 * A - 2.304,                // FEF50
    0.0243 * H + 0.2923 * A - 0.0075 * A2 - 4.4009, // FEF75
    0.0279 * H + 0.1275 * A - 2.8007,               // FEF2575
};
constexpr EquationSet kKnudsonFemaleFrom20{
    0.0427 * H - 0.0174 * A - 2.9001,   // FVC
    0.0309 * H - 0.0201 * A - 1.405,    // FEV1
    0.049 * H - 0.025 * A - 0.735,      // PEF
    121.6777 - 0.1852 * H - 0.1896 * A, // FEV1%
    0.043 * H - 0.025 * A - 0.132,      // FEF25
    0.0268 * H - 0.0289 * A + 0.6088,   // FEF50
    0.0096 * H - 0.0259 * A + 1.1177,   // FEF75
    0.0209 * H - 0.0344 * A + 1.1277,   // FEF2575
};

// ---- Standard 3, USA (below 25 / 20 the Knudson sets) ----------------------------------------

constexpr EquationSet kUsaMaleFrom25{
    0.06 * H - 0.0214 * A - 4.65,              // FVC
    0.0414 * H - 0.0244 * A - 2.19,            // FEV1
    0.094 * H - 0.035 * A - 5.993,             // PEF
    110.49 - 0.13 * H - 0.152 * A,             // FEV1%
    0.088 * H - 0.035 * A - 5.618,             // FEF25
    9.45 - 0.042 * H - 0.038 * A + 2.35 * BSA, // FEF50
    1.61 - 0.024 * A + 0.613 * BSA,            // FEF75
    0.0204 * H - 0.038 * A + 2.133,            // FEF2575
};
constexpr EquationSet kUsaFemaleFrom20{
    0.0491 * H - 0.0216 * A - 3.59,  // FVC
    0.0342 * H - 0.0255 * A - 1.578, // FEV1
    0.049 * H - 0.025 * A - 0.735,   // PEF
    126.58 - 0.202 * H - 0.252 * A,  // FEV1%
    0.043 * H - 0.025 * A - 0.132,   // FEF25
    5.37 - 0.029 * A,                // FEF50
    2.59 - 0.023 * A,                // FEF75
    0.0154 * H - 0.046 * A + 2.683,  // FEF2575
};

// ---- Standard 4 (below 19 the ERS children's sets) -------------------------------------------

constexpr EquationSet kStandard4MaleFrom19{
    0.0678 * H - 0.0147 * A - 6.055, // FVC
    0.0499 * H - 0.0211 * A - 3.837, // FEV1
    0.0945 * H - 0.0209 * A - 5.773, // PEF
    85.58 - 0.1902 * A,              // FEV1%
    0.0546 * H - 0.029 * A - 0.47,   // FEF25
    0.0517 * H - 0.0397 * A - 2.4,   // FEF50
    0.0261 * H - 0.026 * A - 1.34,   // FEF75
    0.0392 * H - 0.043 * A - 1.157,  // FEF2575
};
constexpr EquationSet kStandard4FemaleFrom19{
    0.0454 * H - 0.0211 * A - 2.825, // FVC
    0.0317 * H - 0.025 * A - 1.232,  // FEV1
    0.0448 * H - 0.0304 * A + 0.35,  // PEF
    kRatio,                          // FEV1%
    0.0322 * H - 0.025 * A + 1.6,    // FEF25
    0.0242 * H - 0.0418 * A + 1.615, // FEF50
    0.0105 * H - 0.025 * A + 1.11,   // FEF75
    0.023 * H - 0.0456 * A + 1.1055, // FEF2575
};

// ---- Age bands per standard ------------------------------------------------------------------

constexpr std::int32_t kFemale = 0;
constexpr std::int32_t kMale = 1;
constexpr std::int32_t kNoUpperAge = std::numeric_limits<std::int32_t>::max();

// A band holds the ages up to and including maxAge that no earlier band of the same sex took.
struct Band {
    std::int32_t sex;
    std::int32_t maxAge;
    const EquationSet* equations;
};

// clang-format off
constexpr Band kErsBands[] = {
    {kMale,   17,          &kErsMaleChild},
    {kMale,   kNoUpperAge, &kErsMaleAdult},
    {kFemale, 17,          &kErsFemaleChild},
    {kFemale, kNoUpperAge, &kErsFemaleAdult},
};
constexpr Band kKnudsonBands[] = {
    {kMale,   11,          &kKnudsonMaleBelow12},
    {kMale,   24,          &kKnudsonMale12To24},
    {kMale,   kNoUpperAge, &kKnudsonMaleFrom25},
    {kFemale, 10,          &kKnudsonFemaleBelow11},
    {kFemale, 19,          &kKnudsonFemale11To19},
    {kFemale, kNoUpperAge, &kKnudsonFemaleFrom20},
};
constexpr Band kUsaBands[] = {
    {kMale,   11,          &kKnudsonMaleBelow12},
    {kMale,   24,          &kKnudsonMale12To24},
    {kMale,   kNoUpperAge, &kUsaMaleFrom25},
    {kFemale, 10,          &kKnudsonFemaleBelow11},
    {kFemale, 19,          &kKnudsonFemale11To19},
    {kFemale, kNoUpperAge, &kUsaFemaleFrom20},
};
constexpr Band kStandard4Bands[] = {
    {kMale,   18,          &kErsMaleChild},
    {kMale,   kNoUpperAge, &kStandard4MaleFrom19},
    {kFemale, 18,          &kErsFemaleChild},
    {kFemale, kNoUpperAge, &kStandard4FemaleFrom19},
};
// clang-format on

constexpr double kNationFactors[] = {1.00, 1.00, 1.00, 0.89, 0.90, 0.90, 0.87, 0.90, 0.87, 1.00};

std::span<const Band> BandsOf(PredictedStandard standard) {
    switch (standard) {
    case PredictedStandard::Ers:
        return kErsBands;
    case PredictedStandard::Knudson:
        return kKnudsonBands;
    case PredictedStandard::Usa:
        return kUsaBands;
    case PredictedStandard::Device4:
        return kStandard4Bands;
    }
    return {}; // any other stored value
}

const EquationSet* FindEquations(std::span<const Band> bands, std::int32_t sex, std::int32_t age) {
    for (const Band& b : bands)
        if (b.sex == sex && age <= b.maxAge)
            return b.equations;
    return nullptr;
}

// Du Bois: W in kg, H in cm, result in m².
double BodySurfaceArea(double w, double h) {
    return 71.84 * std::pow(w, 0.425) * std::pow(h, 0.725) * 0.0001;
}

void Evaluate(PredictedSet& set, const EquationSet& eqs, double h, double a, double w) {
    // Only the sets that use it pay for the roots, and a height or weight for which they are
    // undefined cannot spoil the equations that do not use it.
    double bsa = 0;
    for (const Equation& e : eqs)
        if (e.bsa != 0) {
            bsa = BodySurfaceArea(w, h);
            break;
        }
    for (int s = 0; s < kSlotCount; ++s) {
        const Equation& e = eqs[static_cast<std::size_t>(s)];
        if (e.ratio)
            continue;
        double v = e.c + e.h * h + e.a * a + e.h2 * h * h + e.a2 * a * a;
        if (e.bsa != 0)
            v += e.bsa * bsa;
        set[s] = v;
    }
    for (int s = 0; s < kSlotCount; ++s)
        if (eqs[static_cast<std::size_t>(s)].ratio)
            // A predicted FVC of exactly zero has no ratio; 0 keeps the set finite, and the percent
            // display already shows "0%" for a zero FVC.
            set[s] = set[kFvc] != 0 ? 100.0 * set[kFev1] / set[kFvc] : 0.0;
}

} // namespace

double NationFactor(std::int32_t nation) {
    if (nation < 0 || nation >= static_cast<std::int32_t>(std::size(kNationFactors)))
        return 1.00;
    return kNationFactors[nation];
}

std::array<double, kSlotCount> ResultSlots(const CaseResults& r) {
    return {r.fvc, r.fev1, r.pef, r.fev1Pct, r.fef25, r.fef50, r.fef75, r.fef2575};
}

void ComputePredictedSet(PredictedSet& set, CaseHeader header) {
    const double h = header.height, a = header.age, w = header.weight;
    const std::span<const Band> bands = BandsOf(static_cast<PredictedStandard>(header.standard));
    if (bands.empty()) {
        Evaluate(set, kErsMaleAdult, h, a, w);
    } else if (const EquationSet* eqs = FindEquations(bands, header.sex, header.age)) {
        Evaluate(set, *eqs, h, a, w);
    }
    const double factor = NationFactor(header.nation);
    for (double& v : set.value)
        v *= factor;
}
