/*
 * Checks the report's page plan and its drawing without a real device. The plan tests compare the
 * bands that PlanReportPage returns with rectangles worked out by hand for one fixed page size.
 * The compose tests build a Report, run a page through ComposeReportPage into a RecordingCanvas
 * and then look in the recorded calls for texts, rectangles, pens and colours. The rest covers
 * text wrapping, the limits of the diagnosis note and the room around chart labels. Expected
 * coordinates derive from kPdfPage, so a change to that size or to a band's proportions means
 * working them out again.
 */
#include "reports/ReportComposer.h"

#include "RecordingCanvas.h"
#include "TempFolder.h"
#include "reports/ReportChart.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using K = ReportBandKind;
const Rect kPdfPage{0, 0, 5000, 7000}; // W 5000, H 7000: xm 250, g 140

// A recording canvas that renders for paper.
class PaperCanvas : public RecordingCanvas {
public:
    // The composer learns from the canvas, not from the layout, that it draws on paper. With the
    // same printer layout, this override is what makes the watermark stronger and the curve black.
    bool IsPrinterOutput() const override { return true; }
};

// Builds a list entry in memory only. The entry and its header both get the same "n.dt" name, so a
// test that needs a curve can write the file under that name afterwards.
CaseEntry MakeCase(int number, const char* date) {
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = number;
    e.header.plausible = 1;
    e.header.sex = 1;
    e.header.age = 40;
    e.header.height = 175;
    e.header.weight = 70;
    e.header.nation = 2;
    e.header.standard = 1;
    SetFieldText(e.header.dateTime, date);
    e.fileName = std::to_string(number) + ".dt";
    SetFieldText(e.header.fileName, e.fileName);
    // The values are positional: the seventh, 2.1, is the FEF75 that the parameter band test finds
    // as "FEF75: 2.10(l/s)".
    e.results = {3.5, 2.8, 7.2, 80, 6.1, 4.0, 2.1, 3.3, 0, 0};
    return e;
}

// The inputs of a composed report, changed by a test before it calls compose.
struct Report {
    SystemSettings settings;
    LanguageTable texts;
    // Newest first. A selection holds indices into this list, not case numbers: index 0 is case 3
    // and index 2 is case 1 of 2011-03-05.
    CaseList cases{MakeCase(3, "2011-03-07 10:00"), MakeCase(2, "2011-03-06 09:30"),
                   MakeCase(1, "2011-03-05 08:15")};
    ReportSelection selection;
    DiagnosisNote note;
    // Stands as the case folder of the report. It stays empty except in the curve test, which
    // writes a case file into it.
    TempFolder folder;

    Report() {
        settings.hospital = "City Hospital";
        // Two unusual colours, so that the curve and the plot background can be recognised among
        // the recorded calls by colour alone.
        settings.curveColor = 0x445566;
        settings.bkColor = 0x112233;
        note.date = {2026, 12, 18};
        SetPhysician(note, "Dr Wang");
        SetDiagnosisResult(note, "Normal.");
    }
    // Built anew from the current members at each compose, so a test may change settings, texts,
    // cases or selection between two pages. User name and number are fixed here; the number 7
    // appears on the page padded to eight digits, "00000007".
    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .volumeTimeMaxima = {6, 6},
                          .flowVolumeMaxima = {6, 10},
                          .selection = selection,
                          .diagnosis = note};
    }
    // The page number counts from 1.
    void compose(RecordingCanvas& c, const ReportLayout& layout, int page) const {
        ComposeReportPage(c, layout, kPdfPage, page, data());
    }
};

// Texts in drawing order, without their places or fonts; enough to compare two renderings of a
// page.
std::vector<std::string> DrawnTexts(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const CanvasCall& call : c.calls)
        if (call.op == "DrawText" || call.op == "TextOut")
            out.push_back(call.text);
    return out;
}

// Finds the first call whose text matches completely, including trailing blanks such as the one in
// "Age: 40 ". The result points into the canvas's recorded calls, so use it before composing into
// that canvas again. Null when nothing matches, which the tests also use to prove that a text is
// absent.
const CanvasCall* FindText(const RecordingCanvas& c, const std::string& text) {
    for (const CanvasCall& call : c.calls)
        if ((call.op == "DrawText" || call.op == "TextOut") && call.text == text)
            return &call;
    return nullptr;
}

// ---- Pages and bands ----------------------------------------------------------------------------

struct PlanCase {
    // Becomes part of the gtest test name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    ReportMode mode;
    std::vector<int> cases;
    bool pdf;
    // The bands of each page, without the watermark.
    std::vector<std::vector<std::pair<K, Rect>>> pages;
};

// gtest finds this by argument lookup and prints the case's name in messages; without it the
// parameter would be shown as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

// Turns bands into one string, so that a mismatch prints both complete plans side by side. Kinds
// appear as their enum numbers, and the order of the bands counts as well as their places.
std::string Describe(const std::vector<std::pair<K, Rect>>& bands) {
    std::ostringstream s;
    for (const auto& [k, r] : bands)
        s << static_cast<int>(k) << ":(" << r.left << "," << r.top << "," << r.right << ","
          << r.bottom << ") ";
    return s.str();
}

class ReportPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(ReportPlan, PagesHoldTheirBandsAtTheirPlaces) {
    const PlanCase& pc = GetParam();
    const ReportSelection sel{pc.mode, pc.cases};
    const ReportLayout layout = pc.pdf ? PdfReportLayout() : PrinterReportLayout();
    // Must hold before the loop, which takes its page numbers from the expected pages.
    ASSERT_EQ(ReportPageCount(sel), static_cast<int>(pc.pages.size()));
    // Two slots fill a page, and the diagnosis needs room after the last one. One slot gives 1 / 2
    // + 1 = 1 page; two give 2, because the diagnosis moves to a new page; three also give 2,
    // because the diagnosis takes the free half of the second.
    EXPECT_EQ(ReportPageCount(sel), ReportSlotCount(sel) / 2 + 1);
    for (std::size_t p = 0; p < pc.pages.size(); ++p) {
        std::vector<std::pair<K, Rect>> got;
        for (const ReportBand& b : PlanReportPage(kPdfPage, layout, sel, static_cast<int>(p + 1)))
            if (b.kind != K::Watermark)
                got.push_back({b.kind, b.rect});
        EXPECT_EQ(Describe(got), Describe(pc.pages[p])) << "page " << p + 1;
    }
    // A page number past the last one yields an empty plan.
    EXPECT_TRUE(PlanReportPage(kPdfPage, layout, sel, ReportPageCount(sel) + 1).empty());
}

// Slot bands of a case whose slot starts at y (after title or blank band and gap).
std::vector<std::pair<K, Rect>> CaseBands(int y) {
    // Bands are 350, 466 and 1750 high with a gap g of 140 between them: 350 + 140 = 490, 956 +
    // 140 = 1096. A slot at 513 therefore has its patient band at 513-863, parameters at 1003-1469
    // and charts at 1609-3359, the numbers the drawing tests below use.
    return {{K::Patient, {250, y, 4750, y + 350}},
            {K::Parameters, {250, y + 490, 4750, y + 956}},
            {K::Charts, {250, y + 1096, 4750, y + 2846}}};
}

// Keeps the order of the parts, which must be the drawing order, since the comparison is by
// sequence.
std::vector<std::pair<K, Rect>> Join(std::vector<std::vector<std::pair<K, Rect>>> parts) {
    std::vector<std::pair<K, Rect>> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The title starts one g from the top and is 7000 / 30 = 233 high, so the first slot begins at 373
// + 140 = 513.
const std::pair<K, Rect> kTitle{K::Title, {250, 140, 4750, 373}};

// The lower limit is 7000 - 2 * 140 = 6720. After one case the charts end at 3359; the diagnosis
// follows 2g lower on the PDF (3639) and 3g lower on the printer (3779). A second slot starts at
// 3359 + 233 + 140 = 3732. With the trend alone, half of 6720 - 1003 = 5717 is 2858, so the trend
// ends at 3861 and the diagnosis starts 2g below it, at 4141.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReportPlan,
    testing::Values(
        // The diagnosis below the only case, down to bottom - 2g.
        PlanCase{"OneCasePdf",
                 ReportMode::CasesOnly,
                 {0},
                 true,
                 {Join({{kTitle}, CaseBands(513), {{K::Diagnosis, {250, 3639, 4750, 6720}}}})}},
        PlanCase{"OneCasePrinter",
                 ReportMode::CasesOnly,
                 {0},
                 false,
                 {Join({{kTitle}, CaseBands(513), {{K::Diagnosis, {250, 3779, 4750, 6720}}}})}},
        // The second case below a blank band of the title's height; the diagnosis alone in the
        // upper half of page 2, from top + 3g.
        PlanCase{"TwoCases",
                 ReportMode::CasesOnly,
                 {0, 1},
                 false,
                 {Join({{kTitle}, CaseBands(513), CaseBands(3732)}),
                  {{K::Diagnosis, {250, 420, 4750, 3500}}}}},
        PlanCase{"ThreeCases",
                 ReportMode::CasesOnly,
                 {0, 1, 2},
                 true,
                 {Join({{kTitle}, CaseBands(513), CaseBands(3732)}),
                  Join({{kTitle}, CaseBands(513), {{K::Diagnosis, {250, 3639, 4750, 6720}}}})}},
        // The trend takes half the room left above bottom - 2g.
        PlanCase{"TrendOnly",
                 ReportMode::TrendOnly,
                 {2},
                 true,
                 {{kTitle,
                   {K::TrendPatient, {250, 513, 4750, 863}},
                   {K::Trend, {250, 1003, 4750, 3861}},
                   {K::Diagnosis, {250, 4141, 4750, 6720}}}}},
        // Past the middle the trend reaches down to bottom - 2g.
        PlanCase{"CasesAndTrendOneCase",
                 ReportMode::CasesAndTrend,
                 {0},
                 true,
                 {Join({{kTitle}, CaseBands(513), {{K::Trend, {250, 3732, 4750, 6720}}}}),
                  {{K::Diagnosis, {250, 280, 4750, 3500}}}}},
        PlanCase{"CasesAndTrendTwoCases",
                 ReportMode::CasesAndTrend,
                 {0, 1},
                 true,
                 {Join({{kTitle}, CaseBands(513), CaseBands(3732)}),
                  {kTitle,
                   {K::Trend, {250, 513, 4750, 3616}},
                   {K::Diagnosis, {250, 3896, 4750, 6720}}}}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// The selection's order decides the slots, not the order of the case list: {2, 0} shows entry 2
// first. This plain test can share the suite's name because gtest registers the parameterised one
// as Modes/ReportPlan.
TEST(ReportPlan, SlotsUseTheirOwnCaseAndTheTrendPatientTheLastOne) {
    const ReportSelection sel{ReportMode::CasesAndTrend, {2, 0}};
    const auto page1 = PlanReportPage(kPdfPage, PdfReportLayout(), sel, 1);
    std::vector<int> shown;
    for (const ReportBand& b : page1)
        if (b.kind == K::Patient)
            shown.push_back(b.caseIndex);
    EXPECT_EQ(shown, (std::vector<int>{2, 0}));
    const ReportSelection trend{ReportMode::TrendOnly, {1, 2}};
    for (const ReportBand& b : PlanReportPage(kPdfPage, PdfReportLayout(), trend, 1)) {
        if (b.kind == K::TrendPatient) {
            EXPECT_EQ(b.caseIndex, 2);
        }
    }
}

// ---- What the bands draw ------------------------------------------------------------------------

TEST(ReportCompose, TitleJoinsHospitalAndTitleWithABlankInEveryLanguage) {
    // Only the language setting changes; the text table stays the default one, so the wording is
    // the same in the three runs. The exact text match fails if the blank between hospital and
    // title is lost or doubled for one of them.
    for (const std::string language : {"English", "Chinese", "Chinese2"}) {
        const std::string expected = "City Hospital vital capacity report";
        Report r;
        r.settings.language = language;
        r.selection = {ReportMode::CasesOnly, {0}};
        RecordingCanvas c;
        r.compose(c, PdfReportLayout(), 1);
        const CanvasCall* title = FindText(c, expected);
        ASSERT_TRUE(title) << language;
        EXPECT_EQ(title->format, 0x25u);
        EXPECT_EQ(title->font.height, 150);
        EXPECT_EQ(title->rect, (Rect{250, 140, 4750, 373}));
    }
}

TEST(ReportCompose, PatientBandShowsEightCellsInTwoRows) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {1}};
    RecordingCanvas c;
    r.compose(c, PdfReportLayout(), 1);
    // Band (250, 513)-(4750, 863): p = 150, column 1050, d = 21, rows from 523, 165 high.
    const std::pair<std::string, Rect> cells[] = {
        {"ID: 00000007 ", {400, 523, 1450, 688}},
        {"User Name: Li ", {1450, 523, 2500, 688}},
        {"Gender: male ", {2500, 523, 3550, 688}},
        {"Age: 40 ", {3529, 523, 4621, 688}},
        {"Nation: Chinese ", {400, 688, 1450, 853}},
        {"Height: 175 cm ", {1450, 688, 2500, 853}},
        {"Weight: 70 kg ", {2500, 688, 3529, 853}},
        {"Time: 2011-03-06 09:30 ", {3529, 688, 4750, 853}},
    };
    for (const auto& [text, rect] : cells) {
        const CanvasCall* call = FindText(c, text);
        ASSERT_TRUE(call) << text;
        EXPECT_EQ(call->rect, rect) << text;
        EXPECT_EQ(call->format, 0x24u);
        EXPECT_EQ(call->font.height, 90);
    }
    // The band's top and bottom lines.
    const auto lines = c.ops("LineTo");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<Point>{{250, 513}, {4750, 513}}));
    EXPECT_EQ(lines[1].points, (std::vector<Point>{{250, 863}, {4750, 863}}));
}

TEST(ReportCompose, TrendPageShowsThePatientOfTheLastCaseWithTheBeginTime) {
    Report r;
    r.selection = {ReportMode::TrendOnly, {2}};
    RecordingCanvas c;
    r.compose(c, PdfReportLayout(), 1);
    EXPECT_TRUE(FindText(c, "Age: 40 "));
    const CanvasCall* begin = FindText(c, "Begin Time:  ");
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->rect.right, 4750);
    // The begin time replaces the case's own time in this band, while the other cells, such as the
    // age, remain.
    EXPECT_FALSE(FindText(c, "Time: 2011-03-05 08:15 "));
    EXPECT_TRUE(c.ops("Ellipse").empty()); // no case charts on a trend page
}

TEST(ReportCompose, ParameterCellsShowValuesAndPercentagesAllZeroWhenAPredictionIsMissing) {
    ReportTexts t;
    t.fvc = "3.00(l)";
    t.fev1 = "2.40(l)";
    t.pef = "6.00(l/s)";
    t.fev1Pct = "80%";
    t.fef2575 = "3.00(l/s)";
    t.fef25 = "5.00(l/s)";
    t.fef75 = "1.50(l/s)";
    CaseResults measured{3.0, 2.4, 6.0, 80, 5.0, 4.0, 1.5, 3.0, 0, 0};
    PredictedSet predicted{{4.0, 3.0, 8.0, 80, 6.0, 4.5, 2.0, 4.0}};
    // Measured over predicted: 3.0 / 4.0 gives 75%, 2.4 / 3.0 gives 80%, 6.0 / 8.0 gives 75% and
    // 80 / 80 gives 100%. FEF25 and FEF75 have no percentage cell, which makes twelve cells from
    // seven values.
    EXPECT_EQ(ParameterCells(t, predicted, measured, LanguageTable{}),
              (std::array<std::string, 12>{"FVC: 3.00(l)", "FVC/Pred.: 75%", "FEV1: 2.40(l)",
                                           "FEV1/Pred.: 80%", "PEF: 6.00(l/s)", "PEF/Pred.: 75%",
                                           "FEV1%: 80%", "FEV1%/Pred.: 100%", "FEF2575: 3.00(l/s)",
                                           "FEF2575/Pred.: 75%", "FEF25: 5.00(l/s)",
                                           "FEF75: 1.50(l/s)"}));
    // One missing prediction is enough to set the five percentages to 0%, even those whose own
    // prediction is present.
    predicted[kFef2575] = 0;
    const auto cells = ParameterCells(t, predicted, measured, LanguageTable{});
    // The odd indices up to 9 are the percentage cells; the text after ": " is their value.
    for (int i : {1, 3, 5, 7, 9})
        EXPECT_EQ(cells[static_cast<std::size_t>(i)].substr(
                      cells[static_cast<std::size_t>(i)].find(": ") + 2),
                  "0%")
            << i;
    EXPECT_EQ(cells[8], "FEF2575: 3.00(l/s)"); // the measured value is still shown
}

// A Chinese report labels its cells and charts from the language table, and the hospital's name
// stands apart from the title.
TEST(ReportCompose, ChineseReportTakesItsLabelsFromTheLanguageTable) {
    Report r;
    r.texts = LanguageTable(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    r.texts.SetLanguage("Chinese");
    r.settings.language = "Chinese";
    r.settings.hospital = "市医院";
    r.selection = {ReportMode::CasesOnly, {0}};
    for (const ReportLayout& layout : {PrinterReportLayout(), PdfReportLayout()}) {
        RecordingCanvas c;
        r.compose(c, layout, 1);
        EXPECT_TRUE(FindText(c, "市医院 肺活量检测报告"));
        for (const CanvasCall& k : c.calls)
            EXPECT_EQ(k.text.find("Pred."), std::string::npos) << k.text;
        // The two prefixes cannot match the same text, since the predicted cell has a slash after
        // "FVC" where the measured one has the full-width colon. A count of one therefore proves
        // that both cells are there and neither is drawn twice.
        int predictedCells = 0, measuredCells = 0;
        for (const CanvasCall& k : c.ops("DrawText")) {
            predictedCells += k.text.starts_with("FVC/预计值：");
            measuredCells += k.text.starts_with("FVC：");
        }
        EXPECT_EQ(predictedCells, 1);
        EXPECT_EQ(measuredCells, 1);
        std::vector<std::string> titles;
        // The chart titles are drawn with TextOut, unlike the cells, which use DrawText.
        for (const CanvasCall& k : c.ops("TextOut"))
            titles.push_back(k.text);
        EXPECT_NE(std::find(titles.begin(), titles.end(), "容积-时间"), titles.end());
        EXPECT_NE(std::find(titles.begin(), titles.end(), "流量-容积"), titles.end());
    }
}

TEST(ReportCompose, ParameterBandOutlinesAndPlacesTwelveCells) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {0}};
    RecordingCanvas c;
    r.compose(c, PdfReportLayout(), 1);
    const auto rects = c.ops("Rectangle");
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].rect, (Rect{250, 1003, 4750, 1469}));
    EXPECT_TRUE(rects[0].brush.hollow);
    // Band height 466: t = 46, rows of 124; cell 11 in the third row, fourth column.
    const CanvasCall* fef75 = FindText(c, "FEF75: 2.10(l/s)");
    ASSERT_TRUE(fef75);
    // Cell 11 counted from 0 is row 2, column 3 of four columns. That gives left 400 + 3150 = 3550
    // and top 1003 + 46 + 248 = 1297; the row height is (466 - 2 * 46) / 3 = 124.
    EXPECT_EQ(fef75->rect,
              (Rect{400 + 3 * 1050, 1003 + 46 + 2 * 124, 400 + 4 * 1050, 1003 + 46 + 3 * 124}));
}

TEST(ReportCompose, WatermarkOnlyOnThePrinterBackEndStrongerOnPaper) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {0}};
    // Both rounds use the printer layout, so the difference in colour can only come from the
    // canvas.
    for (const auto& [paper, colour] : {std::pair{true, 0x9696FFu}, std::pair{false, 0xD2D2E6u}}) {
        PaperCanvas onPaper;
        RecordingCanvas inPreview;
        RecordingCanvas& c = paper ? onPaper : inPreview;
        r.compose(c, PrinterReportLayout(), 1);
        std::vector<CanvasCall> marks;
        for (const CanvasCall& call : c.ops("DrawText"))
            if (call.text == "NORVEL")
                marks.push_back(call);
        // Four columns of 5000 / 4 = 1250 by five rows of 7000 / 5 = 1400, starting at the page's
        // corner and ignoring the margins.
        ASSERT_EQ(marks.size(), 20u);
        EXPECT_EQ(marks[0].colour, colour);
        EXPECT_EQ(marks[0].font.face, "Verdana");
        EXPECT_EQ(marks[0].font.escapement, 450);
        EXPECT_EQ(marks[0].format, 0x25u);
        EXPECT_EQ(marks[0].rect, (Rect{0, 0, 1250, 1400}));
        EXPECT_EQ(marks[19].rect, (Rect{3750, 5600, 5000, 7000}));
        // Drawn first, and every later text is black again.
        EXPECT_EQ(c.calls.front().text, "NORVEL");
        EXPECT_EQ(FindText(c, "City Hospital vital capacity report")->colour, 0u);
    }
    RecordingCanvas pdf;
    r.compose(pdf, PdfReportLayout(), 1);
    EXPECT_FALSE(FindText(pdf, "NORVEL"));
}

TEST(ReportCompose, DiagnosisBandIsWrappedForThePrinterAndLeftWholeForThePdf) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {0}};
    SetDiagnosisResult(r.note, std::string(45, 'x'));
    // Band (250, 3639)-(4750, 6720) on the PDF: s = 4024, q = 1125.
    RecordingCanvas pdf;
    r.compose(pdf, PdfReportLayout(), 1);
    const CanvasCall* heading = FindText(pdf, "Diagnose Result");
    ASSERT_TRUE(heading);
    // The band is 3081 high: the heading takes an eighth, 385, and ends at 4024. Date and
    // physician are a quarter of the width each, 1125, right-aligned in the band from 2500 to
    // 4750. Their top at 6104 is a fifth of the height, 616, above the bottom, and is also where
    // the result box ends.
    EXPECT_EQ(heading->rect, (Rect{250, 3639, 4750, 4024}));
    const CanvasCall* date = FindText(pdf, "Date:2026-12-18");
    const CanvasCall* physician = FindText(pdf, "Physician:Dr Wang");
    ASSERT_TRUE(date && physician);
    EXPECT_EQ(date->rect, (Rect{3625, 6104, 4750, 6566}));
    EXPECT_EQ(physician->rect, (Rect{2500, 6104, 3625, 6566}));
    EXPECT_EQ(date->format, 0x28u);
    EXPECT_EQ(date->font.height, 100);
    // The PDF layout passes the text to the canvas as one piece without inserted breaks, so the
    // whole string must be found.
    const CanvasCall* result = FindText(pdf, std::string(45, 'x'));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect, (Rect{475, 4216, 4525, 6104}));
    EXPECT_EQ(result->format, 0u);

    // On the printer: 40 characters of 100 units fit the 4050-unit result box.
    RecordingCanvas printer;
    r.compose(printer, PrinterReportLayout(), 1);
    // The box is 4525 - 475 = 4050 wide and the recording canvas counts 100 units a byte. Forty
    // characters take 4000; the next would make 4100, so the last five go to a second line.
    EXPECT_TRUE(FindText(printer, std::string(40, 'x') + "\n" + std::string(5, 'x')));
}

TEST(ReportCompose, CurveAndOverlayFollowTheBackEnd) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {0}};
    // A case file with a short curve.
    CaseEntry& e = r.cases[0];
    e.header.stepVolume = 100;
    // Must agree with the three samples appended below, and must be set before the results are
    // written, since the count goes into the file with them.
    e.results.sampleCount = 3;
    ASSERT_TRUE(WriteCaseHeader(r.folder.path(), e.header));
    ASSERT_TRUE(AppendCaseResults(r.folder.path(), e.fileName, e.results));
    for (CurveSample s : {CurveSample{10000, 10}, CurveSample{20000, 20}, CurveSample{30000, 30}})
        ASSERT_TRUE(AppendCurveSample(r.folder.path(), e.fileName, s));

    PaperCanvas paper;
    r.compose(paper, PrinterReportLayout(), 1);
    const auto smooth = paper.ops("DrawSmoothPolyline");
    ASSERT_EQ(smooth.size(), 2u); // both charts
    EXPECT_EQ(smooth[0].colour, 0x000000u);
    EXPECT_TRUE(smooth[0].clipped);

    // The same printer layout on a canvas that is not paper: the curve keeps the colour from the
    // settings instead of turning black.
    RecordingCanvas preview;
    r.compose(preview, PrinterReportLayout(), 1);
    ASSERT_EQ(preview.ops("DrawSmoothPolyline").size(), 2u);
    EXPECT_EQ(preview.ops("DrawSmoothPolyline")[0].colour, 0x445566u);

    // With the PDF layout the curve arrives as separate LineTo segments rather than one smooth
    // polyline, so it is counted by its pen.
    RecordingCanvas pdf;
    r.compose(pdf, PdfReportLayout(), 1);
    EXPECT_TRUE(pdf.ops("DrawSmoothPolyline").empty());
    int curveSegments = 0;
    for (const CanvasCall& l : pdf.ops("LineTo"))
        if (l.pen.colour == 0x445566u && l.pen.width == 1)
            ++curveSegments;
    // A segment is drawn only when it starts inside the plot, whose bottom edge is outside: the
    // two volume-time segments after the first point, nothing from either origin.
    EXPECT_EQ(curveSegments, 2);
    // Predicted points as circles of radius 20 with a 10-unit green pen.
    const auto circles = pdf.ops("Ellipse");
    ASSERT_FALSE(circles.empty());
    EXPECT_EQ(circles[0].rect.width(), 40);
    EXPECT_EQ(circles[0].pen, (Pen{PenStyle::Solid, 10, 0x00FF00}));
    // The plot inset is a 22nd of the chart width on the PDF: chart (250, 1609)-(2375, 3359).
    const auto fills = pdf.ops("FillSolidRect");
    // Integer division: 2125 / 22 = 96, which puts the fill at (346, 1705)-(2279, 3263).
    const int m = 2125 / 22;
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [&](const CanvasCall& f) {
        return f.rect == Rect{250 + m, 1609 + m, 2375 - m, 3359 - m} && f.colour == 0x112233u;
    }));
}

TEST(ReportCompose, PagesDrawTheSameInAnyOrderAndStaleIndicesDrawNothing) {
    Report r;
    r.selection = {ReportMode::CasesOnly, {0, 1, 2}};
    // Page 1 is composed between the two runs of page 2, so anything a page left behind for the
    // next one would show as a difference in the texts.
    RecordingCanvas first, again, other;
    r.compose(first, PdfReportLayout(), 2);
    r.compose(other, PdfReportLayout(), 1);
    r.compose(again, PdfReportLayout(), 2);
    EXPECT_EQ(DrawnTexts(first), DrawnTexts(again));
    EXPECT_EQ(first.depth(), 0); // every band restored what it selected

    // A selection that points past the case list (it was rescanned) draws the empty slot only.
    r.selection = {ReportMode::CasesOnly, {9}};
    RecordingCanvas stale;
    r.compose(stale, PdfReportLayout(), 1);
    EXPECT_TRUE(FindText(stale, "City Hospital vital capacity report"));
    EXPECT_TRUE(FindText(stale, "Diagnose Result"));
    EXPECT_FALSE(FindText(stale, "ID: 00000007 "));
}

// ---- Wrapping -----------------------------------------------------------------------------------

struct WrapCase {
    const char* name;
    std::string text;
    // In canvas units; at 100 a byte, 350 holds three Latin characters or one Chinese one.
    int width;
    std::string expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs WrapTextToWidth on one text and compares the complete result, inserted breaks
// included.
class WrapText : public testing::TestWithParam<WrapCase> {};

// The recording canvas measures 100 units a byte: a Chinese character is 300 wide.
TEST_P(WrapText, BreaksBeforeTheOverflowingCharacter) {
    RecordingCanvas c;
    EXPECT_EQ(WrapTextToWidth(c, GetParam().text, GetParam().width), GetParam().expected);
}

// A text exactly as wide as the line fits. "肺a" at 100 shows that a character wider than the line
// still gets a line to itself, so wrapping moves on. In the punctuation case 1500 holds five
// characters, "肺功能正常"; the sixth is a comma that may not start a line, so "常" moves down with it.
// For the long word, "a" stays alone and the 700-unit word is cut after four characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapText,
    testing::Values(WrapCase{"Latin", "abcdef", 350, "abc\ndef"},
                    WrapCase{"ExactFit", "abc", 300, "abc"},
                    WrapCase{"ChineseNeverSplit", "肺活量肺", 700, "肺活\n量肺"},
                    WrapCase{"MixedBreaksBeforeTheChinese", "ab肺", 400, "ab\n肺"},
                    // A line break of the text starts the width again.
                    WrapCase{"OwnLineBreaksReset", "ab\ncd\r\nef", 300, "ab\ncd\r\nef"},
                    WrapCase{"WiderThanALine", "肺a", 100, "肺\na"},
                    WrapCase{"Empty", "", 100, ""},
                    // Words stay whole: the line breaks at the last blank that fits, and the
                    // blank is on neither line.
                    WrapCase{"AtTheBlank", "Repeat spirometry in 6 months.", 2500,
                             "Repeat spirometry in 6\nmonths."},
                    WrapCase{"BlanksPastTheEndHang", "ab   cd", 300, "ab\ncd"},
                    // Only a word wider than the line alone is cut.
                    WrapCase{"LongWordAfterAShortOne", "a bcdefgh", 400, "a\nbcde\nfgh"},
                    // No line starts with closing punctuation: the character before it goes
                    // along to the next line.
                    WrapCase{"ClosingPunctuationStaysBehind", "肺功能正常，建议复查。", 1500,
                             "肺功能正\n常，建议复\n查。"},
                    WrapCase{"ChineseAfterABlank", "FVC 正常", 600, "FVC\n正常"}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The text has 1 + 250 * 3 = 751 bytes. After "a" and 199 characters 598 bytes are used, and one
// more character would end at 601, so the cut falls at 598 and not in the middle of a character.
// The huge width keeps line breaks out of the result.
TEST(WrapText, UsesAtMostTheFirst600BytesAndNeverHalfACharacter) {
    RecordingCanvas c;
    std::string text = "a";
    for (int i = 0; i < 250; ++i)
        text += "肺";
    const std::string wrapped = WrapTextToWidth(c, text, 1000000);
    EXPECT_EQ(wrapped.size(), 1u + 199 * 3);
    EXPECT_EQ(wrapped, text.substr(0, 1 + 199 * 3));
}

// The physician's name keeps 49 characters and the result 255. Sixty three-byte characters thus
// become 49 * 3 = 147 bytes, which a limit counted in bytes would not give.
TEST(DiagnosisNote, LimitsAreInCharacters) {
    DiagnosisNote note;
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "王";
    SetPhysician(note, name);
    EXPECT_EQ(note.physician.size(), 49u * 3);
    SetDiagnosisResult(note, std::string(300, 'x'));
    EXPECT_EQ(note.result.size(), 255u);
    // Clearing empties both texts but takes the given date, which is then formatted with month and
    // day padded to two digits.
    const DiagnosisNote cleared = ClearedDiagnosisNote({2026, 1, 2});
    EXPECT_TRUE(cleared.physician.empty() && cleared.result.empty());
    EXPECT_EQ(FormatDiagnosisDate(cleared.date), "2026-01-02");
}

} // namespace

// On the pages the top y number ("10", "16") ends at the axis: the y unit ("[ l ]", "[l/s]")
// stands off it by half a character and more, so that the two do not run together.
TEST(ReportChartLabels, TheYUnitStandsClearOfTheTopNumber) {
    RecordingCanvas canvas;
    const LanguageTable texts;
    for (const ReportLayout& layout : {PrinterReportLayout(), PdfReportLayout()})
        for (CurveChartKind kind : {CurveChartKind::VolumeTime, CurveChartKind::FlowVolume}) {
            const Rect chart{500, 3000, 2700, 4600};
            // The plan comes first because the label layout below is computed from its plot,
            // scales and style, the way they result for this page layout and chart kind.
            const ReportChart planned = PlanReportChart(canvas, layout, kind, chart, {}, texts);
            const ChartLayout l =
                ComputeChartLayout(kind, chart, planned.plot, planned.scales, true, planned.style);
            ASSERT_FALSE(l.yNumbers.empty());
            // The y numbers run from bottom to top, so the last one is the highest and the nearest
            // to the unit.
            const ChartText& top = l.yNumbers.back();
            EXPECT_EQ(top.text, kind == CurveChartKind::VolumeTime ? "10" : "16");
            // Half a character is taken as half the label font's height; abs makes the bound
            // independent of the sign of that height.
            EXPECT_GE(l.yUnit.box.left - top.box.right, std::abs(layout.chartLabelFont.height) / 2)
                << l.yUnit.text;
            // It still starts within the first unit of the plot.
            EXPECT_LT(l.yUnit.box.left, planned.plot.left + planned.scales.ux);
        }
}
