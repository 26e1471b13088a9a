// Language-table ids of the report's windows and pages: the messages and captions they share, the
// print preview's toolbar, the report's GLI band and bronchodilator page (section REPORT), and
// the two check boxes that switch them on.
#pragma once

// CASE/2201: the label of the medical record number in the patient blocks.
inline constexpr int kTextPatientMrn = 2201;
// CASE/1174: the application's title, the caption of the report's messages.
inline constexpr int kTextAppTitle = 1174;
// MESSAGE texts of the report's flow.
inline constexpr int kTextNoCasesToReport = 1147; // "There are no tests."
inline constexpr int kTextCouldNotOpen = 1148;    // followed by the path or the printer
inline constexpr int kTextNoSelection = 1149;     // "Nothing is selected to print."
inline constexpr int kTextNoPrinter = 1260;       // printing with no print queue
inline constexpr int kTextPreviewTitle = 1807;    // "%s (Preview)"
inline constexpr int kTextPrintPreview = 1808;    // the title without a main window's

// The print preview's toolbar (section PREVIEW), with their Alt+letter mnemonics.
inline constexpr const char* kPreviewTextSection = "PREVIEW";
inline constexpr int kTextPreviewPrint = 1920;
inline constexpr int kTextPreviewNext = 1921;
inline constexpr int kTextPreviewPrev = 1922;
inline constexpr int kTextPreviewTwoPages = 1923; // shown while one page is in view
inline constexpr int kTextPreviewOnePage = 1924;  // shown while two are
inline constexpr int kTextPreviewZoomIn = 1925;
inline constexpr int kTextPreviewZoomOut = 1926;
inline constexpr int kTextPreviewClose = 1927;
inline constexpr int kTextPreviewPdf = 1928;
inline constexpr int kTextPreviewDiagnose = 1929;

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
