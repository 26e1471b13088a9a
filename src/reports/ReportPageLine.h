// The line at the foot of every page of every report layout: the patient's name and ID at the
// left, "page N of M" at the right, so that a page apart from its report still says whose it is.
#pragma once

#include "canvas/PageCanvas.h"
#include "reports/ReportData.h"

#include <string>

inline constexpr int kTextReportPageOf = 2230; // REPORT: "Page {n} of {m}"

// "Page 2 of 3" in the report's language.
std::string ReportPageNumberText(const LanguageTable& texts, int pageNumber, int pageCount);
// The ID printed for the report's user ("%08d" of the user number; empty without one).
std::string ReportPatientId(const ReportData& data);

// Drawn in the bottom margin of `page` (the lowest fiftieth but one), below every band.
void DrawReportPageLine(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                        const ReportData& data, int pageNumber, int pageCount);
