// The response to a bronchodilator: a test before it and one after, compared in FEV1 and FVC as
// the ERS/ATS interpretation standard of 2022 asks: the change in millilitres, in percent of the
// value before and in percent of the patient's predicted value. A change of more than 10 % of the
// predicted value in FEV1 or in FVC is a significant response; exactly 10 % is not.
#pragma once

#include "cases/CaseRecord.h"
#include "cases/PatientIdentity.h"

#include <optional>

inline constexpr double kSignificantResponsePercent = 10.0; // of the predicted value

// One measure before and after.
struct BronchodilatorChange {
    double before = 0;    // l
    double after = 0;     // l
    double predicted = 0; // l; 0 when there is none
    double changeMl = 0;  // (after − before) · 1000
    // (after − before) · 100 / before; none for a value before that is not positive.
    std::optional<double> percentOfBefore;
    // (after − before) · 100 / predicted; none without a predicted value.
    std::optional<double> percentOfPredicted;
    bool significant = false; // percentOfPredicted above kSignificantResponsePercent
    // With GLI, where its equations apply: the lower limit of normal (l) and the z-scores before
    // and after, both against the patient of the test before (one reference for the pair).
    double lln = 0; // 0 without GLI
    std::optional<double> zBefore, zAfter;
};

struct BronchodilatorResponse {
    bool gli = false; // the predicted values are the GLI Global ones, else the case's standard's
    BronchodilatorChange fev1;
    BronchodilatorChange fvc;
    // The verdict needs a predicted value of at least one measure; none without.
    std::optional<bool> significant;
};

// The response of the patient of `before`: predicted values of that case, from the GLI Global
// equations when `gli` (none when they do not apply to the patient) or else from the case's
// standard. The GLI age comes from the user's identity (GliAgeOf).
BronchodilatorResponse EvaluateBronchodilator(const CaseHeader& before,
                                              const CaseResults& beforeResults,
                                              const CaseResults& afterResults, bool gli,
                                              const PatientIdentity& identity);

// One measure from its values.
BronchodilatorChange CompareBronchodilator(double before, double after, double predicted);
