/*
 * Plans and draws one report page. The selection is counted in slots, the slots give the page
 * count, and PlanReportPage walks down the page with a running y to place the bands, which
 * ComposeReportPage then draws in order. The planner has no canvas, so it learns the height of a
 * patient band through a callback that measures with PlanPatientBlock; DrawPatient measures again
 * and must use the same font and width, or its rows would not fit the band. Standard reports
 * branch off before any band is planned.
 */
#include "reports/ReportComposer.h"

#include "canvas/Utf8Char.h"
#include "charts/CurveChart.h"
#include "eval/PredictedValues.h"
#include "reports/ReportBronchodilator.h"
#include "reports/ReportChart.h"
#include "reports/ReportGliBand.h"
#include "reports/ReportPageLine.h"
#include "reports/StandardReport.h"

#include <algorithm>

namespace {

constexpr const char* kCase = "CASE";
constexpr const char* kReport = "REPORT";
constexpr int kTextId = 104, kTextUserName = 105, kTextGender = 106, kTextAge = 107;
constexpr int kTextHeight = 108, kTextWeight = 109, kTextTime = 111, kTextNation = 1160;
constexpr int kTextBeginTime = 183;
constexpr int kTextDiagnoseResult = 184, kTextDate = 185, kTextPhysician = 186;

constexpr const char* kFace = "宋体";
constexpr int kPitchAndFamily = 0x20;
constexpr unsigned kCentred = kDtCenter | kDtVCenter | kDtSingleLine; // 0x25
constexpr unsigned kCellFormat = kDtVCenter | kDtSingleLine;          // 0x24
constexpr unsigned kBottomLine = kDtBottom | kDtSingleLine;           // 0x28

// Characters of a user name that always fit the patient block's name cell.
constexpr std::size_t kShortName = 6;

constexpr const char* kWatermarkText = "NORVEL";
constexpr Colour kWatermarkOnPaper = 0x9696FF; // RGB(255, 150, 150)
constexpr Colour kWatermarkPreview = 0xD2D2E6; // RGB(230, 210, 210)
constexpr Colour kBlack = 0x000000;
constexpr Colour kPaper = 0xFFFFFF;

Font TextFont(int height) {
    return Font{kFace, height, 0, 0, kFontWeightNormal, 0, kPitchAndFamily};
}

// Page geometry shared by the plan.
struct PageFrame {
    // All lengths are fractions of the page, so one plan fits any resolution. A page of 2000 by
    // 3000 has side margins xm of 100 and a vertical gap g of 60, and its bands run from L to R.
    int left, top, right, bottom;
    int W, H, xm, L, R, g;
    explicit PageFrame(const Rect& p)
        : left(p.left), top(p.top), right(p.right), bottom(p.bottom), W(p.width()), H(p.height()),
          xm(W / 20), L(left + xm), R(right - xm), g(H / 50) {}
};

// Clamps the slot into the selection, so with three cases slot 5 gives the last one. An empty
// selection gives -1, which ValidCase rejects when the band is drawn.
int CaseOfSlot(const ReportSelection& sel, int slot) {
    if (sel.cases.empty())
        return -1;
    const std::size_t k =
        std::min(static_cast<std::size_t>(std::max(slot, 0)), sel.cases.size() - 1);
    return sel.cases[k];
}

// A bronchodilator pair shares one slot although it holds two cases, so it has to be tested before
// the cases are counted.
int CaseSlotCount(const ReportSelection& sel) {
    if (IsBronchodilatorReport(sel))
        return 1;
    return sel.mode == ReportMode::TrendOnly ? 0 : static_cast<int>(sel.cases.size());
}

// ---- Bands --------------------------------------------------------------------------------------

void DrawWatermark(PageCanvas& c, const Rect& page) {
    CanvasStateGuard guard(c);
    c.SelectFont(Font{"Verdana", 300, 0, 450, 900, 2, 0x10});
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(c.IsPrinterOutput() ? kWatermarkOnPaper : kWatermarkPreview);
    // The text is repeated in a grid of four columns and five rows that covers the whole page,
    // margins included.
    const int tw = page.width() / 4, th = page.height() / 5;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            const int x = page.left + col * tw, y = page.top + row * th;
            c.DrawText(kWatermarkText, Rect{x, y, x + tw, y + th}, kCentred);
        }
    c.SetTextColor(kBlack);
}

void DrawTitle(PageCanvas& c, const ReportLayout& layout, const Rect& band,
               const ReportData& data) {
    CanvasStateGuard guard(c);
    c.SelectFont(TextFont(layout.titleFontHeight));
    c.SetBkMode(BkMode::Transparent);
    c.DrawText(ReportTitle(data), band, kCentred);
}

// The positions matter to the callers: PlanPatientBlock measures cell 1, the name, and DrawPatient
// skips it or adjusts cells 3, 6 and 7 by index. The trend variant changes only the last cell,
// from the time of the case to the begin of the trend.
std::array<std::string, 8> PatientCells(const ReportTexts& t, const LanguageTable& lang,
                                        bool trendVariant) {
    return {
        lang.text(kCase, kTextId) + " " + t.id + " ",
        lang.text(kCase, kTextUserName) + " " + t.userName + " ",
        lang.text(kCase, kTextGender) + " " + t.gender + " ",
        lang.text(kCase, kTextAge) + " " + t.age + " ",
        lang.text(kCase, kTextNation) + " " + t.nation + " ",
        lang.text(kCase, kTextHeight) + " " + t.height + " ",
        lang.text(kCase, kTextWeight) + " " + t.weight + " ",
        trendVariant ? lang.text(kCase, kTextBeginTime) + " " + t.trendBegin + " "
                     : lang.text(kCase, kTextTime) + " " + t.time + " ",
    };
}

void DrawPatient(PageCanvas& c, const ReportLayout& layout, const Rect& band,
                 const ReportData& data, const ReportTexts& t, bool trendVariant) {
    CanvasStateGuard guard(c);
    c.MoveTo(band.left, band.top);
    c.LineTo(band.right, band.top);
    c.MoveTo(band.left, band.bottom);
    c.LineTo(band.right, band.bottom);
    c.SelectFont(TextFont(layout.patientFontHeight));
    c.SetBkMode(BkMode::Transparent);

    const LanguageTable& lang = data.texts;
    const std::array<std::string, 8> cells = PatientCells(t, lang, trendVariant);
    const int B = band.width();
    const int p = B / 30;
    const int col = (B - 2 * p) / 4;
    const int d = layout.patientAdjustFromInnerWidth ? (B - 2 * p) / 200 : col / 50;
    const int inset = layout.patientRowInset;
    // Planned again from the same texts and width that gave the band its height, so the number of
    // head lines matches the rows reserved by PlanReportPage. The patient font must already be
    // selected here.
    const PatientBlock block = PlanPatientBlock(c, B, t, lang);
    const int head = static_cast<int>(block.headLines.size());
    // Two rows of cells plus one row for each head line. A band 270 high with an inset of 15 and
    // two head lines gives 240 / 4 = 60 a row.
    const int rowH = (band.height() - 2 * inset) / (2 + head);
    for (int r = 0; r < head; ++r) {
        const int top = band.top + inset + r * rowH;
        c.DrawText(block.headLines[static_cast<std::size_t>(r)],
                   Rect{band.left + p, top, band.right - p, top + rowH}, kCellFormat);
        c.SetTextAlign(kTaLeft | kTaTop);
    }
    // With head lines the name is among them, and the other seven cells close up behind the ID.
    int slot = 0;
    for (int i = 0; i < 8; ++i) {
        if (head > 0 && i == 1)
            continue;
        // k counts the cells actually placed, while i names the text. With head lines the name is
        // skipped, so cell 7 lands at k = 6, the third place of the second row; without them k
        // equals i.
        const int k = slot++;
        Rect cell;
        cell.left = band.left + p + (k % 4) * col;
        cell.right = cell.left + col;
        cell.top = band.top + inset + (head + k / 4) * rowH;
        cell.bottom = cell.top + rowH;
        if (head > 0) {
            // The place to the right of the last cell is free in this arrangement, so its text may
            // run on to the band's edge.
            if (i == 7)
                cell.right = band.right;
        } else if (i == 3) {
            // The age cell gets d more on both sides, reaching slightly into its neighbour's
            // column.
            cell.left -= d;
            cell.right += d;
        } else if (i == 6) {
            // The weight cell gives up d on its right, and the time cell after it starts d
            // earlier, so the two still meet without overlapping.
            cell.right -= d;
        } else if (i == 7) {
            cell.left -= d;
            cell.right = band.right;
        }
        c.DrawText(cells[static_cast<std::size_t>(i)], cell, kCellFormat);
        c.SetTextAlign(kTaLeft | kTaTop);
    }
}

// Draws a frame and twelve parameter texts in three rows of four. ParameterCells decides what each
// text says; the position here follows from its index alone.
void DrawParameters(PageCanvas& c, const ReportLayout& layout, const Rect& band,
                    const ReportTexts& t, const CaseEntry& entry, const LanguageTable& texts,
                    bool gli, const PatientIdentity& identity) {
    CanvasStateGuard guard(c);
    c.SelectStockHollowBrush();
    c.Rectangle(band.left, band.top, band.right, band.bottom);
    c.SelectFont(TextFont(layout.parameterFontHeight));
    c.SetBkMode(BkMode::Transparent);
    // The predicted set is computed afresh for every page: nothing is kept between pages.
    const std::array<std::string, 12> cells =
        ParameterCells(t, entry.header, entry.results, gli, texts, identity);
    const int h = band.height(), B = band.width();
    // A tenth of the height stays free above and below: h 200 leaves 160 for three rows of 53.
    const int tm = h / 10, rowH = (h - 2 * tm) / 3;
    const int p = B / 30, col = (B - 2 * p) / 4;
    for (int i = 0; i < 12; ++i) {
        // The cells fill row by row: index 6 goes to column 2 of row 1, both counted from 0.
        const int x = band.left + p + (i % 4) * col;
        const int y = band.top + tm + (i / 4) * rowH;
        c.DrawText(cells[static_cast<std::size_t>(i)], Rect{x, y, x + col, y + rowH}, kCellFormat);
    }
}

void DrawOneChart(PageCanvas& c, const ReportLayout& layout, CurveChartKind kind, const Rect& chart,
                  const AxisMaxima& shown, const ReportData& data, const CaseEntry& entry,
                  const std::vector<CurveSample>& samples) {
    const ReportChart frame = PlanReportChart(c, layout, kind, chart, shown, data.texts);
    DrawChartAtScales(c, kind, chart, frame.plot, frame.scales, ReportChartContent(entry, samples),
                      data.settings, frame.style);
}

// The samples are read once and passed to both charts. They stay alive until both are drawn, which
// the chart content relies on.
void DrawCharts(PageCanvas& c, const ReportLayout& layout, const Rect& band, int xm,
                const ReportData& data, const CaseEntry& entry) {
    // A case file that cannot be read leaves both charts without curves.
    const std::vector<CurveSample> samples =
        ReadCurveSamples(data.caseFolder, entry.fileName, entry.results);
    // Two charts of equal width with a gap of xm between them, the same split as in the
    // bronchodilator charts, so both kinds of slot line up.
    const int M = band.left + (band.width() - xm) / 2;
    DrawOneChart(c, layout, CurveChartKind::VolumeTime, Rect{band.left, band.top, M, band.bottom},
                 data.volumeTimeMaxima, data, entry, samples);
    DrawOneChart(c, layout, CurveChartKind::FlowVolume,
                 Rect{M + xm, band.top, band.right, band.bottom}, data.flowVolumeMaxima, data,
                 entry, samples);
}

void DrawDiagnosis(PageCanvas& c, const ReportLayout& layout, const Rect& band,
                   const ReportData& data) {
    CanvasStateGuard guard(c);
    c.SelectFont(TextFont(layout.diagnosisFontHeight));
    c.SelectStockHollowBrush();
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    const int x1 = band.left, y1 = band.top, x2 = band.right, y2 = band.bottom;
    c.Rectangle(x1, y1, x2, y2);
    // The top eighth holds the heading. In a band 800 high the line is at 100, the result text
    // starts at 150 and the date and physician stand between 640 and 760.
    const int s = y1 + (y2 - y1) / 8;
    c.MoveTo(x1, s);
    c.LineTo(x2, s);
    const LanguageTable& lang = data.texts;
    c.DrawText(lang.text(kReport, kTextDiagnoseResult), Rect{x1, y1, x2, s}, kCentred);
    // The date takes the rightmost quarter and the physician the quarter to its left; the left
    // half of that line stays empty.
    const int q = (x2 - x1) / 4;
    const int lineTop = y2 - (y2 - y1) / 5, lineBottom = y2 - (y2 - y1) / 20;
    c.DrawText(lang.text(kReport, kTextDate) + FormatDiagnosisDate(data.diagnosis.date),
               Rect{x2 - q, lineTop, x2, lineBottom}, kBottomLine);
    c.DrawText(lang.text(kReport, kTextPhysician) + data.diagnosis.physician,
               Rect{x2 - 2 * q, lineTop, x2 - q, lineBottom}, kBottomLine);
    // The result text ends where the date line begins, so it has all the room between the heading
    // and that line, with a twentieth of the width free at each side.
    const Rect result{x1 + (x2 - x1) / 20, s + (s - y1) / 2, x2 - (x2 - x1) / 20, lineTop};
    const std::string& text = data.diagnosis.result;
    // Layouts with wrapDiagnosis get line breaks put in to fit the width; the others pass the text
    // on as it is. The single-line flag is left off so that several lines can show.
    c.DrawText(layout.wrapDiagnosis ? WrapTextToWidth(c, text, result.width()) : text, result,
               kDtLeft);
}

// The sign is tested before the cast, as -1 would turn into a huge unsigned index.
bool ValidCase(const ReportData& data, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < data.cases.size();
}

// The standard layout's trend page: after its sessions' pages, when the selection adds the trend.
bool StandardHasTrendPage(const ReportData& data) {
    return data.selection.mode != ReportMode::CasesOnly && data.trend;
}

// Call it only when StandardHasTrendPage holds. The trend fills everything between the title and
// the bottom margin, and the page line is drawn after the guarded block has ended. The page count
// is passed as the page number too, because the trend page is the last one.
void ComposeStandardTrendPage(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                              int pages, const ReportData& data) {
    const PageFrame f(page);
    {
        CanvasStateGuard guard(canvas);
        canvas.SetBkMode(BkMode::Transparent);
        const Rect title{f.L, f.top + f.g, f.R, f.top + f.g + f.H / 30};
        DrawTitle(canvas, layout, title, data);
        canvas.SelectFont(TextFont(layout.patientFontHeight));
        DrawReportTrendBand(canvas, layout, Rect{f.L, title.bottom + f.g, f.R, f.bottom - 2 * f.g},
                            data, *data.trend);
    }
    DrawReportPageLine(canvas, layout, page, data, pages, pages);
}

} // namespace

// Decides whether the name stays in its cell or moves to full-width lines above the cells. No head
// lines means it stays; a record number always moves both out, so there are then at least two
// lines. The patient font has to be selected first, since the result depends on measured widths.
PatientBlock PlanPatientBlock(PageCanvas& c, int bandWidth, const ReportTexts& t,
                              const LanguageTable& lang) {
    PatientBlock block;
    const int p = bandWidth / 30;
    const int inner = bandWidth - 2 * p;
    if (t.mrn.empty()) {
        // Up to kShortName characters fit the name cell in both layouts' fonts and languages (a
        // character is at most an em wide), so those names keep the cell unmeasured.
        std::size_t chars = 0;
        // Counts characters and not bytes: i advances by the byte length of each UTF-8 character.
        // A name of three Chinese characters is nine bytes long but counts as 3.
        for (std::size_t i = 0; i < t.userName.size(); ++chars)
            i += NextUtf8Char(t.userName, i).length;
        // A quarter of the inner width is the column width in DrawPatient. The count is tested
        // first, so short names need no measuring. Cell 1 is the same in both variants, so passing
        // false also serves the trend.
        if (chars <= kShortName || c.GetTextExtent(PatientCells(t, lang, false)[1]).cx <= inner / 4)
            return block;
    }
    // The name (at most the user table's 50 characters) and the MRN whole, each wrapped to the
    // inner width where it must.
    const auto add = [&](const std::string& text) {
        // The wrapped text comes back as one string with newlines and is cut at each of them. The
        // piece after the last newline is added separately, so a text that needs no wrapping gives
        // exactly one line.
        const std::string wrapped = WrapTextToWidth(c, text, inner);
        std::size_t from = 0;
        for (std::size_t at; (at = wrapped.find('\n', from)) != std::string::npos; from = at + 1)
            block.headLines.push_back(wrapped.substr(from, at - from));
        block.headLines.push_back(wrapped.substr(from));
    };
    add(lang.text(kCase, kTextUserName) + " " + t.userName);
    if (!t.mrn.empty())
        add(lang.text(kCase, kTextPatientMrn) + " " + t.mrn);
    return block;
}

// A slot is one block on a page: a case, a bronchodilator pair or the trend. Three cases with the
// trend make 4 slots, and a pair with the trend makes 2.
int ReportSlotCount(const ReportSelection& sel) {
    switch (sel.mode) {
    case ReportMode::CasesOnly:
        return CaseSlotCount(sel);
    case ReportMode::TrendOnly:
        return 1;
    case ReportMode::CasesAndTrend:
        return CaseSlotCount(sel) + 1;
    }
    return 0;
}

// With GLI a slot fills a page, and there is at least one page. Without it two slots share a page,
// and the extra one leaves room for the diagnosis: 3 slots give 2 pages, while 4 give 3, the last
// with the diagnosis alone.
int ReportPageCount(const ReportSelection& sel, bool gli) {
    return gli ? std::max(ReportSlotCount(sel), 1) : ReportSlotCount(sel) / 2 + 1;
}

int ReportPageCount(const ReportData& data) {
    // In a standard report with a trend page, each session has one page and the trend adds one
    // more. The composer relies on this count to recognise the trend page as the last.
    if (ReportIsStandard(data))
        return StandardHasTrendPage(data)
                   ? static_cast<int>(StandardReportSessions(data).size()) + 1
                   : StandardReportPageCount(data);
    return ReportPageCount(data.selection, ReportShowsGli(data));
}

// Works on numbers alone and draws nothing. The bands are returned in drawing order, from top to
// bottom after the watermark, and a page number outside the report gives an empty list.
std::vector<ReportBand> PlanReportPage(const Rect& page, const ReportLayout& layout,
                                       const ReportSelection& sel, int pageNumber, bool gli,
                                       const PatientExtraRows& extraRows) {
    std::vector<ReportBand> bands;
    const int pages = ReportPageCount(sel, gli);
    if (pageNumber < 1 || pageNumber > pages)
        return bands;
    const PageFrame f(page);
    const int slots = ReportSlotCount(sel);
    const int caseSlots = CaseSlotCount(sel);
    const bool pair = IsBronchodilatorReport(sel);
    const int perPage = gli ? 1 : 2;
    // Slots count from 0 and pages from 1: page 2 starts at slot 2 with two to a page, or at slot
    // 1 with GLI.
    const int first = (pageNumber - 1) * perPage;
    // A patient band of two rows, and a row more for each head line of a long name or an MRN.
    const auto patientHeight = [&](int caseIndex, int otherCaseIndex) {
        // The callback may be left empty, and a negative answer counts as no extra rows.
        const int rows = extraRows ? std::max(0, extraRows(caseIndex, otherCaseIndex)) : 0;
        // A row added here is as high as the two fixed ones, so DrawPatient's even division keeps
        // the row height. With H 3000 and an inset of 15 the plain band is 150 and a row (150 -
        // 30) / 2 = 60; two head lines make it 270.
        return f.H / 20 + rows * ((f.H / 20 - 2 * layout.patientRowInset) / 2);
    };
    int y = f.top;
    if (layout.watermark)
        bands.push_back({ReportBandKind::Watermark, page});
    for (int slot = first; slot < first + perPage && slot < slots; ++slot) {
        // The title belongs to the first slot of the page; a second slot gets a gap of the same
        // height as the title instead. A last page without any slot therefore has no title.
        if (slot == first) {
            bands.push_back({ReportBandKind::Title, {f.L, y + f.g, f.R, y + f.g + f.H / 30}, slot});
            y += f.g + f.H / 30;
        } else {
            y += f.H / 30;
        }
        y += f.g;
        if (pair && slot == 0) {
            const int a = sel.cases[0], b = sel.cases[1];
            // Both indexes go along because the planner does not know which test came first. The
            // callback and the drawing settle that through OrderBronchodilatorPair.
            const int ph = patientHeight(b, a);
            bands.push_back({ReportBandKind::Patient, {f.L, y, f.R, y + ph}, slot, b, a});
            y += ph + f.g;
            // A taller patient band takes its rows from the charts, so the slot keeps its height.
            const int charts = f.H / 4 - (ph - f.H / 20);
            bands.push_back(
                {ReportBandKind::BronchodilatorCharts, {f.L, y, f.R, y + charts}, slot, b, a});
            y += charts + f.g;
            // With GLI the table has three rows more: the LLN and z-scores.
            const int tableHeight = gli ? f.H / 5 : f.H / 8;
            bands.push_back(
                {ReportBandKind::BronchodilatorTable, {f.L, y, f.R, y + tableHeight}, slot, b, a});
            y += tableHeight;
        } else if (slot < caseSlots) {
            const int caseIndex = CaseOfSlot(sel, slot);
            const int ph = patientHeight(caseIndex, -1);
            bands.push_back({ReportBandKind::Patient, {f.L, y, f.R, y + ph}, slot, caseIndex});
            y += ph + f.g;
            bands.push_back(
                {ReportBandKind::Parameters, {f.L, y, f.R, y + f.H / 15}, slot, caseIndex});
            y += f.H / 15 + f.g;
            // As with a pair, the charts pay for the extra patient rows. With H 3000 and a patient
            // band of 270 instead of 150 the charts shrink from 750 to 630, and what follows stays
            // where it was.
            const int charts = f.H / 4 - (ph - f.H / 20);
            bands.push_back({ReportBandKind::Charts, {f.L, y, f.R, y + charts}, slot, caseIndex});
            y += charts;
            if (gli) {
                y += f.g;
                bands.push_back({ReportBandKind::Gli, {f.L, y, f.R, y + f.H / 6}, slot, caseIndex});
                y += f.H / 6;
            }
        } else {
            if (sel.mode == ReportMode::TrendOnly) {
                // A report of the trend alone takes its patient from the last selected case. With
                // nothing selected the index is -1: the space is kept, but no patient is drawn.
                const int caseIndex = CaseOfSlot(sel, static_cast<int>(sel.cases.size()) - 1);
                const int ph = patientHeight(caseIndex, -1);
                bands.push_back(
                    {ReportBandKind::TrendPatient, {f.L, y, f.R, y + ph}, slot, caseIndex});
                y += ph + f.g;
            }
            // Half the room left above the bottom margin, or all of it past the middle.
            const int yb =
                y < f.H / 2 ? y + (f.bottom - 2 * f.g - f.top - y) / 2 : f.bottom - 2 * f.g;
            // With H 3000, top 0 and bottom 3000, a y of 1000 gives yb = 1000 + (2880 - 1000) / 2
            // = 1940, and a y of 1600 gives 2880.
            bands.push_back({ReportBandKind::Trend, {f.L, y, f.R, yb}, slot});
            y = yb;
        }
    }
    // The diagnosis comes once, below whatever the last page holds.
    if (pageNumber == pages) {
        const int yd = y + layout.diagnosisGaps * f.g;
        // If it starts in the upper half it ends at the middle of the page; otherwise it runs down
        // to the bottom margin. With H 3000 and top 0, a start at 200 ends at 1500 and a start at
        // 1800 ends at 2880.
        const int yEnd = yd < f.H / 2 ? f.top + f.H / 2 : f.bottom - 2 * f.g;
        bands.push_back({ReportBandKind::Diagnosis, {f.L, yd, f.R, yEnd}});
    }
    return bands;
}

// Draws one page without relying on any other, so pages can be composed in any order. Standard
// reports are drawn by their own functions and return early; for the others the bands are planned,
// drawn in order and followed by the page line.
void ComposeReportPage(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                       int pageNumber, const ReportData& data) {
    if (ReportIsStandard(data)) {
        const int pages = ReportPageCount(data);
        if (pageNumber == pages && StandardHasTrendPage(data))
            ComposeStandardTrendPage(canvas, layout, page, pages, data);
        else
            ComposeStandardReportPage(canvas, layout, page, pageNumber, pages, data,
                                      WrapTextToWidth);
        return;
    }
    const PageFrame frame(page);
    // The patient shown by a band: the test before of a bronchodilator pair.
    const auto shownPatient = [&data](int caseIndex, int otherCaseIndex) {
        // The pair is put in order only when both indexes are in the list, because
        // OrderBronchodilatorPair reads them unchecked. Otherwise the index is passed on, and the
        // callers test it themselves.
        if (otherCaseIndex >= 0 && ValidCase(data, otherCaseIndex) && ValidCase(data, caseIndex))
            return OrderBronchodilatorPair(data.cases, caseIndex, otherCaseIndex).before;
        return caseIndex;
    };
    // Measured in the patient font on the band's width, as DrawPatient measures it.
    const auto extraRows = [&](int caseIndex, int otherCaseIndex) {
        const int shown = shownPatient(caseIndex, otherCaseIndex);
        // A case outside the list has no texts to measure, so its band keeps the plain height.
        if (!ValidCase(data, shown))
            return 0;
        // Planning runs before the page's bands are drawn, so the font chosen for measuring is
        // kept within this scope.
        CanvasStateGuard guard(canvas);
        canvas.SelectFont(TextFont(layout.patientFontHeight));
        const PatientBlock block =
            PlanPatientBlock(canvas, frame.R - frame.L, BuildReportTexts(data, shown), data.texts);
        return static_cast<int>(block.headLines.size());
    };
    // The watermark, if there is one, comes first in the plan. Drawn later, it would cover the
    // bands.
    for (const ReportBand& band : PlanReportPage(page, layout, data.selection, pageNumber,
                                                 ReportShowsGli(data), extraRows)) {
        // Every band lies on the paper's white, so the watermark shows only between them and
        // never across a band's values.
        if (layout.watermark && band.kind != ReportBandKind::Watermark)
            canvas.FillRect(band.rect, kPaper);
        switch (band.kind) {
        case ReportBandKind::Watermark:
            DrawWatermark(canvas, band.rect);
            break;
        case ReportBandKind::Title:
            DrawTitle(canvas, layout, band.rect, data);
            break;
        case ReportBandKind::Patient:
        case ReportBandKind::TrendPatient: {
            // A bronchodilator pair shows the patient and time of the test before.
            const int shown = shownPatient(band.caseIndex, band.otherCaseIndex);
            // Tested again before drawing, because the plan also contains bands for an index
            // outside the list; such a band stays blank.
            if (ValidCase(data, shown))
                DrawPatient(canvas, layout, band.rect, data, BuildReportTexts(data, shown),
                            band.kind == ReportBandKind::TrendPatient);
            break;
        }
        case ReportBandKind::Parameters:
            // BuildReportTexts and the case lookup both need an index inside the list, so the test
            // comes before either.
            if (ValidCase(data, band.caseIndex))
                DrawParameters(canvas, layout, band.rect, BuildReportTexts(data, band.caseIndex),
                               data.cases[static_cast<std::size_t>(band.caseIndex)], data.texts,
                               ReportShowsGli(data), data.identity);
            break;
        case ReportBandKind::Charts:
            if (ValidCase(data, band.caseIndex))
                DrawCharts(canvas, layout, band.rect, frame.xm, data,
                           data.cases[static_cast<std::size_t>(band.caseIndex)]);
            break;
        case ReportBandKind::Trend:
            // The planner reserves the band by the report mode alone, so without trend data the
            // space stays empty.
            if (data.trend) {
                // The PDF's trend writes in the canvas font: the report's text font, not
                // whatever the page's last band happened to leave selected.
                canvas.SelectFont(TextFont(layout.patientFontHeight));
                DrawReportTrendBand(canvas, layout, band.rect, data, *data.trend);
            }
            break;
        case ReportBandKind::Diagnosis:
            DrawDiagnosis(canvas, layout, band.rect, data);
            break;
        case ReportBandKind::Gli:
            if (ValidCase(data, band.caseIndex))
                DrawGliBand(canvas, layout, band.rect, data, band.caseIndex);
            break;
        case ReportBandKind::BronchodilatorCharts:
        case ReportBandKind::BronchodilatorTable:
            // Both cases must be in the list, since the functions behind this call index it
            // without checking. If one is missing, charts and table are both left out.
            if (ValidCase(data, band.caseIndex) && ValidCase(data, band.otherCaseIndex))
                DrawBronchodilatorBand(canvas, layout,
                                       band.kind == ReportBandKind::BronchodilatorCharts, band.rect,
                                       band.caseIndex, band.otherCaseIndex, frame.xm, data);
            break;
        }
    }
    // Every page says whose it is and where it stands in the report.
    const int pages = ReportPageCount(data);
    // The same range as in PlanReportPage: a page number outside the report gets neither bands nor
    // a page line.
    if (pageNumber >= 1 && pageNumber <= pages)
        DrawReportPageLine(canvas, layout, page, data, pageNumber, pages);
}
