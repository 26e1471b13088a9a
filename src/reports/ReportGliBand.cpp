/*
 * Turns one case into the GLI band in three steps: BuildGliBand collects numbers and finished
 * texts, LayoutGliBand divides the band's rectangle into rows and columns, and DrawGliBand calls
 * both and paints the result. Seven equal rows carry everything: heads in row 0, the measures in
 * rows 1 to 3, then interpretation, quality and grade. When GliForCase gives no values, the table
 * and picture are left out and the interpretation, now the "not applicable" text, moves up to row
 * 0. Nothing is kept between calls, so each drawing recomputes its content from the report data.
 */
#include "reports/ReportGliBand.h"

#include "eval/DisplayValues.h"
#include "eval/GliInterpretation.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"
#include "reports/ReportTextIds.h"
#include "users/TestMarkArchive.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr unsigned kCentred = kDtCenter | kDtVCenter | kDtSingleLine;
constexpr unsigned kCell = kDtVCenter | kDtSingleLine;
constexpr unsigned kRightCell = kDtRight | kDtVCenter | kDtSingleLine;
// Colours hold blue in the high byte and red in the low one, the reverse of the usual web order:
// 0x0000C8 is a red of 200.
constexpr Colour kNormalRange = 0xDCEBDC; // RGB(220, 235, 220)
constexpr Colour kScaleColour = 0xB57160; // RGB(96, 113, 181), the charts' axes
constexpr Colour kLlnColour = 0x3030B0;   // RGB(176, 48, 48)
constexpr Colour kMarkerNormal = 0x000000;
constexpr Colour kMarkerLow = 0x0000C8; // RGB(200, 0, 0)
constexpr const char* kFace = "宋体";

// Decimals without the locale.
std::string Fixed(double v, int digits) {
    char buf[64];
    // to_chars writes no terminating zero, so the string must be built up to r.ptr and not from
    // buf alone.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

// The band draws its texts with kDtSingleLine in rows of fixed height, so a text of several lines
// has to be joined first.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

GliBandContent BuildGliBand(const ReportData& data, int caseIndex) {
    // The index is not checked here; the caller must pass one that lies inside data.cases.
    const CaseEntry& entry = data.cases[static_cast<std::size_t>(caseIndex)];
    const LanguageTable& lang = data.texts;
    GliBandContent c;
    const std::optional<GliCaseValues> gli = GliForCase(entry.header, entry.results, data.identity);
    if (gli) {
        c.applies = true;
        const std::array<double, kGliMeasureCount> measured = GliMeasuredValues(entry.results);
        // Fixes the order of the rows apart from the enum's numbering: `i` counts rows, while `m`
        // indexes the measured, reference and z arrays. Mixing the two would put values beside the
        // wrong name.
        constexpr GliMeasure kOrder[3] = {kGliFev1, kGliFvc, kGliFev1Fvc};
        constexpr const char* kNames[3] = {"FEV1", "FVC", "FEV1/FVC"};
        for (int i = 0; i < 3; ++i) {
            GliBandRow& row = c.rows[static_cast<std::size_t>(i)];
            const GliMeasure m = kOrder[i];
            row.measure = m;
            row.name = kNames[i];
            row.measured = measured[m];
            row.predicted = gli->reference.predicted[m];
            row.lln = gli->reference.lln[m];
            row.z = gli->z[m];
            // A measured value of zero or less counts as missing and becomes "-", and so does its
            // percentage, while the predicted value and the LLN are still shown. With 3.00
            // measured and 4.00 predicted the percentage is 3.00 * 100 / 4.00, so "75%" goes to
            // LabelledPercent.
            row.measuredText = row.measured > 0 ? Fixed(row.measured, 2) : "-";
            row.predictedText = Fixed(row.predicted, 2);
            row.llnText = Fixed(row.lln, 2);
            row.zText = row.z ? Fixed(*row.z, 2) : "-";
            row.percentText =
                row.measured > 0 && row.predicted > 0
                    ? LabelledPercent(Fixed(row.measured * 100 / row.predicted, 0) + "%",
                                      PercentSet::Gli, entry.header.standard, lang)
                    : "-";
        }
        // The label stays even when there is no interpretation, followed by "-".
        c.interpretation = lang.text(kReportTextSection, kTextReportInterpretation) + " " +
                           (gli->interpretation ? GliInterpretationText(lang, *gli->interpretation)
                                                : std::string("-"));
    } else {
        c.interpretation = lang.text(kReportTextSection, kTextReportGliNotApplicable);
    }
    // Quality and grade do not depend on `gli`: a case outside the equations still gets both.
    const TestQuality quality = AssessCaseEntry(data.caseFolder, entry);
    c.quality = lang.text(kReportTextSection, kTextReportQuality) + " " +
                OneLine(QualityTooltip(quality, lang));
    const ArchivedTestMarks marks(data.marks, data.userId);
    if (const std::optional<SetGrade> set =
            GradeSetOf(data.caseFolder, data.cases, static_cast<std::size_t>(caseIndex), &marks))
        c.grade = SetGradeText(*set, lang);
    // The reference note belongs to the rows, so it is added only with them; the "; " appears only
    // when a grade stands before it.
    if (c.applies)
        c.grade += (c.grade.empty() ? "" : "; ") +
                   lang.text(kGliTextSection, GliNoteTextId(entry.header, data.identity));
    return c;
}

// Worked example for a band 3000 wide and 700 high at the origin: tm = 35, rowHeight = 630 / 7 =
// 90, p = 100, inner = 2800, nameWidth = 280 and valueWidth = (1540 - 280) / 5 = 252. Remainders
// of the integer divisions are left as blank space.
GliBandGeometry LayoutGliBand(const Rect& band) {
    GliBandGeometry g;
    const int h = band.height(), B = band.width();
    const int tm = h / 20;
    g.rowHeight = (h - 2 * tm) / g.rowCount;
    g.rowTop0 = band.top + tm;
    const int p = B / 30;
    const int inner = B - 2 * p;
    const int left = band.left + p;
    // The table takes 55 % of the inner width: a name column of a tenth, five value columns.
    const int nameWidth = inner / 10;
    const int valueWidth = (inner * 55 / 100 - nameWidth) / 5;
    g.columnLeft[0] = left;
    // Entry 6 is the right edge of the last column, so entries i and i + 1 bound column i for all
    // six. In the example it is 100 + 280 + 5 * 252 = 1640.
    for (int i = 1; i < 7; ++i)
        g.columnLeft[static_cast<std::size_t>(i)] = left + nameWidth + (i - 1) * valueWidth;
    const int pictureLeft = g.columnLeft[6] + p;
    // Spans rows 1 to 3 exactly, which lets markers line up with the table's rows and leaves row 0
    // free for the scale's numbers. In the example it runs from x 1740 to 2900 and y 125 to 395.
    g.picture = {pictureLeft, g.rowTop0 + g.rowHeight, band.right - p, g.rowTop0 + 4 * g.rowHeight};
    return g;
}

int GliPictureX(const Rect& picture, double z) {
    // Clamping first keeps the result between the picture's edges. With left = 1740 and width =
    // 1160, z = 0 gives 1740 + 5 * 1160 / 8 = 2465, and z = -7 gives 1740.
    const double held = std::clamp(z, kGliPictureMinZ, kGliPictureMaxZ);
    return picture.left + static_cast<int>((held - kGliPictureMinZ) * picture.width() /
                                           (kGliPictureMaxZ - kGliPictureMinZ));
}

bool GliMarkerHeld(double z) {
    // Strict comparisons: a z of exactly -5 or 3 lies on the end by its own value and is not held.
    return z < kGliPictureMinZ || z > kGliPictureMaxZ;
}

void DrawGliBand(PageCanvas& c, const ReportLayout& layout, const Rect& band,
                 const ReportData& data, int caseIndex) {
    CanvasStateGuard guard(c);
    const GliBandContent content = BuildGliBand(data, caseIndex);
    const GliBandGeometry g = LayoutGliBand(band);
    c.SelectStockHollowBrush();
    c.Rectangle(band.left, band.top, band.right, band.bottom);
    c.SelectFont(Font{kFace, layout.parameterFontHeight, 0, 0, kFontWeightNormal, 0, 0x20});
    c.SetBkMode(BkMode::Transparent);
    const LanguageTable& lang = data.texts;
    const auto& col = g.columnLeft;
    // The same margin as `p` in LayoutGliBand, so the text rows end level with the picture; change
    // both together.
    const int textRight = band.right - band.width() / 30;

    if (content.applies) {
        // Column heads, then one row per measure.
        // Short enough for the name column on paper; the note below names the reference in full.
        c.DrawText("GLI 2022", g.rowRect(0, col[0], col[1]), kCell);
        constexpr int kHeads[5] = {kTextReportMeasured, kTextReportPredicted, kTextReportLln,
                                   kTextReportZScore, kTextReportPercentPredicted};
        for (int i = 0; i < 5; ++i)
            c.DrawText(lang.text(kReportTextSection, kHeads[i]),
                       g.rowRect(0, col[static_cast<std::size_t>(i) + 1],
                                 col[static_cast<std::size_t>(i) + 2]),
                       kRightCell);
        for (int r = 0; r < 3; ++r) {
            const GliBandRow& row = content.rows[static_cast<std::size_t>(r)];
            const std::string cells[6] = {row.name,    row.measuredText, row.predictedText,
                                          row.llnText, row.zText,        row.percentText};
            for (int i = 0; i < 6; ++i)
                c.DrawText(cells[i],
                           g.rowRect(r + 1, col[static_cast<std::size_t>(i)],
                                     col[static_cast<std::size_t>(i) + 1]),
                           i == 0 ? kCell : kRightCell);
        }

        // The picture: the range at or above the LLN shaded, the scale's numbers above it, the
        // LLN line, one marker a row.
        const Rect& pic = g.picture;
        // One x serves all three measures, because the scale is in z-scores and not in litres.
        const int lln = GliPictureX(pic, kGliLowerLimitZ);
        const int rowGap = g.rowHeight / 6;
        // The shading goes first, so that the scale, the LLN line and the markers are painted over
        // it.
        for (int r = 0; r < 3; ++r) {
            const Rect rr = g.rowRect(r + 1, pic.left, pic.right);
            c.FillSolidRect(lln, rr.top + rowGap, pic.right - lln, rr.height() - 2 * rowGap,
                            kNormalRange);
        }
        c.SelectPen({PenStyle::Solid, 1, kScaleColour});
        c.MoveTo(pic.left, pic.bottom);
        c.LineTo(pic.right, pic.bottom);
        for (int z = static_cast<int>(kGliPictureMinZ); z <= static_cast<int>(kGliPictureMaxZ);
             ++z) {
            const int x = GliPictureX(pic, z);
            c.MoveTo(x, pic.bottom);
            c.LineTo(x, pic.bottom - rowGap);
            const int half = g.rowHeight;
            // to_string gives no plus sign, so it is added for positive numbers: "-5", "0", "+3".
            c.DrawText(z > 0 ? "+" + std::to_string(z) : std::to_string(z),
                       Rect{x - half, g.rowTop0, x + half, g.rowTop0 + g.rowHeight}, kCentred);
        }
        // The division gives 0 for a tick length below 10; max keeps the pen at least 1 wide.
        c.SelectPen({PenStyle::Solid, std::max(1, layout.chartTickLength / 10), kLlnColour});
        c.MoveTo(lln, pic.top);
        c.LineTo(lln, pic.bottom);
        const int radius = std::max(1, g.rowHeight / 4);
        for (int r = 0; r < 3; ++r) {
            const GliBandRow& row = content.rows[static_cast<std::size_t>(r)];
            if (!row.z)
                continue;
            const int x = GliPictureX(pic, *row.z);
            const int yc = g.rowTop0 + (r + 1) * g.rowHeight + g.rowHeight / 2;
            // The colour follows the true z-score, not the clamped position.
            const Colour colour = BelowLowerLimit(*row.z) ? kMarkerLow : kMarkerNormal;
            c.SelectPen({PenStyle::Solid, 1, colour});
            c.SelectBrush(Brush::Solid(colour));
            c.Ellipse(Rect{x - radius, yc - radius, x + radius, yc + radius});
            // A z of -6.2 puts the marker on the left end, where it would read as -5, so "-6.20"
            // is written to its right. Above +3 the text stands to the left, right-aligned towards
            // the marker.
            if (GliMarkerHeld(*row.z)) {
                // Inside the picture, on the side away from its end.
                const std::string value = Fixed(*row.z, 2);
                const int w = 4 * g.rowHeight;
                const bool low = *row.z < kGliPictureMinZ;
                const Rect box = low ? Rect{x + 2 * radius, yc - g.rowHeight / 2,
                                            x + 2 * radius + w, yc + g.rowHeight / 2}
                                     : Rect{x - 2 * radius - w, yc - g.rowHeight / 2,
                                            x - 2 * radius, yc + g.rowHeight / 2};
                c.DrawText(value, box, low ? kCell : kRightCell);
            }
        }
        c.SelectStockHollowBrush();
    } else {
        c.DrawText(content.interpretation, g.rowRect(0, col[0], textRight), kCell);
    }
    if (content.applies)
        c.DrawText(content.interpretation, g.rowRect(4, col[0], textRight), kCell);
    // Rows 5 and 6 are used in both cases, so these lines keep their place when the table is
    // absent.
    c.DrawText(content.quality, g.rowRect(5, col[0], textRight), kCell);
    c.DrawText(content.grade, g.rowRect(6, col[0], textRight), kCell);
}
