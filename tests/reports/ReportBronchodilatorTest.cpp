// The bronchodilator slot: one slot for the pair, the older case before, both curves on one pair
// of charts in two colours, and the table with the verdict.
#include "reports/ReportBronchodilator.h"

#include "ReportWorld.h"
#include "eval/GliGlobal.h"
#include "reports/ReportTextIds.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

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

// Every column says its unit; with GLI the percent of predicted names GLI, and the LLN and the
// z-scores before and after are the GLI ones of the patient before; without GLI none of them.
TEST(ReportBronchodilator, UnitsOnEveryColumnAndGliLlnAndZBeforeAndAfter) {
    ReportWorld w;
    const BronchodilatorPair pair{1, 0};
    const BronchodilatorTable off = BuildBronchodilatorTable(w.data(), pair);
    const std::array<std::string, 6> offHead{
        "", "Before (l)", "After (l)", "Change (ml)", "% of before", "% of predicted"};
    EXPECT_EQ(off.head, offHead);
    EXPECT_EQ(off.gliHead[0], "");

    w.settings.gli = 1;
    const BronchodilatorTable t = BuildBronchodilatorTable(w.data(), pair);
    EXPECT_EQ(t.head[1], "Before (l)");
    EXPECT_EQ(t.head[5], "% of predicted (GLI)");
    const std::array<std::string, 4> gliHead{"GLI 2022", "LLN (l)", "z-score Before",
                                             "z-score After"};
    EXPECT_EQ(t.gliHead, gliHead);
    const CaseEntry& before = w.cases[1];
    const CaseEntry& after = w.cases[0];
    const auto gli = GliForCase(before.header, before.results, {});
    ASSERT_TRUE(gli);
    const auto fixed = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    const struct {
        const std::array<std::string, 4>& row;
        GliMeasure m;
        double before, after;
    } rows[2] = {{t.gliFev1, kGliFev1, before.results.fev1, after.results.fev1},
                 {t.gliFvc, kGliFvc, before.results.fvc, after.results.fvc}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.row[1], fixed(gli->reference.lln[r.m]));
        EXPECT_EQ(r.row[2], fixed(*GliZScore(gli->reference.lms[r.m], r.before)));
        EXPECT_EQ(r.row[3], fixed(*GliZScore(gli->reference.lms[r.m], r.after)));
    }
    EXPECT_EQ(t.gliFev1[0], "FEV1");
    // The after z-score rises with the FEV1 after (2.95 l to 3.45 l).
    EXPECT_LT(std::stod(t.gliFev1[2]), std::stod(t.gliFev1[3]));

    // A patient outside the equations: no GLI rows, the percent of predicted "-".
    w.cases[1].header.age = 2;
    const BronchodilatorTable young = BuildBronchodilatorTable(w.data(), pair);
    EXPECT_EQ(young.gliHead[0], "");
    EXPECT_EQ(young.fev1[5], "-");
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
