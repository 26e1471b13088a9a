// Which cases a report is made of and whether the trend: the run state keeps it, the report
// settings dialog writes it, the preview and the PDF export read it.
#pragma once

#include <vector>

enum class ReportMode {
    CasesOnly,     // one slot per selected case
    TrendOnly,     // one trend slot, with the patient data of the last selected case
    CasesAndTrend, // one slot per selected case, then the trend slot
};

// The page a report is drawn in: the classic page of each case, or the standard page of each
// session (its baseline and after-bronchodilator sets against the GLI Global equations).
enum class ReportStyle { Classic, Standard };

struct ReportSelection {
    ReportMode mode = ReportMode::CasesOnly;
    // Positions in the case list, in list order. Holds at least one entry while a report is drawn.
    std::vector<int> cases;
    // Two cases of one day compared before and after a bronchodilator (the older one is before):
    // one slot for the pair in place of their case slots. Ignored unless exactly two cases are
    // chosen and the mode is not TrendOnly.
    bool bronchodilator = false;
    // The report settings dialog and kx30ctl report choose it (standard by default with GLI on).
    ReportStyle style = ReportStyle::Classic;
};

// Whether the selection reports a bronchodilator pair.
inline bool IsBronchodilatorReport(const ReportSelection& s) {
    return s.bronchodilator && s.mode != ReportMode::TrendOnly && s.cases.size() == 2;
}
