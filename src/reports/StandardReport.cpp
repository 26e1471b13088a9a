/*
 * Draws the standard report, one page for a session, with positions derived from the page
 * rectangle. The functions for the patient, the tables, the response, the legend and the text
 * lines take a top y and return the y below their block, and ComposeSessionPage stacks the blocks
 * by passing that y along. The diagnosis box takes the room left over, and the footnote has a
 * fixed place at the bottom. Font, pen and text colour are canvas state that one block leaves
 * behind for the next, so a block that is moved may need its own selection.
 */
#include "reports/StandardReport.h"

#include "canvas/Utf8Char.h"
#include "reports/ReportPageLine.h"
#include "reports/ReportTextIds.h"
#include "reports/StandardReportDraw.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char* kCase = "CASE";
constexpr const char* kReport = "REPORT";
constexpr int kTextId = 104, kTextUserName = 105, kTextGender = 106, kTextAge = 107;
constexpr int kTextHeight = 108, kTextWeight = 109;
constexpr int kTextMale = 122, kTextFemale = 123, kTextCm = 113, kTextKg = 114;
constexpr int kTextLitres = 124, kTextLitresPerSecond = 125;
constexpr int kTextDiagnosis = 184, kTextDate = 185, kTextPhysician = 186;

// The single-line flag belongs to the vertical centring: in Windows' DrawText, whose flags these
// resemble, centring has no effect on text of several lines.
constexpr unsigned kLeft = kDtLeft | kDtVCenter | kDtSingleLine;
constexpr unsigned kRight = kDtRight | kDtVCenter | kDtSingleLine;
constexpr unsigned kCentre = kDtCenter | kDtVCenter | kDtSingleLine;
constexpr Colour kBlack = 0x000000;
constexpr Colour kRule = 0x808080;
constexpr Colour kHeadFill = 0xF0F0F0;

// std::to_chars writes a decimal point whatever the locale: 3.456 with 2 digits becomes "3.46". It
// adds no terminating null, so the string's length comes from r.ptr.
std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}
// A missing value is shown as a dash, which keeps it apart from a measured 0.
std::string Fixed(const std::optional<double>& v, int digits) {
    return v ? Fixed(*v, digits) : "-";
}
// The value is already in percent: 84.6 becomes "85%".
std::string Percent(const std::optional<double>& v) {
    return v ? Fixed(*v, 0) + "%" : "-";
}
// Replaces only the first occurrence. A text without the key comes back unchanged, so a
// translation may leave a field out.
std::string Replace(std::string text, std::string_view key, const std::string& value) {
    if (const std::size_t at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), value);
    return text;
}

// ---- Drawing ------------------------------------------------------------------------------------

Font TextFont(int height) {
    return Font{"宋体", height, 0, 0, kFontWeightNormal, 0, 0x20};
}

// The page's rows: a text row is a 52nd of the page's height.
struct StandardFrame {
    // Members are initialised in the order declared here, and W is computed from L and R, so it
    // must stay behind them. A page at 0, 0 that is 1000 wide and 2080 high gives L 50, R 950, W
    // 900, top 41, bottom 1998, row 40 and gap 20.
    int L, R, W, top, bottom, row, gap;
    explicit StandardFrame(const Rect& p)
        : L(p.left + p.width() / 20), R(p.right - p.width() / 20), W(R - L),
          top(p.top + p.height() / 50), bottom(p.bottom - 2 * (p.height() / 50)),
          row(p.height() / 52), gap(p.height() / 100) {}
};

// Uses the pen the canvas holds, so the caller selects one first.
void HRule(PageCanvas& c, int x1, int x2, int y) {
    c.MoveTo(x1, y);
    c.LineTo(x2, y);
}

int DrawPatient(PageCanvas& c, const StandardFrame& f, int y, const ReportData& data,
                const StandardSession& s) {
    const LanguageTable& lang = data.texts;
    const CaseHeader& h = s.patient;
    // A known birth date gives the age the GLI values use, to one decimal.
    const std::optional<double> decimalAge = CaseDecimalAge(h, data.identity);
    const std::string name = lang.text(kCase, kTextUserName) + " " + data.userName;
    // Without an MRN its label is left out too.
    const std::string mrn = data.identity.mrn.empty()
                                ? std::string()
                                : lang.text(kCase, kTextPatientMrn) + " " + data.identity.mrn;
    // Six cells; with the name in front and the MRN behind they become eight, two full rows of
    // four.
    std::vector<std::string> cells = {
        lang.text(kCase, kTextId) + " " + ReportPatientId(data),
        lang.text(kCase, kTextGender) + " " +
            lang.text(kCase, h.sex != 0 ? kTextMale : kTextFemale),
        lang.text(kCase, kTextAge) + " " +
            (decimalAge ? DecimalAgeText(*decimalAge) : std::to_string(h.age)),
        lang.text(kCase, kTextHeight) + " " + std::to_string(h.height) + " " +
            lang.text(kCase, kTextCm),
        lang.text(kCase, kTextWeight) + " " + std::to_string(h.weight) + " " +
            lang.text(kCase, kTextKg),
        lang.text(kReport, kTextStdTestDate) + " " + s.date,
    };
    c.SelectPen({PenStyle::Solid, 1, kBlack});
    HRule(c, f.L, f.R, y);
    // With W at 2000 a column is 500 wide and the padding 20, so a name or an MRN up to 480 wide
    // stays in its cell.
    const int col = f.W / 4, pad = f.W / 100;
    // The name (the user table holds 50 characters) and the MRN are never cut: when either is
    // wider than its cell, the two take a row of their own across the page.
    const bool fits = c.GetTextExtent(name).cx <= col - pad &&
                      (mrn.empty() || c.GetTextExtent(mrn).cx <= col - pad);
    if (fits) {
        cells.insert(cells.begin(), name);
        cells.push_back(mrn);
    } else {
        // The extra row moves the six other cells down by one row; they still take two rows, the
        // second only half filled.
        c.DrawText(mrn.empty() ? name : name + "    " + mrn,
                   Rect{f.L + pad, y, f.R, y + f.row}, kLeft);
        y += f.row;
    }
    // Cells run left to right, four to a row: cell 5 stands in column 1 of row 1, counted from 0.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = f.L + static_cast<int>(i % 4) * col;
        const int yy = y + static_cast<int>(i / 4) * f.row;
        c.DrawText(cells[i], Rect{x + pad, yy, x + col, yy + f.row}, kLeft);
    }
    // Two rows in both cases, for eight cells as for six.
    y += 2 * f.row;
    // front() must not be called on an empty list; a session without sets gets an empty standard
    // name.
    const std::string standard = s.sets.empty() ? std::string() : s.sets.front().standardName;
    c.DrawText(Replace(lang.text(kReport, kTextStdEquations), "{standard}", standard),
               Rect{f.L + f.W / 100, y, f.R, y + f.row}, kLeft);
    y += f.row;
    HRule(c, f.L, f.R, y);
    // This is the y of the closing rule itself; the caller adds the gap.
    return y;
}

// The table's columns: the name, four values, then the z-score picture to the right edge.
struct TableColumns {
    // Column i reaches from x[i] to x[i + 1], so five columns need six entries.
    std::array<int, 6> x{}; // name, measured, LLN, z, percent; [5] the values' end
    Rect picture;           // x extent only
};
// With L 0 and W 1000 the columns start at 0, 160, 260, 360 and 460, the values end at 600, and
// the picture reaches from 640 to 975. Its top and bottom stay 0 here, and DrawSetRows fills them
// in.
TableColumns ColumnsOf(const StandardFrame& f) {
    TableColumns t;
    // The percent column is the widest: its head names the reference ("%Pred. GLI").
    const int name = f.W * 16 / 100, value = f.W * 10 / 100, percent = f.W * 14 / 100;
    t.x[0] = f.L;
    for (int i = 1; i < 5; ++i)
        t.x[static_cast<std::size_t>(i)] = f.L + name + (i - 1) * value;
    t.x[5] = t.x[4] + percent;
    t.picture = {t.x[5] + f.W / 25, 0, f.R - f.W / 40, 0};
    return t;
}

// Draws one set in six rows: the head, three GLI measures, PEF and FEF25-75. setIndex picks the
// set's colour, the same one DrawLegend uses for it; scale adds the z-score scale to the head row.
int DrawSetRows(PageCanvas& c, const StandardFrame& f, int y, const ReportData& data,
                const StandardSetRows& rows, int setIndex, bool scale) {
    const LanguageTable& lang = data.texts;
    const TableColumns t = ColumnsOf(f);
    // Valid for columns 0 to 4, since it reads the next column's start as well. The hundredth
    // taken off at the right keeps a right-aligned value clear of its neighbour.
    const auto cell = [&](int column, int yy) {
        return Rect{t.x[static_cast<std::size_t>(column)], yy,
                    t.x[static_cast<std::size_t>(column) + 1] - f.W / 100, yy + f.row};
    };
    // The head: the set, its tests and grades, the column names and the picture's scale.
    c.FillSolidRect(f.L, y, f.W, f.row, kHeadFill);
    const std::string name = rows.set.phase == TestPhase::Baseline
                                 ? lang.text(kReport, kTextStdBaseline)
                                 : lang.text(kReport, kTextReportAfter);
    c.SetTextColor(kStandardSetColours[static_cast<std::size_t>(setIndex)]);
    c.DrawText(name, Rect{f.L + f.W / 100, y, t.x[1], y + f.row}, kLeft);
    // Only the set's name is coloured; the texts that follow count on black.
    c.SetTextColor(kBlack);
    // In the order of the columns 1 to 4, which the rows below fill with measured value, LLN, z
    // and percent.
    constexpr int kHeads[4] = {kTextReportMeasured, kTextReportLln, kTextReportZScore,
                               kTextStdPercentGli};
    for (int i = 0; i < 4; ++i)
        c.DrawText(lang.text(kReport, kHeads[i]), cell(i + 1, y), kRight);
    Rect picture = t.picture;
    // The picture covers the three rows under the head, one for each GLI measure, while y still
    // points at the head.
    picture.top = y + f.row;
    picture.bottom = y + 4 * f.row;
    if (scale)
        DrawStandardZScale(c, Rect{picture.left, y, picture.right, y + f.row}, picture);
    y += f.row;

    const std::string litres = " (" + lang.text(kCase, kTextLitres) + ")";
    const std::string flow = " (" + lang.text(kCase, kTextLitresPerSecond) + ")";
    // One name for each GLI measure, in the order of rows.gli.values. The loop below indexes this
    // array up to kGliMeasureCount, so a further measure needs a name here and a taller picture
    // above.
    const std::string names[3] = {"FEV1" + litres, "FVC" + litres, "FEV1/FVC"};
    for (int m = 0; m < kGliMeasureCount; ++m) {
        const SetGliValue& v = rows.gli.values[static_cast<std::size_t>(m)];
        c.DrawText(names[m], Rect{f.L + f.W / 100, y, t.x[1], y + f.row}, kLeft);
        c.DrawText(Fixed(v.measured, 2), cell(1, y), kRight);
        c.DrawText(Fixed(v.lln, 2), cell(2, y), kRight);
        c.DrawText(Fixed(v.z, 2), cell(3, y), kRight);
        c.DrawText(Percent(v.percent), cell(4, y), kRight);
        y += f.row;
    }
    // Placed by picture.top, because y has already moved past the three rows. A row lower than 30
    // units would give a line width of 0, hence the minimum of 1.
    DrawStandardZRows(c, picture, picture.top, f.row, rows.gli,
                      kStandardSetColours[static_cast<std::size_t>(setIndex)],
                      std::max(1, f.row / 30));
    // PEF and FEF25–75 against the case's own standard, the percent labelled with it.
    const auto own = [&](const std::optional<double>& pct) {
        return pct ? Fixed(*pct, 0) + "% " + rows.standardName : std::string("-");
    };
    // LLN and z stay blank for PEF and FEF25-75. Their percent names its standard in the cell,
    // because the column's head speaks for the GLI rows.
    c.DrawText("PEF" + flow, Rect{f.L + f.W / 100, y, t.x[1], y + f.row}, kLeft);
    c.DrawText(Fixed(rows.pef, 2), cell(1, y), kRight);
    c.DrawText(own(rows.pefPercent), cell(4, y), kRight);
    y += f.row;
    c.DrawText("FEF25-75" + flow, Rect{f.L + f.W / 100, y, t.x[1], y + f.row}, kLeft);
    c.DrawText(Fixed(rows.fef2575, 2), cell(1, y), kRight);
    c.DrawText(own(rows.fef2575Percent), cell(4, y), kRight);
    y += f.row;
    c.SelectPen({PenStyle::Solid, 1, kRule});
    HRule(c, f.L, f.R, y);
    return y;
}

// Draws the response in four rows: the head, FEV1, FVC and the verdict. With W at 1000 the name
// takes 260 and each of the five values 148.
int DrawResponse(PageCanvas& c, const StandardFrame& f, int y, const ReportData& data,
                 const BronchodilatorResponse& r) {
    const LanguageTable& lang = data.texts;
    const int name = f.W * 26 / 100, value = (f.W - name) / 5;
    const auto cell = [&](int column, int yy) {
        const int x = f.L + name + column * value;
        return Rect{x, yy, x + value - f.W / 100, yy + f.row};
    };
    c.FillSolidRect(f.L, y, f.W, f.row, kHeadFill);
    c.DrawText(lang.text(kReport, kTextReportBronchodilator),
               Rect{f.L + f.W / 100, y, f.L + name, y + f.row}, kLeft);
    // In the order in which the cells 0 to 4 are filled below: before, after, change in ml,
    // percent of before, percent of predicted.
    const int heads[5] = {kTextStdBaseline, kTextReportAfterShort, kTextReportChangeMl,
                          kTextStdPercentOfBaseline, kTextReportChangeOfPredicted};
    for (int i = 0; i < 5; ++i)
        c.DrawText(lang.text(kReport, heads[i]), cell(i, y), kRight);
    y += f.row;
    const std::string litres = " (" + lang.text(kCase, kTextLitres) + ")";
    const std::pair<const char*, const BronchodilatorChange*> measures[2] = {{"FEV1", &r.fev1},
                                                                             {"FVC", &r.fvc}};
    for (const auto& [label, ch] : measures) {
        c.DrawText(std::string(label) + litres, Rect{f.L + f.W / 100, y, f.L + name, y + f.row},
                   kLeft);
        c.DrawText(Fixed(ch->before, 2), cell(0, y), kRight);
        c.DrawText(Fixed(ch->after, 2), cell(1, y), kRight);
        c.DrawText(Fixed(ch->changeMl, 0), cell(2, y), kRight);
        c.DrawText(Percent(ch->percentOfBefore), cell(3, y), kRight);
        c.DrawText(Percent(ch->percentOfPredicted), cell(4, y), kRight);
        y += f.row;
    }
    // significant is an optional bool, so the first test asks whether there is a verdict at all
    // and not whether it is false. Only then may it be dereferenced.
    const int verdict = !r.significant   ? kTextReportNoVerdict
                        : *r.significant ? kTextReportSignificant
                                         : kTextReportNotSignificant;
    c.DrawText(lang.text(kReport, verdict), Rect{f.L + f.W / 100, y, f.R, y + f.row}, kLeft);
    y += f.row;
    c.SelectPen({PenStyle::Solid, 1, kRule});
    HRule(c, f.L, f.R, y);
    return y;
}

// Puts the entries side by side, each a short line in the set's colour and then its name. The text
// widths are measured in the font selected at the call. A row is used up even when there are no
// sets.
int DrawLegend(PageCanvas& c, const StandardFrame& f, int y, const ReportData& data,
               const StandardSession& s) {
    int x = f.L + f.W / 100;
    for (std::size_t k = 0; k < s.sets.size(); ++k) {
        const std::string name = s.sets[k].set.phase == TestPhase::Baseline
                                     ? data.texts.text(kReport, kTextStdBaseline)
                                     : data.texts.text(kReport, kTextReportAfter);
        const int mid = y + f.row / 2;
        // A twelfth of a row, so 3 units for a row of 40, and never less than 1.
        c.SelectPen({PenStyle::Solid, std::max(1, f.row / 12), kStandardSetColours[k]});
        c.MoveTo(x, mid);
        c.LineTo(x + f.W / 20, mid);
        x += f.W / 20 + f.W / 100;
        const int w = c.GetTextExtent(name).cx;
        // The box is W/50 wider than the measured name, and the next entry starts W/20 behind the
        // name, so the two do not overlap.
        c.DrawText(name, Rect{x, y, x + w + f.W / 50, y + f.row}, kLeft);
        x += w + f.W / 20;
    }
    return y + f.row;
}

// The text cut at a character so that it and "…" fit `width` (the whole text when it fits).
std::string FitToWidth(PageCanvas& c, const std::string& text, int width) {
    if (c.GetTextExtent(text).cx <= width)
        return text;
    const std::string ellipsis = "...";
    std::size_t end = 0;
    // Grows by whole characters, so a UTF-8 sequence is never split. `end` keeps the longest start
    // that fits together with the dots; when not even one character fits, the dots alone come
    // back.
    for (std::size_t next = 0; next < text.size();) {
        next += NextUtf8Char(text, next).length;
        if (c.GetTextExtent(text.substr(0, next) + ellipsis).cx > width)
            break;
        end = next;
    }
    return text.substr(0, end) + ellipsis;
}

// Lines of text from `y`, each cut to the width (a long comment must not run off the page);
// returns the y below them.
int DrawLines(PageCanvas& c, const StandardFrame& f, int y, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // One row for each line, so the block's height depends only on the number of lines and not
        // on their length.
        const Rect box{f.L + f.W / 100, y, f.R, y + f.row};
        c.DrawText(FitToWidth(c, line, box.width()), box, kLeft);
        y += f.row;
    }
    return y;
}

// The box has its heading in the top row, the physician and the date in the bottom row, and the
// result text in between.
void DrawDiagnosisBox(PageCanvas& c, const ReportLayout& layout, const StandardFrame& f,
                      const Rect& box, const ReportData& data, const StandardTextWrap& wrap) {
    const LanguageTable& lang = data.texts;
    c.SelectPen({PenStyle::Solid, 1, kBlack});
    // With a hollow brush only the outline is drawn and the inside is left as it is.
    c.SelectStockHollowBrush();
    c.Rectangle(box.left, box.top, box.right, box.bottom);
    c.DrawText(lang.text(kReport, kTextDiagnosis),
               Rect{box.left + f.W / 100, box.top, box.right, box.top + f.row}, kLeft);
    const Rect text{box.left + f.W / 40, box.top + f.row, box.right - f.W / 40, box.bottom - f.row};
    const std::string& result = data.diagnosis.result;
    // The text is wrapped only when the layout asks for it and a wrap function was passed;
    // otherwise it goes to the canvas as it stands. The wrap gets the width of the text area, so
    // its lines fit that rectangle.
    c.DrawText(layout.wrapDiagnosis && wrap ? wrap(c, result, text.width()) : result, text,
               kDtLeft);
    // The physician gets the third quarter and the date the last, counted back from the right
    // edge. For a box from 0 to 800, as wide as the frame, the date runs from 592 to 792 and the
    // physician from 392 to 592.
    const int q = box.width() / 4;
    const Rect sign{box.left, box.bottom - f.row, box.right - f.W / 100, box.bottom};
    c.DrawText(lang.text(kReport, kTextPhysician) + " " + data.diagnosis.physician,
               Rect{sign.right - 2 * q, sign.top, sign.right - q, sign.bottom}, kLeft);
    c.DrawText(lang.text(kReport, kTextDate) + " " + FormatDiagnosisDate(data.diagnosis.date),
               Rect{sign.right - q, sign.top, sign.right, sign.bottom}, kLeft);
}

void ComposeSessionPage(PageCanvas& c, const ReportLayout& layout, const Rect& page,
                        const ReportData& data, const StandardSession& s,
                        const StandardTextWrap& wrap) {
    const StandardFrame f(page);
    const LanguageTable& lang = data.texts;
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(kBlack);
    int y = f.top;
    c.SelectFont(TextFont(layout.titleFontHeight));
    // Without a hospital name the title stands alone, with no leading blank that would shift the
    // centring.
    const std::string title =
        data.settings.hospital.empty()
            ? lang.text(kReport, kTextStdTitle)
            : data.settings.hospital + " " + lang.text(kReport, kTextStdTitle);
    c.DrawText(title, Rect{f.L, y, f.R, y + 2 * f.row}, kCentre);
    y += 2 * f.row + f.gap;
    // Selected before DrawPatient, which measures name and MRN in this font to choose its
    // arrangement. The tables and the response follow in the same font.
    c.SelectFont(TextFont(layout.parameterFontHeight));
    y = DrawPatient(c, f, y, data, s) + f.gap;
    // Without sets the notice takes the tables' place, and the rest of the page is still drawn.
    if (s.sets.empty()) {
        c.DrawText(lang.text(kReport, kTextStdNoSet), Rect{f.L, y, f.R, y + f.row}, kLeft);
        y += f.row;
    }
    for (std::size_t k = 0; k < s.sets.size(); ++k)
        y = DrawSetRows(c, f, y, data, s.sets[k], static_cast<int>(k), k == 0);
    y += f.gap;
    if (s.response)
        y = DrawResponse(c, f, y, data, *s.response) + f.gap;

    // The charts: flow-volume at the left (narrower, 2 l/s to 1 l), volume-time at the right.
    const int chartHeight = 8 * f.row;
    // With L 0 and W 1000 the split is at 450; the left chart ends at 425 and the right one starts
    // at 475.
    const int split = f.L + f.W * 45 / 100;
    const int lineWidth = std::max(1, f.row / 40);
    DrawStandardFlowVolume(c, Rect{f.L, y, split - f.W / 40, y + chartHeight}, data, s, lineWidth);
    DrawStandardVolumeTime(c, Rect{split + f.W / 40, y, f.R, y + chartHeight}, data, s, lineWidth);
    y += chartHeight;
    // Selected again because the charts have had the canvas in between, and DrawLegend measures
    // its names in this font.
    c.SelectFont(TextFont(layout.parameterFontHeight));
    y = DrawLegend(c, f, y, data, s) + f.gap;

    // One line a set for the grades and for the reading, so that each fits the width.
    const auto setName = [&](const StandardSetRows& rows) {
        return rows.set.phase == TestPhase::Baseline ? lang.text(kReport, kTextStdBaseline)
                                                     : lang.text(kReport, kTextReportAfter);
    };
    // Collected in page order: a grade line for each set, the comments' heading, up to three
    // comments and a reading for each set. Two sets with three comments make 2 + 1 + 3 + 2 = 8
    // rows.
    std::vector<std::string> lines;
    for (const StandardSetRows& rows : s.sets) {
        const SetGrade& g = rows.set;
        // This text has fields of its own and is finished before it goes into the grade line.
        // g.best is an index into the file names; a set without a best test shows a dash.
        const std::string tests = Replace(
            Replace(lang.text(kReport, kTextStdTests), "{count}", std::to_string(g.tests())),
            "{best}", g.best ? g.fileNames[*g.best] : "-");
        std::string line = lang.text(kReport, kTextStdGrades);
        // The fields are filled one after another in the growing line. {tests} comes last, so a
        // file name inside it is not searched for the other keys.
        for (const auto& [key, value] :
             {std::pair<std::string_view, std::string>{"{set}", setName(rows)},
              {"{fev1}", std::string(1, GradeLetter(g.fev1.grade))},
              {"{fvc}", std::string(1, GradeLetter(g.fvc.grade))},
              {"{tests}", tests}})
            line = Replace(line, key, value);
        lines.push_back(line);
    }
    // Comments of all sets in set order, so the first set's comments come first when the limit of
    // three cuts the list.
    std::vector<std::string> comments;
    for (const StandardSetRows& rows : s.sets)
        comments.insert(comments.end(), rows.comments.begin(), rows.comments.end());
    lines.push_back(lang.text(kReport, kTextStdComments) + " " +
                    (comments.empty() ? lang.text(kReport, kTextStdNoComments) : ""));
    // At most three comment lines: the diagnosis box keeps its room.
    for (std::size_t k = 0; k < comments.size() && k < 3; ++k)
        lines.push_back("    " + comments[k]);
    for (const StandardSetRows& rows : s.sets) {
        // An interpretation is shown when there is one. Without it, a set to which GLI does not
        // apply says so, and a dash is left for a set to which it applies.
        const std::string reading =
            rows.gli.interpretation ? StandardInterpretationText(lang, *rows.gli.interpretation)
            : !rows.gli.applies     ? lang.text(kReport, kTextReportGliNotApplicable)
                                    : std::string("-");
        lines.push_back(
            Replace(Replace(lang.text(kReport, kTextStdInterpretation), "{set}", setName(rows)),
                    "{reading}", reading));
    }
    y = DrawLines(c, f, y, lines) + f.gap;

    // The diagnosis fills what is left above the footnote.
    const int footTop = f.bottom - 2 * f.row;
    // The box ends one gap above the footnote but is at least three rows high, for heading, text
    // and signature. With row 40, gap 20 and bottom 1998, footTop is 1918; from y 1500 the box
    // runs to 1898.
    DrawDiagnosisBox(c, layout, f, Rect{f.L, y, f.R, std::max(y + 3 * f.row, footTop - f.gap)},
                     data, wrap);
    // Four fifths of the parameter font: 160 for the printer's 200 and 72 for the PDF's 90.
    c.SelectFont(TextFont(layout.parameterFontHeight * 4 / 5));
    // Starts at footTop and not at y, so the footnote keeps its place however long the blocks
    // above are. The first line depends on whether a birth date is known, as the age in the
    // patient block does.
    DrawLines(c, f, footTop,
              {lang.text(kReport, data.identity.birthDate ? kTextStdFootnote1BirthDate
                                                          : kTextStdFootnote1),
               lang.text(kReport, kTextStdFootnote2)});
}

} // namespace

// At least 1, because a selection without a session still gets a page with a notice. The count
// comes from the same session list that ComposeStandardReportPage indexes.
int StandardReportPageCount(const ReportData& data) {
    return std::max(static_cast<int>(StandardReportSessions(data).size()), 1);
}

void ComposeStandardReportPage(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                               int pageNumber, int pageCount, const ReportData& data,
                               const StandardTextWrap& wrap) {
    const std::vector<std::string> sessions = StandardReportSessions(data);
    // Pages count from 1. A number outside the range draws nothing, not even the page line.
    if (pageNumber < 1 || pageNumber > pageCount)
        return;
    {
        // The inner block ends the guard before the page line is drawn, so that line does not
        // start with the font, pen and colours set in here.
        CanvasStateGuard guard(canvas);
        if (static_cast<std::size_t>(pageNumber) <= sessions.size()) {
            // Page n shows session n − 1. When there are sessions but pageCount goes beyond them,
            // the further pages get the page line alone.
            ComposeSessionPage(canvas, layout, page, data,
                               BuildStandardSession(data, sessions[std::size_t(pageNumber) - 1]),
                               wrap);
        } else if (sessions.empty()) {
            // A selection without a session (the trend alone): the page says so.
            const StandardFrame f(page);
            canvas.SetBkMode(BkMode::Transparent);
            canvas.SelectFont(TextFont(layout.parameterFontHeight));
            canvas.DrawText(data.texts.text(kReport, kTextStdNoSet),
                            Rect{f.L, f.top, f.R, f.top + f.row}, kLeft);
        }
    }
    DrawReportPageLine(canvas, layout, page, data, pageNumber, pageCount);
}
