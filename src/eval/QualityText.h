// Test quality as text: the "NAME<TAB>value" lines of the command-line tool, the line of a
// day's grade, and what the main window shows: the case list's tooltip and the day's grade.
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
inline constexpr int kTextQualityDayGrade = 1408; // "Quality grade %s: %s of %s tests acceptable"

// QUALITY_BEV (l), QUALITY_FET (s), QUALITY_T0 (s) as %.17g, QUALITY_PLATEAU 0 or 1 and
// QUALITY_ACCEPTABLE 0 or 1. A curve that cannot be graded has "-" for every value, since none of
// them exists without time zero.
std::string CaseQualityLines(const TestQuality& quality);

// "YYYY-MM-DD<TAB>grade<TAB>acceptable<TAB>cases", without the line end.
std::string DayGradeLine(const DayGrade& day);

// The case list's tooltip for a case: "Acceptable test", or "Not acceptable:" followed by one
// line per broken rule (back-extrapolated volume in litres with 2 decimals, expiration time in
// seconds with 1), or why the curve cannot be graded.
std::string QualityTooltip(const TestQuality& quality, const LanguageTable& texts);

// The day's grade for the line under the evaluation bar: "Quality grade B: 2 of 3 tests
// acceptable".
std::string DayGradeText(const DayGrade& day, const LanguageTable& texts);
