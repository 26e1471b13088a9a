/*
 * Turns a patient's sex, age and height into predicted values and lower limits for three lung
 * measures, then scores measured results against them. GliForCase runs the chain: GliAgeOf picks
 * the age, GliGlobalReference calls GliGlobalLms for each measure, and GliEvaluate adds the
 * z-scores and the interpretation. GliMeasure indexes the generated tables as well as the result
 * arrays, so its order must match theirs.
 */
#include "eval/GliGlobal.h"

#include "eval/GliGlobalTables.h" // generated from data/gli-global at build time

#include <cmath>

namespace {

using gli_tables::kRowCount;
using gli_tables::SplineRow;

constexpr double kRowStep = 0.25; // years between table rows

// The interpolation below relies on row i being age 3 + i/4 in every table.
constexpr bool RowsAreQuarterYears() {
    // Exact comparison works here because 3 + i/4 has no rounding error in binary floating point;
    // one row out of step stops the build.
    for (const auto& measure : gli_tables::kSplines)
        for (const auto& rows : measure)
            for (int i = 0; i < kRowCount; ++i)
                if (rows[i].age != kGliMinAge + kRowStep * i)
                    return false;
    return true;
}
static_assert(RowsAreQuarterYears());
// Ties the row count to the age range: (95 − 3) / 0.25 + 1 makes 369 rows.
static_assert(kGliMinAge + kRowStep * (kRowCount - 1) == kGliMaxAge);

} // namespace

std::optional<GliLms> GliGlobalLms(GliMeasure measure, std::int32_t sex, double age,
                                   double heightCm) {
    if (measure < 0 || measure >= kGliMeasureCount || (sex != 0 && sex != 1))
        return std::nullopt;
    // Written so that a NaN fails both tests.
    if (!(age >= kGliMinAge && age <= kGliMaxAge) || !(heightCm > 0) || !std::isfinite(heightCm))
        return std::nullopt;

    const gli_tables::Coefficients& c = gli_tables::kCoefficients[measure][sex];
    const SplineRow* rows = gli_tables::kSplines[measure][sex];
    // The two rows around the age; at 95 itself the last interval, whose end is that row.
    int i = static_cast<int>(std::floor((age - kGliMinAge) / kRowStep));
    // Age 95 gives i = 368, the last row, and rows[i + 1] would lie past the end. With i = 367, t
    // becomes 1 and the result is row 368.
    if (i > kRowCount - 2)
        i = kRowCount - 2;
    const SplineRow& lo = rows[i];
    const SplineRow& hi = rows[i + 1];
    // Age 40.1 falls in row 148, which is age 40, so t is about 0.4.
    const double t = (age - lo.age) / kRowStep;
    const double mspline = lo.mspline + t * (hi.mspline - lo.mspline);
    const double sspline = lo.sspline + t * (hi.sspline - lo.sspline);
    const double lspline = lo.lspline + t * (hi.lspline - lo.lspline);

    const double lnAge = std::log(age);
    GliLms r;
    r.m = std::exp(c.a0 + c.a1 * std::log(heightCm) + c.a2 * lnAge + mspline);
    r.s = std::exp(c.b0 + c.b1 * lnAge + sspline);
    r.l = c.c0 + c.c1 * lnAge + lspline;
    return r;
}

double GliLowerLimit(const GliLms& x) {
    // Solves the GliZScore formula for the measured value at z = −1.645: L = 1, M = 4 and S = 0.1
    // give a limit of 3.342.
    return x.m * std::pow(1.0 + kGliLowerLimitZ * x.l * x.s, 1.0 / x.l);
}

std::optional<double> GliZScore(const GliLms& x, double measured) {
    if (!(measured > 0) || !std::isfinite(measured))
        return std::nullopt;
    return (std::pow(measured / x.m, x.l) - 1.0) / (x.l * x.s);
}

std::optional<GliReference> GliGlobalReference(std::int32_t sex, double age, double heightCm) {
    GliReference ref;
    for (int m = 0; m < kGliMeasureCount; ++m) {
        const std::optional<GliLms> lms =
            GliGlobalLms(static_cast<GliMeasure>(m), sex, age, heightCm);
        // Whether a value exists depends on the patient alone, not on the measure, so a reference
        // is either complete or absent.
        if (!lms)
            return std::nullopt;
        ref.lms[m] = *lms;
        ref.predicted[m] = lms->m;
        ref.lln[m] = GliLowerLimit(*lms);
    }
    return ref;
}

std::array<double, kGliMeasureCount> GliMeasuredValues(const CaseResults& r) {
    // The order is that of GliMeasure. The ratio stays a fraction, 3 / 4 giving 0.75, because M
    // for this measure is one too.
    return {r.fev1, r.fvc, r.fvc != 0 ? r.fev1 / r.fvc : 0.0};
}

GliCaseValues GliEvaluate(const GliReference& reference, const CaseResults& results) {
    GliCaseValues v;
    v.reference = reference;
    const auto measured = GliMeasuredValues(results);
    for (int m = 0; m < kGliMeasureCount; ++m)
        v.z[m] = GliZScore(reference.lms[m], measured[m]);
    // This tests whether the scores are present, not their values; a z-score of 0 counts.
    if (v.z[kGliFev1] && v.z[kGliFvc] && v.z[kGliFev1Fvc])
        v.interpretation = InterpretGli(*v.z[kGliFev1], *v.z[kGliFvc], *v.z[kGliFev1Fvc]);
    return v;
}

double GliAgeOf(const CaseHeader& header, const PatientIdentity& identity) {
    return CaseDecimalAge(header, identity).value_or(static_cast<double>(header.age));
}

bool GliUsesBirthDate(const CaseHeader& header, const PatientIdentity& identity) {
    return CaseDecimalAge(header, identity).has_value();
}

int GliNoteTextId(const CaseHeader& header, const PatientIdentity& identity) {
    return GliUsesBirthDate(header, identity) ? kTextGliNoteBirthDate : kTextGliNote;
}

std::optional<GliCaseValues> GliForCase(const CaseHeader& header, const CaseResults& results,
                                        const PatientIdentity& identity) {
    const std::optional<GliReference> ref =
        GliGlobalReference(header.sex, GliAgeOf(header, identity), header.height);
    if (!ref)
        return std::nullopt;
    return GliEvaluate(*ref, results);
}
