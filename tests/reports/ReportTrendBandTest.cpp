// The report's trend slot: the trend page draws the run's trend view (its initial view until the
// trend dialog has drawn one) inside the trend band, and the patient band names its first day.
#include "RecordingCanvas.h"
#include "TempFolder.h"
#include "TrendFixture.h"
#include "charts/TrendChart.h"
#include "charts/TrendModel.h"
#include "reports/ReportComposer.h"
#include "reports/ReportPdfExport.h"

#include <gtest/gtest.h>

namespace {

struct TrendReport {
    ScopedTimeZone zone{"UTC"};
    TempFolder folder;
    SystemSettings settings;
    LanguageTable texts;
    CaseList cases = TrendCases(
        {{"2011-03-01 09:00", 2.8}, {"2011-03-04 10:00", 3.1}, {"2011-03-08 11:00", 3.3}});
    ReportSelection selection{ReportMode::TrendOnly, {2}};
    DiagnosisNote note;
    TrendView view;

    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note,
                          .trend = &view};
    }
    Rect trendBand(const ReportLayout& layout) const {
        for (const ReportBand& b : PlanReportPage(kPdfReportPage, layout, selection, 1))
            if (b.kind == ReportBandKind::Trend)
                return b.rect;
        return {};
    }
};

bool Inside(const Rect& outer, const Rect& r) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right &&
           r.bottom <= outer.bottom;
}

const CanvasCall* TextStarting(const RecordingCanvas& c, const std::string& prefix) {
    for (const CanvasCall& call : c.calls)
        if ((call.op == "DrawText" || call.op == "TextOut") && call.text.rfind(prefix, 0) == 0)
            return &call;
    return nullptr;
}

} // namespace

TEST(ReportTrendBand, DrawsTheInitialViewInsideTheBandUntilTheDialogDrewOne) {
    TrendReport r;
    r.settings.trendBkColor = 0x123456;
    for (const ReportLayout& layout : {PrinterReportLayout(), PdfReportLayout()}) {
        RecordingCanvas c;
        ComposeReportPage(c, layout, kPdfReportPage, 1, r.data());
        const Rect band = r.trendBand(layout);
        ASSERT_GT(band.width(), 0);
        int background = 0;
        for (const CanvasCall& call : c.ops("FillSolidRect"))
            if (call.colour == 0x123456) {
                ++background;
                EXPECT_TRUE(Inside(band, call.rect));
            }
        EXPECT_EQ(background, 1);
        // The initial view ends on the newest case's day.
        const CanvasCall* begin = TextStarting(c, "Begin Time: ");
        ASSERT_TRUE(begin);
        EXPECT_EQ(begin->text, "Begin Time: 2011-02-27 ");
    }
}

TEST(ReportTrendBand, FollowsTheViewTheTrendDialogDrew) {
    TrendReport r;
    r.view = InitialTrendView(r.cases);
    r.view.origin = AddLocalDays(r.view.origin, 6);
    r.view.written = true;
    RecordingCanvas c;
    ComposeReportPage(c, PdfReportLayout(), kPdfReportPage, 1, r.data());
    const CanvasCall* begin = TextStarting(c, "Begin Time: ");
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->text, "Begin Time: 2011-03-05 ");
    EXPECT_EQ(ReportTrendBeginDate(r.view), "2011-03-05");
}

// On the PDF the trend writes in the canvas font, which is the report's text font there, so the
// title and the labels can be read.
TEST(ReportTrendBand, ThePdfTrendWritesInTheReportsTextFont) {
    TrendReport r;
    const ReportLayout layout = PdfReportLayout();
    RecordingCanvas c;
    ComposeReportPage(c, layout, kPdfReportPage, 1, r.data());
    const CanvasCall* title = TextStarting(c, r.texts.text("TREND CURVE", 197));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font.height, layout.patientFontHeight);
}
