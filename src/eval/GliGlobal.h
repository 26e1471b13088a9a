// Today's reference values beside the classic predicted sets: the GLI Global (2022, race-neutral)
// equations for FEV1, FVC and FEV1/FVC, giving the predicted value (median), the lower limit of
// normal (5th percentile) and the z-score by the LMS method.
//
// Bowerman C, Bhakta NR, Brazzale D, et al. A race-neutral approach to the interpretation of lung
// function measurements. Am J Respir Crit Care Med 2023;207(6):768-774, and the Global Lung
// Function Initiative's lookup tables (data/gli-global, with their provenance note). The tables
// are compiled into the program; nothing is read at run time. Everything here is pure: no
// allocation, no I/O.
#pragma once

#include "cases/CaseRecord.h"
#include "cases/PatientIdentity.h"
#include "eval/GliInterpretation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum GliMeasure : int { kGliFev1, kGliFvc, kGliFev1Fvc, kGliMeasureCount };
// The names used in "GLI_PRED_<name>" lines and CSV columns.
inline constexpr std::array<std::string_view, kGliMeasureCount> kGliMeasureNames{"FEV1", "FVC",
                                                                                 "FEV1FVC"};

// The equations hold for ages 3 to 95 years inclusive; outside, there is no value (no clamping).
inline constexpr double kGliMinAge = 3.0;
inline constexpr double kGliMaxAge = 95.0;
// Skewness L, median M and coefficient of variation S at one age and height. FEV1 and FVC are in
// litres; FEV1/FVC is a ratio (0.78), never a percent.
struct GliLms {
    double l = 0, m = 0, s = 0;
    bool operator==(const GliLms&) const = default;
};

// L, M and S of `measure`; nullopt when the equations do not apply: sex other than 0 (female) or
// 1 (male), age (decimal years) outside 3..95 or not a number, or a height (cm) that is not a
// positive finite number. Between the quarter-year rows of the tables the spline values are
// interpolated linearly, so the result is continuous in age.
std::optional<GliLms> GliGlobalLms(GliMeasure measure, std::int32_t sex, double age,
                                   double heightCm);

// LLN = M · (1 − 1.645·L·S)^(1/L).
double GliLowerLimit(const GliLms& lms);

// z = ((measured / M)^L − 1) / (L·S); nullopt when the measured value is not a positive finite
// number (a zero FVC or FEV1 is no measurement).
std::optional<double> GliZScore(const GliLms& lms, double measured);

// The three measures for one patient.
struct GliReference {
    std::array<GliLms, kGliMeasureCount> lms{};
    std::array<double, kGliMeasureCount> predicted{}; // M
    std::array<double, kGliMeasureCount> lln{};
};
std::optional<GliReference> GliGlobalReference(std::int32_t sex, double age, double heightCm);

// The measured FEV1, FVC and FEV1/FVC of a case; the ratio is computed from the unrounded FEV1 and
// FVC (0 when the FVC is 0, which has no z-score).
std::array<double, kGliMeasureCount> GliMeasuredValues(const CaseResults& results);

// Everything shown for one case. A z-score is missing when its measured value is not positive;
// the interpretation needs all three.
struct GliCaseValues {
    GliReference reference;
    std::array<std::optional<double>, kGliMeasureCount> z{};
    std::optional<GliInterpretation> interpretation;
};

// The z-scores and interpretation of measured results against a patient's reference.
GliCaseValues GliEvaluate(const GliReference& reference, const CaseResults& results);

// The age the GLI equations take for a case: with the user's birth date known, the decimal age on
// the day of the test ((test date - birth date) in days / 365.25); otherwise, and for a test dated
// before that birth date, the header's whole years as the device stored them. The one place the
// GLI input age is decided: every view of GLI values (screen, report, CSV, FHIR, HL7, kx30ctl)
// comes through GliForCase and so through this.
double GliAgeOf(const CaseHeader& header, const PatientIdentity& identity);
// Whether GliAgeOf takes the birth date; the note beside the values says which age they use
// (kTextGliNoteBirthDate, else kTextGliNote).
bool GliUsesBirthDate(const CaseHeader& header, const PatientIdentity& identity);
int GliNoteTextId(const CaseHeader& header, const PatientIdentity& identity);

// The GLI values of a case at GliAgeOf's age; where the age is the header's whole years, say so
// wherever the values are shown (text kTextGliNote). nullopt when the equations do not apply to
// the patient.
std::optional<GliCaseValues> GliForCase(const CaseHeader& header, const CaseResults& results,
                                        const PatientIdentity& identity);
