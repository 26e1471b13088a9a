// The report's trend slot: the one place where the composer meets the trend chart's renderer.
// The page renderer of the trend chart is not part of the program yet; until it is, no view can
// be handed in (ReportData::trend stays null) and these are never reached.
#include "reports/ReportComposer.h"

void DrawReportTrendBand(PageCanvas&, const ReportLayout&, const Rect&, const ReportData&,
                         const TrendView&) {}

std::string ReportTrendBeginDate(const TrendView&) {
    return {};
}
