/*
 * Works out how much a patient's FEV1 and FVC changed between two tests and whether the change is
 * significant. The header of the first test alone chooses the predicted values, so both tests are
 * judged against one reference. Each measure goes through the same comparison; the GLI limits and
 * z-scores are added afterwards, and the two verdicts are then joined into one.
 */
#include "eval/BronchodilatorResponse.h"

#include "eval/GliGlobal.h"
#include "eval/PredictedValues.h"

#include <cmath>
#include <utility>

BronchodilatorChange CompareBronchodilator(double before, double after, double predicted) {
    BronchodilatorChange c;
    c.before = before;
    c.after = after;
    // NaN, infinity, zero and negative values all become 0, the single mark for "no predicted
    // value" tested below.
    c.predicted = std::isfinite(predicted) && predicted > 0 ? predicted : 0;
    const double change = after - before;
    c.changeMl = change * 1000;
    if (before > 0)
        c.percentOfBefore = change * 100 / before;
    if (c.predicted > 0) {
        c.percentOfPredicted = change * 100 / c.predicted;
        // The comparison is signed, so a fall of any size is not significant.
        c.significant = *c.percentOfPredicted > kSignificantResponsePercent;
    }
    return c;
}

BronchodilatorResponse EvaluateBronchodilator(const CaseHeader& before,
                                              const CaseResults& beforeResults,
                                              const CaseResults& afterResults, bool gli,
                                              const PatientIdentity& identity) {
    double fev1Predicted = 0, fvcPredicted = 0;
    std::optional<GliCaseValues> v;
    if (gli) {
        // When the equations do not apply, both predicted values stay 0 and no percent of
        // predicted results; the case's standard is not used instead.
        v = GliForCase(before, beforeResults, identity);
        if (v) {
            fev1Predicted = v->reference.predicted[kGliFev1];
            fvcPredicted = v->reference.predicted[kGliFvc];
        }
    } else {
        const PredictedSet set = PredictedFor(before);
        fev1Predicted = set[kFev1];
        fvcPredicted = set[kFvc];
    }
    BronchodilatorResponse r;
    r.gli = gli;
    r.fev1 = CompareBronchodilator(beforeResults.fev1, afterResults.fev1, fev1Predicted);
    r.fvc = CompareBronchodilator(beforeResults.fvc, afterResults.fvc, fvcPredicted);
    if (v) {
        const std::pair<BronchodilatorChange*, GliMeasure> measures[] = {{&r.fev1, kGliFev1},
                                                                         {&r.fvc, kGliFvc}};
        for (const auto& [change, m] : measures) {
            change->lln = v->reference.lln[m];
            change->zBefore = GliZScore(v->reference.lms[m], change->before);
            change->zAfter = GliZScore(v->reference.lms[m], change->after);
        }
    }
    // One measure with a predicted value is enough for a verdict. With neither, the field stays
    // empty, which callers must keep apart from false.
    if (r.fev1.percentOfPredicted || r.fvc.percentOfPredicted)
        r.significant = r.fev1.significant || r.fvc.significant;
    return r;
}
