/*
 * Turns a set's reported FEV1, FVC and ratio into z-scores and percentages of predicted, then
 * reads a pattern and severity from the z-scores. SetGliValues gets the reference through
 * GliForCase and hands the z-scores to InterpretSession, which asks SessionSeverityOf for the
 * severity. No state is kept between calls.
 */
#include "eval/SessionInterpretation.h"

#include "eval/GliInterpretation.h"

SessionSeverity SessionSeverityOf(double zFev1) {
    // The limits are tested from the lowest up, since z = -4.2 would pass the later tests too.
    if (zFev1 <= -4.0)
        return SessionSeverity::Severe;
    if (zFev1 <= -2.5)
        return SessionSeverity::Moderate;
    if (zFev1 < kGliLowerLimitZ)
        return SessionSeverity::Mild;
    return SessionSeverity::None;
}

SessionInterpretation InterpretSession(double zFev1, double zFvc, double zFev1Fvc) {
    SessionInterpretation out;
    // A low FVC alone stays Normal; z-scores of -3.0, -1.0 and -2.0 (FEV1, FVC, ratio) give
    // Obstruction, Moderate.
    if (zFev1Fvc < kGliLowerLimitZ)
        out.pattern =
            zFvc < kGliLowerLimitZ ? SessionPattern::PossibleMixed : SessionPattern::Obstruction;
    else if (zFev1 < kGliLowerLimitZ)
        out.pattern = SessionPattern::Prism;
    if (out.pattern != SessionPattern::Normal)
        out.severity = SessionSeverityOf(zFev1);
    return out;
}

SetGli SetGliValues(const SetGrade& set, const PatientIdentity& identity) {
    SetGli out;
    CaseResults reported;
    reported.fev1 = set.fev1From ? set.reportedFev1 : 0;
    reported.fvc = set.fvcFrom ? set.reportedFvc : 0;
    const std::optional<double> measured[kGliMeasureCount] = {
        set.fev1From ? std::optional(set.reportedFev1) : std::nullopt,
        set.fvcFrom ? std::optional(set.reportedFvc) : std::nullopt, set.ratio};
    const std::optional<GliCaseValues> gli = GliForCase(set.bestHeader, reported, identity);
    for (int m = 0; m < kGliMeasureCount; ++m) {
        SetGliValue& v = out.values[static_cast<std::size_t>(m)];
        v.measured = measured[m];
        if (!gli)
            continue;
        v.predicted = gli->reference.predicted[static_cast<std::size_t>(m)];
        v.lln = gli->reference.lln[static_cast<std::size_t>(m)];
        // A missing FEV1 or FVC went to GliForCase as 0, so its z-score is left out; predicted and
        // LLN still stand.
        if (v.measured) {
            v.z = gli->z[static_cast<std::size_t>(m)];
            if (*v.predicted > 0)
                v.percent = *v.measured * 100 / *v.predicted;
        }
    }
    out.applies = gli.has_value();
    const auto& z = [&](int m) { return out.values[static_cast<std::size_t>(m)].z; };
    if (z(kGliFev1) && z(kGliFvc) && z(kGliFev1Fvc))
        out.interpretation = InterpretSession(*z(kGliFev1), *z(kGliFvc), *z(kGliFev1Fvc));
    return out;
}
