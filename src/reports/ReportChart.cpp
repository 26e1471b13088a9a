/*
 * Prepares what the chart drawing needs for a report, without drawing anything itself. One
 * function turns a chart's rectangle and the layout into a plot area, scales and style; the other
 * gathers the header, samples and predicted values of a case.
 */
#include "reports/ReportChart.h"

#include "eval/PredictedValues.h"

#include <cstdlib>

namespace {
constexpr int kTextVolumeTimeTitle = 2103; // "L-T"
constexpr int kTextFlowVolumeTitle = 2104; // "V-L"
} // namespace

ReportChart PlanReportChart(const PageCanvas& c, const ReportLayout& layout, CurveChartKind kind,
                            const Rect& chart, const AxisMaxima& shown,
                            const LanguageTable& texts) {
    ReportChart out;
    // The inset is the same on all four sides and is taken from the width alone: a chart 600 wide
    // with a divisor of 10 gets 60 all round.
    const int m = chart.width() / layout.chartInsetDivisor;
    out.plot = Rect{chart.left + m, chart.top + m, chart.right - m, chart.bottom - m};
    // If either maximum is zero or negative, both are replaced, so the axes never mix a shown
    // maximum with a computed one.
    AxisMaxima maxima = shown;
    if (maxima.x <= 0 || maxima.y <= 0)
        maxima = ComputeAxisMaxima(out.plot, InitialUnits(kind, out.plot));
    out.scales = ScalesFromMaxima(out.plot, maxima);

    ChartStyle& style = out.style;
    style.tickLength = layout.chartTickLength;
    style.yNumberGap = layout.yLabelGap;
    style.labelFont = layout.chartLabelFont;
    // Half a character clear of the axis, so that "10" / "16" and "[ l ]" / "[l/s]" at the top
    // of the y axis read as two labels.
    style.yUnitInset = std::abs(layout.chartLabelFont.height) / 2 + layout.chartTickLength;
    style.fillChart = false;
    style.titleFromPlot = true;
    style.smoothCurve = layout.smoothCurve;
    // Black needs both the layout's wish and a printer canvas, so a preview keeps its colours.
    style.blackCurve = layout.blackCurveOnPaper && c.IsPrinterOutput();
    style.circlesOnly = layout.predictedAsCircles;
    style.circleRadius = layout.circleRadius;
    style.circlePenWidth = layout.circlePenWidth;
    style.title = texts.text("REPORT", kind == CurveChartKind::VolumeTime ? kTextVolumeTimeTitle
                                                                          : kTextFlowVolumeTitle);
    return out;
}

CurveChartContent ReportChartContent(const CaseEntry& entry,
                                     const std::vector<CurveSample>& samples) {
    CurveChartContent content;
    content.hasCase = true;
    content.header = entry.header;
    content.samples = samples;
    content.predicted = PredictedFor(entry.header).value;
    return content;
}
