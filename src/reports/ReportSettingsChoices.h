// The report settings dialog's logic without a window: where its controls go, what its list
// shows, which row starts selected and what OK makes of the choices. The dialog calls these and
// tests check them as numbers.
#pragma once

#include "base/Colour.h"
#include "canvas/PageCanvas.h"
#include "cases/CaseStore.h"
#include "reports/ReportTypes.h"

#include <optional>
#include <string>
#include <vector>

// The controls' rectangles (x, y as left and top, right and bottom exclusive).
struct ReportSettingsLayout {
    Rect trendBox;  // check box 1141
    Rect fromLabel; // static 1134
    Rect toLabel;   // static 1144
    Rect fromDate;  // static 1146
    Rect toDate;    // static 1147
    Rect list;      // list 1060, before its height is cut to whole rows
    Rect ok;
    Rect cancel;
    // Check box 2258 (the standard page): right of the trend box, to the list's right edge.
    Rect standardBox;
};
ReportSettingsLayout LayoutReportSettings(const Rect& client);

// The list's height cut to whole rows: (height − 2·header)/row rows, plus twice the header.
// Without a measurable row the height stays.
int WholeRowListHeight(int listHeight, int headerHeight, int rowHeight);

// One row per case, in list order: its date-time text.
std::vector<std::string> ReportRowTexts(const CaseList& cases);
// The first 10 characters of the last case's date-time text (beside "From Date:") and of the
// first case's (beside "To Date:"); empty without cases.
struct ReportDateTexts {
    std::string from;
    std::string to;
};
ReportDateTexts ReportCaseDates(const CaseList& cases);

// The first row whose text begins with the date-time text of case `currentIndex`; -1 when that
// is no case of the list.
int PreselectedReportRow(const CaseList& cases, int currentIndex);

// Dark blue for a plausible case, red for one that is not.
inline constexpr Colour kPlausibleRowColour = 0x780000;   // RGB(0, 0, 120)
inline constexpr Colour kImplausibleRowColour = 0x0000FF; // RGB(255, 0, 0)
Colour ReportRowColour(const CaseHeader& header);

// What OK makes of the selected rows (any order) and the trend box: the rows in list order and
// the mode; with the trend alone the last row of the list, whose case supplies the trend page's
// patient data. None when nothing is selected and the trend box is clear (MESSAGE/1149).
// With `bronchodilator` (the box is offered only for two cases of one day) the two cases are
// reported as a bronchodilator pair.
std::optional<ReportSelection> ConfirmReportSettings(std::vector<int> selectedRows, int rowCount,
                                                     bool trend, bool bronchodilator = false);

// Whether "Before and after bronchodilator" is offered: exactly two rows of the list chosen whose
// cases share the day (the first 10 characters of their date-time texts).
bool OffersBronchodilator(const CaseList& cases, std::vector<int> selectedRows);

// The check box of that choice: under the list, above OK, across the list's width.
Rect BronchodilatorBoxRect(const ReportSettingsLayout& layout, int listBottom);
