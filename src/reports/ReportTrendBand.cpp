// The report's trend slot: the one place where the composer meets the trend chart's renderer.
// The page draws the trend the run's view shows (its initial view while the trend dialog has
// never drawn it), with the renderer's record for the layout's back-end.
#include "charts/TrendChart.h"
#include "charts/TrendModel.h"
#include "reports/ReportComposer.h"

#include <cstdio>

void DrawReportTrendBand(PageCanvas& canvas, const ReportLayout& layout, const Rect& band,
                         const ReportData& data, const TrendView& view) {
    const TrendTarget& target =
        layout.backEnd == ReportBackEnd::Pdf ? PdfTrendTarget() : PrinterTrendTarget();
    DrawTrend(canvas, band, ReportTrendView(view, data.cases), target, data.settings,
              TrendTextsOf(data.texts));
}

std::string ReportTrendBeginDate(const TrendView& view) {
    const CalendarDay first = LocalDayOf(view.origin);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", first.year, first.month, first.day);
    return text;
}
