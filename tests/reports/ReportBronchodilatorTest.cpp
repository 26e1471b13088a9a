// The bronchodilator slot: one slot for the pair, the older case before, both curves on one pair
// of charts in two colours, and the table with the verdict.
#include "reports/ReportBronchodilator.h"

#include "ReportWorld.h"
#include "reports/ReportTextIds.h"

#include <gtest/gtest.h>

using namespace reportworld;

namespace {

using K = ReportBandKind;
const Rect kPdfPage{0, 0, 5000, 7000};

std::vector<K> Kinds(const ReportSelection& sel, int page, bool gli) {
    std::vector<K> kinds;
    for (const ReportBand& b : PlanReportPage(kPdfPage, PdfReportLayout(), sel, page, gli))
        if (b.kind != K::Watermark)
            kinds.push_back(b.kind);
    return kinds;
}

TEST(ReportBronchodilator, ThePairIsOneSlotWithoutAndWithGliAndTheTrend) {
    const std::vector<K> pair{K::Title, K::Patient, K::BronchodilatorCharts,
                              K::BronchodilatorTable};
    ReportSelection sel{ReportMode::CasesOnly, {0, 1}, true};
    EXPECT_EQ(ReportSlotCount(sel), 1);
    EXPECT_EQ(ReportPageCount(sel), 1);
    std::vector<K> withDiagnosis = pair;
    withDiagnosis.push_back(K::Diagnosis);
    EXPECT_EQ(Kinds(sel, 1, false), withDiagnosis);
    EXPECT_EQ(Kinds(sel, 1, true), withDiagnosis);

    sel.mode = ReportMode::CasesAndTrend;
    EXPECT_EQ(ReportPageCount(sel), 2); // two slots: the diagnosis on a page of its own
    std::vector<K> withTrend = pair;
    withTrend.push_back(K::Trend);
    EXPECT_EQ(Kinds(sel, 1, false), withTrend);
    EXPECT_EQ(Kinds(sel, 2, false), std::vector<K>{K::Diagnosis});
    EXPECT_EQ(ReportPageCount(sel, true), 2);
    EXPECT_EQ(Kinds(sel, 2, true), (std::vector<K>{K::Title, K::Trend, K::Diagnosis}));

    // Not two cases: the flag does nothing.
    const ReportSelection three{ReportMode::CasesOnly, {0, 1, 2}, true};
    EXPECT_EQ(ReportSlotCount(three), 3);
}

TEST(ReportBronchodilator, TheOlderCaseIsBefore) {
    ReportWorld w;
    // Entries 0 (10:40) and 1 (10:20) of one day, in either order.
    EXPECT_EQ(OrderBronchodilatorPair(w.cases, 0, 1).before, 1);
    EXPECT_EQ(OrderBronchodilatorPair(w.cases, 1, 0).before, 1);
    EXPECT_EQ(OrderBronchodilatorPair(w.cases, 1, 0).after, 0);
    // One date-time text: the one further down the list is before.
    SetFieldText(w.cases[0].header.dateTime, "2011-03-07 10:20");
    EXPECT_EQ(OrderBronchodilatorPair(w.cases, 0, 1).before, 1);
}

TEST(ReportBronchodilator, TableAndVerdictWithTheStandardsPrediction) {
    ReportWorld w;
    const BronchodilatorPair pair{1, 0};
    const BronchodilatorTable t = BuildBronchodilatorTable(w.data(), pair);
    const BronchodilatorResponse r = ReportBronchodilatorResponse(w.data(), pair);
    EXPECT_FALSE(r.gli);
    EXPECT_EQ(t.fev1[0], "FEV1");
    EXPECT_EQ(t.fev1[1], "2.95");
    EXPECT_EQ(t.fev1[2], "3.45");
    EXPECT_EQ(t.fev1[3], "+500");
    EXPECT_EQ(t.fvc[3], "+200");
    EXPECT_EQ(t.fev1[4], "+16.9"); // 500 / 2950
    ASSERT_TRUE(r.fev1.percentOfPredicted);
    char buf[32];
    std::snprintf(buf, sizeof buf, "+%.1f", *r.fev1.percentOfPredicted);
    EXPECT_EQ(t.fev1[5], buf);
    ASSERT_TRUE(r.significant);
    const std::string verdict = w.texts.text(
        kReportTextSection, *r.significant ? kTextReportSignificant : kTextReportNotSignificant);
    EXPECT_EQ(t.verdict, verdict);
    EXPECT_EQ(t.basis, w.texts.text(kReportTextSection, kTextReportPredictedStandard));
    EXPECT_EQ(t.beforeLegend,
              w.texts.text(kReportTextSection, kTextReportBefore) + " 2011-03-07 10:20");

    w.settings.gli = 1;
    EXPECT_TRUE(ReportBronchodilatorResponse(w.data(), pair).gli);
}

TEST(ReportBronchodilator, BothCurvesAreDrawnInTheirColoursWithTheBeforePatient) {
    ReportWorld w;
    w.selection = {ReportMode::CasesOnly, {0, 1}, true};
    RecordingCanvas c;
    ComposeReportPage(c, PrinterReportLayout(), kPdfPage, 1, w.data());
    int before = 0, after = 0;
    for (const CanvasCall& call : c.calls) {
        if (call.op != "DrawSmoothPolyline" && call.op != "DrawSmoothLine")
            continue;
        before += call.colour == w.settings.curveColor;
        after += call.colour == kAfterCurveColour;
    }
    EXPECT_GE(before, 2); // one curve on each chart
    EXPECT_GE(after, 2);
    bool beforeTime = false, afterTime = false;
    for (const CanvasCall& call : c.ops("DrawText")) {
        beforeTime = beforeTime || call.text.find("Time: 2011-03-07 10:20") != std::string::npos;
        afterTime = afterTime || call.text.find("Time: 2011-03-07 10:40") != std::string::npos;
    }
    EXPECT_TRUE(beforeTime);
    EXPECT_FALSE(afterTime);
}

} // namespace
