// Test quality as text: the "NAME<TAB>value" lines of the command-line tool, the line of a
// set's grades, and what the main window shows: the case list's tooltip and the set's grades.
#pragma once

#include "base/LanguageTable.h"
#include "eval/SessionGrade.h"
#include "eval/TestQuality.h"

#include <string>

// Language-table ids, section CASE. A text's "%s" marks are filled in order.
inline constexpr const char* kQualityTextSection = "CASE";
inline constexpr int kTextQualityAcceptable = 1400;    // "Acceptable test"
inline constexpr int kTextQualityNotAcceptable = 1401; // "Not acceptable:"
inline constexpr int kTextQualitySlowStart = 1402;     // "... back-extrapolated volume %s l"
inline constexpr int kTextQualityNoPlateau = 1403;     // "no plateau, expiration %s s"
inline constexpr int kTextQualityFewSamples = 1404;
inline constexpr int kTextQualityNoWindow = 1405;
inline constexpr int kTextQualityTimeGoesBack = 1406;
inline constexpr int kTextQualityNoRise = 1407;
// "Grades (%s): FEV1 %s, FVC %s; acceptable FEV1 %s, FVC %s of %s tests", the set's name first.
inline constexpr int kTextQualitySetGrade = 2050;
inline constexpr int kTextPhaseBaseline = 2051;           // "baseline"
inline constexpr int kTextPhasePostBronchodilator = 2052; // "after bronchodilator"

// QUALITY_BEV (l), QUALITY_FET (s), QUALITY_T0 (s) as %.17g, QUALITY_PLATEAU 0 or 1 and
// QUALITY_ACCEPTABLE 0 or 1. A curve that cannot be graded has "-" for every value, since none of
// them exists without time zero.
std::string CaseQualityLines(const TestQuality& quality);

// "YYYY-MM-DD<TAB>baseline|post-bronchodilator<TAB>FEV1 grade<TAB>FVC grade<TAB>acceptable
// FEV1s<TAB>acceptable FVCs<TAB>tests", without the line end.
std::string SetGradeLine(const SetGrade& set);

// The case list's tooltip for a case: "Acceptable test", or "Not acceptable:" followed by one
// line per broken rule (back-extrapolated volume in litres with 2 decimals, expiration time in
// seconds with 1), or why the curve cannot be graded.
std::string QualityTooltip(const TestQuality& quality, const LanguageTable& texts);
// The same for a test the technologist marked: a test marked not acceptable is "Not acceptable:"
// with the curve's broken rules and a line "Marked not acceptable: " naming the reasons.
std::string QualityTooltip(const TestQuality& quality, const TestMark& mark,
                           const LanguageTable& texts);

// A set's grades for the line under the evaluation bar and the report: "Grades (baseline): FEV1 A,
// FVC B; acceptable FEV1 3, FVC 2 of 3 tests".
std::string SetGradeText(const SetGrade& set, const LanguageTable& texts);
