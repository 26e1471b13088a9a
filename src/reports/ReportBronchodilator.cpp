/*
 * Compares two tests of one report, before and after a bronchodilator, and draws them as a charts
 * band or a table band. The drawing entry point first puts the two list indexes in order of time,
 * and the resulting pair then goes through evaluation, texts and drawing. The table's texts are
 * built whole before anything is drawn, and the drawing reads from them whether GLI rows are
 * needed. Case indexes are used unchecked here, so the caller must have validated them.
 */
#include "reports/ReportBronchodilator.h"

#include "cases/CaseStore.h"
#include "eval/DisplayValues.h"
#include "reports/ReportChart.h"
#include "reports/ReportTextIds.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr unsigned kCell = kDtVCenter | kDtSingleLine;
constexpr unsigned kRightCell = kDtRight | kDtVCenter | kDtSingleLine;
constexpr const char* kFace = "宋体";
constexpr int kTextLitresUnit = 124; // CASE: "l"

// The fixed format of to_chars ignores the locale, so the decimal mark is a point in every report
// language. With 2 digits, 3.456 gives "3.46".
std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

// The plus sign depends on the rounded text and not on v alone: 0.04 with one digit is "0.0" and
// gets no sign, while 0.06 gives "+0.1". A negative value brings its own minus from Fixed.
std::string Signed(double v, int digits) {
    const std::string text = Fixed(v, digits);
    return v > 0 && text.find_first_not_of("0.") != std::string::npos ? "+" + text : text;
}

// The order of the six texts must match the table's head, as DrawPairTable places head and values
// by the same index. A percentage without a value becomes "-", so the column is never blank.
std::array<std::string, 6> Row(const char* name, const BronchodilatorChange& c) {
    return {name,
            Fixed(c.before, 2),
            Fixed(c.after, 2),
            Signed(c.changeMl, 0),
            c.percentOfBefore ? Signed(*c.percentOfBefore, 1) : "-",
            c.percentOfPredicted ? Signed(*c.percentOfPredicted, 1) : "-"};
}

// These four texts follow the order of the GLI head. Either z-score may be missing on its own, and
// "-" then stands in its place.
std::array<std::string, 4> GliRow(const char* name, const BronchodilatorChange& c) {
    const auto z = [](const std::optional<double>& v) { return v ? Fixed(*v, 2) : "-"; };
    return {name, Fixed(c.lln, 2), z(c.zBefore), z(c.zAfter)};
}

// There is no range check, so an index of -1 would read outside the list.
const CaseEntry& Entry(const ReportData& data, int index) {
    return data.cases[static_cast<std::size_t>(index)];
}

} // namespace

// Gives the same pair whichever way round a and b come, since they are sorted by list position
// first. The times are compared as text, which is right as long as the text sorts by date. For
// positions 2 and 5 with equal times, 5 becomes before and 2 after.
BronchodilatorPair OrderBronchodilatorPair(const CaseList& cases, int a, int b) {
    const int first = std::min(a, b), second = std::max(a, b);
    const std::string t1 = FieldText(cases[static_cast<std::size_t>(first)].header.dateTime);
    const std::string t2 = FieldText(cases[static_cast<std::size_t>(second)].header.dateTime);
    // The list is newest first: a tie leaves the one further down as the older.
    return t1 < t2 ? BronchodilatorPair{first, second} : BronchodilatorPair{second, first};
}

// The header comes from the test before and serves both tests; the test after contributes its
// results alone.
BronchodilatorResponse ReportBronchodilatorResponse(const ReportData& data,
                                                    const BronchodilatorPair& pair) {
    const CaseEntry& before = Entry(data, pair.before);
    return EvaluateBronchodilator(before.header, before.results, Entry(data, pair.after).results,
                                  ReportShowsGli(data), data.identity);
}

// Works out the response once and formats every text of the band from it, so the values, the
// verdict and the stated basis cannot disagree. The two legends take their times from the case
// headers.
BronchodilatorTable BuildBronchodilatorTable(const ReportData& data,
                                             const BronchodilatorPair& pair) {
    const LanguageTable& lang = data.texts;
    auto text = [&](int id) { return lang.text(kReportTextSection, id); };
    const BronchodilatorResponse r = ReportBronchodilatorResponse(data, pair);
    BronchodilatorTable t;
    const std::string litres = " (" + lang.text("CASE", kTextLitresUnit) + ")";
    t.head = {"",
              text(kTextReportBeforeShort) + litres,
              text(kTextReportAfterShort) + litres,
              text(kTextReportChangeMl),
              text(kTextReportChangeOfBefore),
              text(kTextReportChangeOfPredicted)};
    // The percents of predicted say whose predicted values they are, as everywhere with GLI on.
    if (r.gli)
        t.head[5] += " (" + PercentSetLabel(PercentSet::Gli, 0, lang) + ")";
    t.fev1 = Row("FEV1", r.fev1);
    t.fvc = Row("FVC", r.fvc);
    // The GLI texts are filled in only with a positive lower limit for FEV1. Otherwise all three
    // arrays stay empty, and DrawPairTable takes the empty first head as the sign to leave these
    // rows out.
    if (r.fev1.lln > 0) {
        t.gliHead = {"GLI 2022", text(kTextReportLln) + litres,
                     text(kTextReportZScore) + " " + text(kTextReportBeforeShort),
                     text(kTextReportZScore) + " " + text(kTextReportAfterShort)};
        t.gliFev1 = GliRow("FEV1", r.fev1);
        t.gliFvc = GliRow("FVC", r.fvc);
    }
    // An unset result has to be tested first, because the next test dereferences it. The three
    // outcomes are no verdict, significant and not significant.
    t.verdict = text(!r.significant   ? kTextReportNoVerdict
                     : *r.significant ? kTextReportSignificant
                                      : kTextReportNotSignificant);
    t.basis = text(r.gli ? kTextReportPredictedGli : kTextReportPredictedStandard);
    t.beforeLegend =
        text(kTextReportBefore) + " " + FieldText(Entry(data, pair.before).header.dateTime);
    t.afterLegend =
        text(kTextReportAfter) + " " + FieldText(Entry(data, pair.after).header.dateTime);
    return t;
}

namespace {

void DrawPairCharts(PageCanvas& c, const ReportLayout& layout, const Rect& band, int xm,
                    const ReportData& data, const BronchodilatorPair& pair) {
    const CaseEntry& before = Entry(data, pair.before);
    const CaseEntry& after = Entry(data, pair.after);
    // A case file that cannot be read leaves its curve out.
    const std::vector<CurveSample> beforeSamples =
        ReadCurveSamples(data.caseFolder, before.fileName, before.results);
    const std::vector<CurveSample> afterSamples =
        ReadCurveSamples(data.caseFolder, after.fileName, after.results);
    // Two charts of equal width with a gap of xm between them: a band 1000 wide with xm 50 gives
    // charts of 475 each, the second starting 525 from the left.
    const int M = band.left + (band.width() - xm) / 2;
    const struct {
        CurveChartKind kind;
        Rect chart;
        AxisMaxima shown;
    } charts[2] = {
        {CurveChartKind::VolumeTime, {band.left, band.top, M, band.bottom}, data.volumeTimeMaxima},
        {CurveChartKind::FlowVolume,
         {M + xm, band.top, band.right, band.bottom},
         data.flowVolumeMaxima},
    };
    for (const auto& chart : charts) {
        const ReportChart frame =
            PlanReportChart(c, layout, chart.kind, chart.chart, chart.shown, data.texts);
        // The full chart is drawn with the test before, and the after curve is then added on the
        // same plot and scales. Planning a frame of its own for the second curve could give other
        // scales, and the curves could no longer be compared.
        DrawChartAtScales(c, chart.kind, chart.chart, frame.plot, frame.scales,
                          ReportChartContent(before, beforeSamples), data.settings, frame.style);
        DrawCaseCurve(c, chart.kind, frame.plot, frame.scales,
                      ReportChartContent(after, afterSamples), kAfterCurveColour, frame.style);
    }
}

void DrawPairTable(PageCanvas& c, const ReportLayout& layout, const Rect& band,
                   const ReportData& data, const BronchodilatorPair& pair) {
    CanvasStateGuard guard(c);
    const BronchodilatorTable t = BuildBronchodilatorTable(data, pair);
    c.SelectStockHollowBrush();
    c.Rectangle(band.left, band.top, band.right, band.bottom);
    c.SelectFont(Font{kFace, layout.parameterFontHeight, 0, 0, kFontWeightNormal, 0, 0x20});
    c.SetBkMode(BkMode::Transparent);
    // BuildBronchodilatorTable fills this head with a fixed text when there are GLI values, so a
    // non-empty string means three more rows.
    const bool gli = !t.gliHead[0].empty();
    const int h = band.height(), B = band.width();
    // Title, legend, three table rows and the verdict make 6 rows, and the GLI rows make 9. With h
    // 200 the margin is 10, and a row is 180 / 6 = 30 high, or 180 / 9 = 20 with GLI.
    const int tm = h / 20, rowH = (h - 2 * tm) / (gli ? 9 : 6);
    const int p = B / 30, inner = B - 2 * p, left = band.left + p;
    auto row = [&](int r, int x1, int x2) {
        return Rect{x1, band.top + tm + r * rowH, x2, band.top + tm + (r + 1) * rowH};
    };

    // The title, then the legend: a stroke in each curve's colour before its text.
    c.DrawText(data.texts.text(kReportTextSection, kTextReportBronchodilator),
               row(0, left, left + inner / 2), kCell);
    c.DrawText(t.basis, row(0, left + inner / 2, left + inner), kRightCell);
    // The same condition sets blackCurve in PlanReportChart. The two must stay alike, or the
    // legend's stroke would differ in colour from the curve it names.
    const Colour beforeColour =
        layout.blackCurveOnPaper && c.IsPrinterOutput() ? 0x000000 : data.settings.curveColor;
    const int stroke = inner / 24;
    // The texts are held by reference, so t has to outlive this array.
    const struct {
        int x;
        Colour colour;
        const std::string& text;
    } legend[2] = {{left, beforeColour, t.beforeLegend},
                   {left + inner / 2, kAfterCurveColour, t.afterLegend}};
    for (const auto& item : legend) {
        const Rect r = row(1, item.x, item.x + inner / 2);
        const int y = r.top + r.height() / 2;
        c.SelectPen({PenStyle::Solid, std::max(1, layout.chartTickLength / 5), item.colour});
        c.MoveTo(item.x, y);
        c.LineTo(item.x + stroke, y);
        // The text starts a quarter of a stroke after the line: with inner 960 the stroke is 40
        // long and the text begins 50 from item.x.
        c.DrawText(item.text, Rect{item.x + stroke + stroke / 4, r.top, r.right, r.bottom}, kCell);
    }

    // The name column takes a sixth of the width and the five value columns share the rest. With
    // inner 960 all six come out at 160.
    const int nameWidth = inner / 6, valueWidth = (inner - nameWidth) / 5;
    const std::array<std::string, 6>* rows[3] = {&t.head, &t.fev1, &t.fvc};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 6; ++i) {
            const int x1 = i == 0 ? left : left + nameWidth + (i - 1) * valueWidth;
            const int x2 = i == 0 ? left + nameWidth : x1 + valueWidth;
            c.DrawText((*rows[r])[static_cast<std::size_t>(i)], row(r + 2, x1, x2),
                       i == 0 ? kCell : kRightCell);
        }
    // The GLI values under the changes: the LLN and the z-scores before and after.
    if (gli) {
        // Same column widths as above, so the GLI values line up under the table. Its rows 2 to 4
        // are taken, hence r + 5.
        const std::array<std::string, 4>* gliRows[3] = {&t.gliHead, &t.gliFev1, &t.gliFvc};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 4; ++i) {
                const int x1 = i == 0 ? left : left + nameWidth + (i - 1) * valueWidth;
                const int x2 = i == 0 ? left + nameWidth : x1 + valueWidth;
                c.DrawText((*gliRows[r])[static_cast<std::size_t>(i)], row(r + 5, x1, x2),
                           i == 0 ? kCell : kRightCell);
            }
    }
    // The verdict takes the last row, which is 8 with the GLI rows and 5 without them.
    c.DrawText(t.verdict, row(gli ? 8 : 5, left, left + inner), kCell);
}

} // namespace

// Charts and table are separate calls for the same two cases. Each call orders the pair afresh, so
// a and b may come in either order and both bands still agree on which test is before.
void DrawBronchodilatorBand(PageCanvas& c, const ReportLayout& layout, bool charts,
                            const Rect& band, int a, int b, int sideMargin,
                            const ReportData& data) {
    const BronchodilatorPair pair = OrderBronchodilatorPair(data.cases, a, b);
    if (charts)
        DrawPairCharts(c, layout, band, sideMargin, data, pair);
    else
        DrawPairTable(c, layout, band, data, pair);
}
