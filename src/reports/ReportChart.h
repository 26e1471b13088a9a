// The charts of a report's case slot: where a chart's plot goes and at what scales for the
// layout's back-end, and what it shows of a case. The case slot and the bronchodilator slot both
// draw their charts from these.
#pragma once

#include "base/LanguageTable.h"
#include "canvas/PageCanvas.h"
#include "cases/CaseStore.h"
#include "charts/CurveChart.h"
#include "charts/CurveChartGeometry.h"
#include "reports/ReportTypes.h"

#include <vector>

// A chart of a case slot: its plot area, scales (the shown axis maxima, or the chart's first view
// when they are 0) and style for the layout's back-end.
struct ReportChart {
    Rect plot;
    ChartScales scales;
    ChartStyle style;
};
// The chart's title is the report language's (REPORT/2103, 2104).
ReportChart PlanReportChart(const PageCanvas& canvas, const ReportLayout& layout,
                            CurveChartKind kind, const Rect& chart, const AxisMaxima& shown,
                            const LanguageTable& texts);
// What a chart shows of a case: its header, curve samples (which must outlive it) and predicted
// set.
CurveChartContent ReportChartContent(const CaseEntry& entry,
                                     const std::vector<CurveSample>& samples);
