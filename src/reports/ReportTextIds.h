// Language-table ids of the report's GLI band and bronchodilator page (section REPORT), and of
// the two check boxes that switch them on.
#pragma once

inline constexpr const char* kReportTextSection = "REPORT";
inline constexpr int kTextReportMeasured = 2702;
inline constexpr int kTextReportPredicted = 2703;
inline constexpr int kTextReportLln = 2704;
inline constexpr int kTextReportZScore = 2705;
inline constexpr int kTextReportPercentPredicted = 2706;
inline constexpr int kTextReportInterpretation = 2707;
inline constexpr int kTextReportQuality = 2708;
inline constexpr int kTextReportGliNotApplicable = 2709;
inline constexpr int kTextReportBefore = 2710;      // the legend: "Before bronchodilator"
inline constexpr int kTextReportAfter = 2711;       // "After bronchodilator"
inline constexpr int kTextReportBeforeShort = 2712; // the table's columns
inline constexpr int kTextReportAfterShort = 2713;
inline constexpr int kTextReportChangeMl = 2714;
inline constexpr int kTextReportChangeOfBefore = 2715;
inline constexpr int kTextReportChangeOfPredicted = 2716;
inline constexpr int kTextReportSignificant = 2717;
inline constexpr int kTextReportNotSignificant = 2718;
inline constexpr int kTextReportNoVerdict = 2719;
inline constexpr int kTextReportPredictedGli = 2720;
inline constexpr int kTextReportPredictedStandard = 2721;
inline constexpr int kTextReportBronchodilator = 2722;

// SETTING/2700: the settings dialog's GLI check box; RPTSETTING/2701: the report settings
// dialog's "Before and after bronchodilator".
inline constexpr int kTextSettingGli = 2700;
inline constexpr int kTextReportSettingBronchodilator = 2701;
