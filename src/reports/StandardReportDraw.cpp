/*
 * Draws the pictures of a session's page: a z-score scale with marker rows, and two charts of the
 * acceptable manoeuvres. The scale functions share ZX, so numbers, ticks, limit line and markers
 * agree only when they get the same picture rectangle. Each chart reads its curves afresh through
 * CurvesOf, finds its ranges over all of them, fixes an Axes and then draws grid first, curves on
 * top. The public functions hold a CanvasStateGuard, as they change pens, fonts or brushes along
 * the way.
 */
#include "reports/StandardReportDraw.h"

#include "charts/CurveChartGeometry.h"
#include "eval/GliInterpretation.h"
#include "eval/SessionGrade.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Ends of the z scale, in whole numbers because the loops below cast them to int and step by 1.
constexpr double kMinZ = -5.0, kMaxZ = 3.0;
constexpr Colour kNormalRange = 0xDCEBDC; // RGB(220, 235, 220)
constexpr Colour kAxis = 0xB57160;        // RGB(96, 113, 181), the charts' axes
constexpr Colour kGrid = 0xD8D8D8;
constexpr Colour kLln = 0x3030B0; // RGB(176, 48, 48)
constexpr Colour kBlack = 0x000000;
constexpr unsigned kCentre = kDtCenter | kDtVCenter | kDtSingleLine;
constexpr unsigned kLeft = kDtLeft | kDtVCenter | kDtSingleLine;
constexpr unsigned kRight = kDtRight | kDtVCenter | kDtSingleLine;
constexpr int kTextLitres = 124, kTextLitresPerSecond = 125;

// Clamps z first, so a marker can't leave the picture. The eight z units share the width: with 800
// pixels, z = 0 lies 5 * 800 / 8 = 500 from the left, and z = -7 lies at the left edge like -5.
int ZX(const Rect& p, double z) {
    const double held = std::clamp(z, kMinZ, kMaxZ);
    return p.left + static_cast<int>((held - kMinZ) * p.width() / (kMaxZ - kMinZ));
}

// to_chars ignores the locale, so the decimal sign is a point in every language.
std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

// One curve of a case: volume (l) against seconds from time zero, from the origin on.
struct CurveOfCase {
    // Parallel arrays, one entry longer than samples because of the added origin point, so t[k +
    // 1] belongs to samples[k].
    std::vector<double> t, v;
    int stepVolume = 0;
    std::vector<CurveSample> samples;
};

std::vector<std::pair<CurveOfCase, Colour>> CurvesOf(const ReportData& data,
                                                     const StandardSession& s) {
    std::vector<std::pair<CurveOfCase, Colour>> out;
    // The second bound keeps k valid for the colour table; a set beyond its two colours would not
    // be drawn.
    for (std::size_t k = 0; k < s.sets.size() && k < kStandardSetColours.size(); ++k)
        for (const int index : s.sets[k].acceptableCases) {
            const CaseEntry& entry = data.cases[static_cast<std::size_t>(index)];
            CurveOfCase c;
            c.samples = ReadCurveSamples(data.caseFolder, entry.fileName, entry.results);
            c.stepVolume = entry.header.stepVolume;
            // Time zero comes from the quality assessment of the same samples, and everything is
            // shifted by it so that the blows line up at 0 s.
            const double t0 = AssessTestQuality(c.samples, c.stepVolume).t0;
            // The recording's start, at volume 0, lies at -t0 once shifted. It also guarantees at
            // least one point, which lets the volume-time chart call back() on a curve without
            // samples.
            c.t.push_back(-t0);
            c.v.push_back(0);
            for (const CurveSample& p : c.samples) {
                // Sample times count 1e-5 s: a time of 150000 with t0 = 0.2 gives 1.5 - 0.2 = 1.3
                // s.
                c.t.push_back(p.time * 1e-5 - t0);
                // Steps times stepVolume count 1e-4 l: 300 steps of 100 give 3.0 l.
                c.v.push_back(p.step * static_cast<double>(c.stepVolume) * 1e-4);
            }
            out.emplace_back(std::move(c), kStandardSetColours[k]);
        }
    return out;
}

// A frame with grid lines every `stepX` and `stepY` axis units and their numbers.
struct Axes {
    // The mapping from axis values to page positions. Each range must have a length above zero, as
    // px and py divide by it.
    Rect plot;
    double x0, x1, y0, y1; // axis ranges
    int px(double x) const {
        return plot.left + static_cast<int>(std::lround((x - x0) * plot.width() / (x1 - x0)));
    }
    // Page positions grow downwards, so larger values are subtracted from the bottom edge.
    int py(double y) const {
        return plot.bottom - static_cast<int>(std::lround((y - y0) * plot.height() / (y1 - y0)));
    }
};

void DrawAxes(PageCanvas& c, const Axes& a, double stepX, double stepY, const std::string& title,
              const std::string& xUnit, const std::string& yUnit, int textHeight) {
    c.SelectPen({PenStyle::Solid, 1, kGrid});
    // Starts at the first multiple of the step inside the range; the 1e-9 keeps the last line when
    // repeated addition lands slightly above the end. The numbers have no decimals, so steps
    // should be whole.
    for (double x = std::ceil(a.x0 / stepX) * stepX; x <= a.x1 + 1e-9; x += stepX) {
        c.MoveTo(a.px(x), a.plot.top);
        c.LineTo(a.px(x), a.plot.bottom);
        c.DrawText(Fixed(x, 0),
                   Rect{a.px(x) - 2 * textHeight, a.plot.bottom, a.px(x) + 2 * textHeight,
                        a.plot.bottom + textHeight},
                   kCentre);
    }
    for (double y = std::ceil(a.y0 / stepY) * stepY; y <= a.y1 + 1e-9; y += stepY) {
        c.MoveTo(a.plot.left, a.py(y));
        c.LineTo(a.plot.right, a.py(y));
        c.DrawText(Fixed(y, 0),
                   Rect{a.plot.left - 3 * textHeight, a.py(y) - textHeight / 2,
                        a.plot.left - textHeight / 3, a.py(y) + textHeight / 2},
                   kRight);
    }
    c.SelectPen({PenStyle::Solid, 1, kAxis});
    // Without the hollow brush the frame's rectangle would be filled and cover the grid.
    c.SelectStockHollowBrush();
    c.Rectangle(a.plot.left, a.plot.top, a.plot.right, a.plot.bottom);
    c.DrawText(title, Rect{a.plot.left, a.plot.top - textHeight * 3 / 2, a.plot.right, a.plot.top},
               kCentre);
    c.DrawText(
        yUnit,
        Rect{a.plot.left + textHeight / 3, a.plot.top, a.plot.right, a.plot.top + textHeight},
        kLeft);
    c.DrawText(
        xUnit,
        Rect{a.plot.left, a.plot.bottom - textHeight, a.plot.right - textHeight / 3, a.plot.bottom},
        kRight);
}

void DrawCurve(PageCanvas& c, const Axes& a, const std::vector<Point>& points, Colour colour,
               int lineWidth) {
    if (points.size() < 2)
        return;
    CanvasStateGuard guard(c);
    // Points may lie outside the axis ranges, such as times after 20 s; the clip cuts them at the
    // frame instead of letting them run over the numbers.
    c.IntersectClipRect(a.plot);
    c.SelectPen({PenStyle::Solid, lineWidth, colour});
    c.Polyline(points);
    c.ResetClip();
}

// Room for the numbers: a chart's plot inside its rectangle.
Rect PlotIn(const Rect& chart, int textHeight) {
    // These margins match the boxes in DrawAxes: three text heights for the left numbers, one and
    // a half for the title, one for the lower numbers. A 600 by 390 chart at the origin has text
    // height 30 and its plot runs from (90, 60) to (585, 345).
    return {chart.left + 3 * textHeight, chart.top + 2 * textHeight, chart.right - textHeight / 2,
            chart.bottom - 3 * textHeight / 2};
}

int TextHeightOf(const Rect& chart) {
    return std::max(1, chart.height() / 13);
}

} // namespace

void DrawStandardZScale(PageCanvas& c, const Rect& numbers, const Rect& picture) {
    CanvasStateGuard guard(c);
    for (int z = static_cast<int>(kMinZ); z <= static_cast<int>(kMaxZ); ++z) {
        const int x = ZX(picture, z);
        const int half = numbers.height();
        c.DrawText(z > 0 ? "+" + std::to_string(z) : std::to_string(z),
                   Rect{x - half, numbers.top, x + half, numbers.bottom}, kCentre);
    }
}

void DrawStandardZRows(PageCanvas& c, const Rect& picture, int top, int rowHeight,
                       const SetGli& gli, Colour colour, int lineWidth) {
    CanvasStateGuard guard(c);
    const int lln = ZX(picture, kGliLowerLimitZ);
    const int gap = rowHeight / 6;
    const int bottom = top + kGliMeasureCount * rowHeight;
    // The shading goes down first, since the ticks, limit line and markers must stay visible over
    // it. The gap left free at the bottom is where the ticks stand.
    c.FillSolidRect(lln, top + gap, picture.right - lln, bottom - top - 2 * gap, kNormalRange);
    c.SelectPen({PenStyle::Solid, 1, kAxis});
    for (int z = static_cast<int>(kMinZ); z <= static_cast<int>(kMaxZ); ++z) {
        const int x = ZX(picture, z);
        c.MoveTo(x, bottom - gap);
        c.LineTo(x, bottom);
    }
    c.MoveTo(picture.left, bottom);
    c.LineTo(picture.right, bottom);
    c.SelectPen({PenStyle::Solid, std::max(1, lineWidth * 2), kLln});
    c.MoveTo(lln, top);
    c.LineTo(lln, bottom);
    const int radius = std::max(1, rowHeight / 4);
    for (int m = 0; m < kGliMeasureCount; ++m) {
        const auto& z = gli.values[static_cast<std::size_t>(m)].z;
        // A measure without a z-score leaves its row empty; the other rows keep their places.
        if (!z)
            continue;
        const int x = ZX(picture, *z);
        const int yc = top + m * rowHeight + rowHeight / 2;
        // The fill tells the set, the outline turns red when the value is below the lower limit.
        c.SelectPen({PenStyle::Solid, 1, BelowLowerLimit(*z) ? kLln : colour});
        c.SelectBrush(Brush::Solid(colour));
        c.Ellipse(Rect{x - radius, yc - radius, x + radius, yc + radius});
        if (*z < kMinZ || *z > kMaxZ) {
            // Held at the scale's end: the value beside the marker, inside the picture.
            const bool low = *z < kMinZ;
            // The text goes towards the middle: at z = -5.80 the marker sits on the left edge and
            // the text starts two radii to its right, at +3.40 it ends two radii left of the right
            // edge.
            const int w = 4 * rowHeight;
            const Rect box = low ? Rect{x + 2 * radius, yc - rowHeight / 2, x + 2 * radius + w,
                                        yc + rowHeight / 2}
                                 : Rect{x - 2 * radius - w, yc - rowHeight / 2, x - 2 * radius,
                                        yc + rowHeight / 2};
            c.SetTextColor(kBlack);
            c.DrawText(Fixed(*z, 2), box, low ? kLeft : kRight);
        }
    }
}

void DrawStandardFlowVolume(PageCanvas& c, const Rect& chart, const ReportData& data,
                            const StandardSession& s, int lineWidth) {
    CanvasStateGuard guard(c);
    const auto curves = CurvesOf(data, s);
    // Smallest ranges, which also give the axes a length when there is no curve.
    double vMax = 1, fMax = 2;
    std::vector<std::vector<std::pair<double, double>>> flows; // (volume, flow) per curve
    for (const auto& [curve, colour] : curves) {
        std::vector<std::pair<double, double>> points{{0.0, 0.0}};
        const auto& smp = curve.samples;
        // From the second sample on: the first has no step before it to span.
        for (std::size_t k = 1; k + 1 < smp.size(); ++k) {
            double flow = 0;
            // Takes the times of the samples on both sides, so the flow belongs to the middle one.
            // Where no flow can be given the point is left out and the line joins its neighbours.
            // Writing k + 1 < size also holds for an empty list, where size - 1 would wrap round.
            if (!SampleFlow(curve.stepVolume, smp[k - 1].time, smp[k + 1].time, flow))
                continue;
            const double v = smp[k].step * static_cast<double>(curve.stepVolume) * 1e-4;
            points.emplace_back(v, flow);
            vMax = std::max(vMax, v);
            fMax = std::max(fMax, flow);
        }
        if (!curve.v.empty())
            points.emplace_back(curve.v.back(), 0.0);
        // One entry per curve, even an empty one, because the drawing loop pairs flows[k] with
        // curves[k].
        flows.push_back(std::move(points));
    }
    const int th = TextHeightOf(chart);
    c.SelectFont(Font{"宋体", th * 9 / 10, 0, 0, kFontWeightNormal, 0, 0x20});
    Rect plot = PlotIn(chart, th);
    // 2 l/s take the length of 1 l: the whole ranges fit at one length per litre.
    const double xRange = std::ceil(vMax + 0.25), yRange = 2 * std::ceil((fMax + 0.5) / 2);
    // The tighter direction decides, then the right and top edges move in. With vMax 4.8 and fMax
    // 9.6 the ranges are 6 l and 12 l/s; a plot of 495 by 285 gives min(82.5, 47.5) = 47.5 per
    // litre, hence a square of 285.
    const double unit = std::min(plot.width() / xRange, plot.height() / (yRange / 2));
    plot.right = plot.left + static_cast<int>(unit * xRange);
    plot.top = plot.bottom - static_cast<int>(unit * yRange / 2);
    const Axes a{plot, 0, xRange, 0, yRange};
    DrawAxes(c, a, 1, 2, data.texts.text("REPORT", kTextStdFlowVolume),
             "[" + data.texts.text("CASE", kTextLitres) + "]",
             "[" + data.texts.text("CASE", kTextLitresPerSecond) + "]", th);
    for (std::size_t k = 0; k < curves.size(); ++k) {
        std::vector<Point> pts;
        for (const auto& [v, f] : flows[k])
            pts.push_back({a.px(v), a.py(f)});
        DrawCurve(c, a, pts, curves[k].second, lineWidth);
    }
}

void DrawStandardVolumeTime(PageCanvas& c, const Rect& chart, const ReportData& data,
                            const StandardSession& s, int lineWidth) {
    CanvasStateGuard guard(c);
    const auto curves = CurvesOf(data, s);
    // The time axis reaches at least 6 s, so short blows are not stretched over the whole width.
    double tMax = 6, vMax = 1;
    for (const auto& [curve, colour] : curves) {
        tMax = std::max(tMax, curve.t.back());
        for (double v : curve.v)
            vMax = std::max(vMax, v);
    }
    const int th = TextHeightOf(chart);
    c.SelectFont(Font{"宋体", th * 9 / 10, 0, 0, kFontWeightNormal, 0, 0x20});
    // From 1 s before time zero; a blow longer than 20 s is cut at 20 s.
    const Axes a{PlotIn(chart, th), -1, std::min(20.0, std::ceil(tMax)), 0, std::ceil(vMax + 0.25)};
    DrawAxes(c, a, 1, 1, data.texts.text("REPORT", kTextStdVolumeTime), "[s]",
             "[" + data.texts.text("CASE", kTextLitres) + "]", th);
    for (const auto& [curve, colour] : curves) {
        std::vector<Point> pts;
        for (std::size_t k = 0; k < curve.t.size(); ++k)
            pts.push_back({a.px(curve.t[k]), a.py(curve.v[k])});
        DrawCurve(c, a, pts, colour, lineWidth);
    }
}
