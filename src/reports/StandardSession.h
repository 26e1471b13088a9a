// The content of the standard report's page of one test session (a patient's tests of one day) as
// the 2019 ATS/ERS technical standard and the 2022 ERS/ATS interpretation standard describe it: the
// patient and the reference equations, each set's reported values against GLI Global (the same
// values `kx30ctl session --gli` prints), the change after the bronchodilator, the z-score
// picture, the curves of the acceptable manoeuvres, the grades, the technologist's comments, the
// interpretation, the physician's diagnosis and a footnote. The content is computed here, apart
// from the drawing (StandardReport.cpp, StandardReportDraw.cpp), so that tests check it as numbers.
#pragma once

#include "eval/BronchodilatorResponse.h"
#include "eval/SessionInterpretation.h"
#include "reports/ReportData.h"

#include <optional>
#include <string>
#include <vector>

// Section REPORT.
inline constexpr int kTextStdTitle = 2231;
inline constexpr int kTextStdEquations = 2232; // "... {standard}"
inline constexpr int kTextStdBaseline = 2233;
inline constexpr int kTextStdPercentGli = 2234;
inline constexpr int kTextStdPercentOfBaseline = 2236;
inline constexpr int kTextStdGrades = 2238; // "... {set}: FEV1 {fev1}, FVC {fvc} ({tests})"
inline constexpr int kTextStdTests = 2239;  // "{count} tests, best {best}"
inline constexpr int kTextStdComments = 2240;
inline constexpr int kTextStdNoComments = 2241;
inline constexpr int kTextStdInterpretation = 2242; // "... {set}: {reading}"
inline constexpr int kTextStdNormal = 2243;       // .. 2246: the patterns in SessionPattern's order
inline constexpr int kTextStdMild = 2247;         // .. 2249: the severities Mild, Moderate, Severe
inline constexpr int kTextStdSeverityJoin = 2250; // "{pattern}, {severity}"
inline constexpr int kTextStdFootnote1 = 2251;
// The same when the ages come from the patient's birth date.
inline constexpr int kTextStdFootnote1BirthDate = 2259;
inline constexpr int kTextStdFootnote2 = 2252;
inline constexpr int kTextStdFlowVolume = 2253;
inline constexpr int kTextStdVolumeTime = 2254;
inline constexpr int kTextStdTestDate = 2256;
inline constexpr int kTextStdNoSet = 2257; // a session without any test of the selection
// RPTSETTING: the report settings dialog's choice of the standard page.
inline constexpr int kTextReportSettingStandard = 2258;

// One set of a session as its rows show it.
struct StandardSetRows {
    SetGrade set;
    SetGli gli;
    // PEF and FEF25–75 of the best test, with their percent of the case's standard (none without
    // a best test or a predicted value).
    std::optional<double> pef, fef2575, pefPercent, fef2575Percent;
    std::string standardName; // the case's standard ("ERS", ...), labelling those percents
    // One line per test with a comment or a not-acceptable mark: "3.dt: Poor effort; ...".
    std::vector<std::string> comments;
    // Where the set's acceptable manoeuvres (FEV1 acceptable) are in the case list.
    std::vector<int> acceptableCases;
};

struct StandardSession {
    std::string date;                  // "YYYY-MM-DD"
    std::vector<StandardSetRows> sets; // baseline first; a set only where it has tests
    // Both sets: the after-bronchodilator set's reported FEV1 and FVC against the baseline's,
    // GLI predicted values of the baseline's patient.
    std::optional<BronchodilatorResponse> response;
    CaseHeader patient; // the first set's patient
};

// The days of the selected cases, oldest first: one page each (none for the trend alone).
std::vector<std::string> StandardReportSessions(const ReportData& data);
// The standard page of the tests of `date` in the case folder, with the marks of data.marks.
StandardSession BuildStandardSession(const ReportData& data, const std::string& date);

// The interpretation's text: the pattern, and its severity after a comma where it has one.
std::string StandardInterpretationText(const LanguageTable& texts, SessionInterpretation reading);
