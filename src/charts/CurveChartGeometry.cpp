/*
 * Computes where everything on a chart goes, without drawing anything. The scales rest on the
 * "unit", the length in chart units of one second, litre or litre per second; PrepareChartScales
 * derives it from the plot, a fitted range or a mouse drag and keeps it in CurveChartState. The
 * mouse functions only record drags in pixels, and the next PrepareChartScales applies them.
 * Layout, curve and overlay functions then turn plot, units and samples into coordinates, with y
 * growing downward from the plot's top.
 */
#include "charts/CurveChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ChartRules kVolumeTime{
    {10, 170, 5000, 20, 1000, 5000, 1}, {10, 170, 3000, 10, 1000, 3000, 1}, "L-T", "[ s ]", "[ l ]",
};
constexpr ChartRules kFlowVolume{
    {10, 340, 10000, 20, 2000, 10000, 1},
    {16, 170, 2500, 10, 1000, 2500, 2},
    "V-L",
    "[ l ]",
    "[l/s]",
};

constexpr int kStripPixels = 20;
constexpr const char* kWarningSuffix = "    <ERROR!>";

// Damaged samples can put a point anywhere; keep coordinates where every back-end can clip them.
constexpr double kCoordLimit = 1e7;

// NaN is caught first because clamp would pass it on and its conversion to int is undefined;
// infinities end at the limit.
int TruncCoord(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

int ClampUnit(const AxisRule& rule, int unit) {
    return std::clamp(unit, rule.minUnit, rule.maxUnit);
}

bool InFineRange(const AxisRule& rule, int unit) {
    return unit >= rule.fineFrom && unit <= rule.fineTo;
}

} // namespace

const ChartRules& RulesOf(CurveChartKind kind) {
    return kind == CurveChartKind::VolumeTime ? kVolumeTime : kFlowVolume;
}

ChartDeviceScale ChartDeviceScale::ForDpi(double dpiX, double dpiY) {
    ChartDeviceScale s;
    // A resolution of zero or less leaves that axis at its default scale instead of dividing by
    // it. At 1440 units per inch, 96 dpi gives 15 units per pixel.
    if (dpiX > 0)
        s.unitsPerPixelX = kChartUnitsPerInch / dpiX;
    if (dpiY > 0)
        s.unitsPerPixelY = kChartUnitsPerInch / dpiY;
    return s;
}

int ChartDeviceScale::toUnitsX(int px) const {
    return TruncCoord(px * unitsPerPixelX);
}
int ChartDeviceScale::toUnitsY(int py) const {
    return TruncCoord(py * unitsPerPixelY);
}

Rect PlotRectPixels(int clientWidthPx, int clientHeightPx) {
    // The margin comes from the width on all four sides: 1000 × 600 pixels give an inset of 40 and
    // a plot from (40, 40) to (960, 560).
    const int inset = clientWidthPx / 25;
    return {inset, inset, clientWidthPx - inset, clientHeightPx - inset};
}

Rect ToChartUnits(const Rect& px, const ChartDeviceScale& s) {
    return {s.toUnitsX(px.left), s.toUnitsY(px.top), s.toUnitsX(px.right), s.toUnitsY(px.bottom)};
}

AxisUnits InitialUnits(CurveChartKind kind, const Rect& plot) {
    const ChartRules& r = RulesOf(kind);
    // Integer division: a plot smaller than the divisor gets unit 0, which is why later code tests
    // units before dividing by them.
    return {plot.width() / r.x.initialDivisor, plot.height() / r.y.initialDivisor};
}

int RescaleUnit(const AxisRule& rule, int unit, int originToCurrent, int originToPrevious) {
    // A previous position on or behind the origin gives no usable ratio, so the unit is only held
    // in its range.
    if (originToPrevious <= 0)
        return ClampUnit(rule, unit);
    // The unit grows with the distance from the origin: 1000 dragged from 500 to 600 becomes 1200,
    // if the rule allows it. Working in double keeps the product from overflowing, and a pointer
    // dragged past the origin gives a negative value that ends at minUnit.
    const double v =
        std::trunc(static_cast<double>(unit) * originToCurrent / originToPrevious + 0.5);
    return static_cast<int>(
        std::clamp(v, static_cast<double>(rule.minUnit), static_cast<double>(rule.maxUnit)));
}

ChartScales PrepareChartScales(CurveChartState& st, CurveChartKind kind, const Rect& plot,
                               const ChartDeviceScale& device) {
    const ChartRules& rules = RulesOf(kind);
    // Only the size counts; a plot that merely moved keeps its units.
    const bool resized =
        st.initialPlot.width() != plot.width() || st.initialPlot.height() != plot.height();
    bool first = false;
    // Once the user has dragged an axis, neither a resize nor a refit request replaces the units.
    if (!st.initialised || (!st.userScaled && (resized || st.refit))) {
        // The rule's initial lengths are not clamped: a small plot keeps its ten divisions (fitted
        // ones are held in the drag range).
        st.units =
            st.fit.x > 0 && st.fit.y > 0 ? FitUnits(kind, plot, st.fit) : InitialUnits(kind, plot);
        st.refit = false;
        st.initialPlot = plot;
        st.initialised = true;
        first = true;
    } else {
        // Drags are applied in steps: each drawing scales by the movement since the last one and
        // then makes previous equal to current, so drawing again without a mouse move does not
        // scale twice.
        const AxisUnits before = st.units;
        if (st.dragX.active) {
            st.units.x =
                RescaleUnit(rules.x, st.units.x, device.toUnitsX(st.dragX.current.x) - plot.left,
                            device.toUnitsX(st.dragX.previous.x) - plot.left);
            st.dragX.previous = st.dragX.current;
        }
        // Heights are measured up from the bottom edge, where the y axis has its origin.
        if (st.dragY.active) {
            st.units.y =
                RescaleUnit(rules.y, st.units.y, plot.bottom - device.toUnitsY(st.dragY.current.y),
                            plot.bottom - device.toUnitsY(st.dragY.previous.y));
            st.dragY.previous = st.dragY.current;
        }
        // A press alone leaves the units as they were, and so leaves resizing free to recompute
        // them, unless RescaleUnit's clamp moved them.
        if (st.units != before)
            st.userScaled = true;
    }
    ChartScales s;
    s.ux = st.units.x;
    s.uy = st.units.y;
    // Fine marks are held back on the drawing that sets the units, and otherwise appear only while
    // the unit lies in the rule's range.
    s.fineX = !first && InFineRange(rules.x, s.ux);
    s.fineY = !first && InFineRange(rules.y, s.uy);
    // Whole units that fit, for the numbers and marks; the maxima kept in the state have the
    // fraction too. A width of 9000 at unit 1700 gives 5 here and about 5.29 there.
    s.xMaxValue = s.ux > 0 ? plot.width() / s.ux : 0;
    s.yMaxValue = s.uy > 0 ? plot.height() / s.uy : 0;
    st.maxima = ComputeAxisMaxima(plot, st.units);
    return s;
}

namespace {

double RoundedUpRange(double largest, int step) {
    // With no usable value the axis still gets one major step.
    if (!std::isfinite(largest) || largest <= 0)
        return step;
    // Adds a tenth of headroom and rounds up to whole major steps: 6 becomes 6.6, then 7 with step
    // 1 or 8 with step 2. The cap at 1e6 bounds damaged data.
    const double steps = std::ceil(std::min(largest * 1.1, 1e6) / step);
    return std::max(1.0, steps) * step;
}

} // namespace

AxisMaxima FitAxisMaxima(CurveChartKind kind, std::span<const CurveSample> samples, int stepVolume,
                         const PredictedValues& predicted) {
    const ChartRules& rules = RulesOf(kind);
    const auto litresOf = [&](const CurveSample& s) {
        // The step volume counts in 0.0001 l, so 300 steps of 100 make 3 l. The cast comes first
        // so that the multiplication is not done in int.
        return static_cast<double>(s.step) * stepVolume * 0.0001;
    };
    double x = 0, y = 0;
    if (kind == CurveChartKind::VolumeTime) {
        for (const CurveSample& s : samples) {
            x = std::max(x, s.time * 0.00001);
            y = std::max(y, litresOf(s));
        }
        // The overlay puts the predicted FVC at 6 seconds, so the axis must reach that far even
        // for a short test.
        if (predicted[kPredFvc] > 0)
            x = std::max(x, 6.0);
        y = std::max(y, predicted[kPredFvc]);
    } else {
        // Visits the same samples as FlowVolumePoints and skips the same undefined flows, so the
        // range fits the points that get drawn.
        for (std::size_t k = 0; k + 2 < samples.size(); ++k) {
            double flow = 0;
            if (SampleFlow(stepVolume, k == 0 ? 0 : samples[k - 1].time, samples[k + 1].time, flow))
                y = std::max(y, flow);
            x = std::max(x, litresOf(samples[k + 1]));
        }
        x = std::max(x, predicted[kPredFvc]);
        y = std::max(y, predicted[kPredPef]);
    }
    return {RoundedUpRange(x, rules.x.majorStep), RoundedUpRange(y, rules.y.majorStep)};
}

AxisUnits FitUnits(CurveChartKind kind, const Rect& plot, const AxisMaxima& maxima) {
    const ChartRules& r = RulesOf(kind);
    // The floor under the range avoids a division by zero. A plot 9000 wide for a range of 6 gives
    // unit 1500, if the rule's limits allow it.
    const auto unit = [](const AxisRule& rule, int extent, double range) {
        return ClampUnit(rule, static_cast<int>(extent / std::max(range, 1e-3)));
    };
    return {unit(r.x, plot.width(), maxima.x), unit(r.y, plot.height(), maxima.y)};
}

AxisMaxima ComputeAxisMaxima(const Rect& plot, AxisUnits units) {
    AxisMaxima m;
    // A unit of zero leaves the maximum at its default.
    if (units.x > 0)
        m.x = static_cast<double>(plot.width()) / units.x;
    if (units.y > 0)
        m.y = static_cast<double>(plot.height()) / units.y;
    return m;
}

// Turns given maxima back into units, without the rule's limits. The top numbers come from the
// maxima themselves, as the unit is cut to an integer: width 1000 and maximum 6.5 give unit 153
// and top number 6. The fine-mark flags keep their defaults.
ChartScales ScalesFromMaxima(const Rect& plot, const AxisMaxima& maxima) {
    auto trunc = [](double v) { return static_cast<int>(std::clamp(v, 0.0, kCoordLimit)); };
    ChartScales s;
    if (maxima.x > 0)
        s.ux = trunc(plot.width() / maxima.x);
    if (maxima.y > 0)
        s.uy = trunc(plot.height() / maxima.y);
    s.xMaxValue = trunc(maxima.x);
    s.yMaxValue = trunc(maxima.y);
    return s;
}

ChartAxis HandleStripAt(const Rect& p, Point pt) {
    // The strips lie just outside the plot, left of it and below it. The corner where they would
    // meet belongs to neither, so a point never hits both axes.
    if (pt.x >= p.left - kStripPixels && pt.x < p.left && pt.y >= p.top && pt.y <= p.bottom)
        return ChartAxis::Y;
    if (pt.y > p.bottom && pt.y <= p.bottom + kStripPixels && pt.x >= p.left && pt.x <= p.right)
        return ChartAxis::X;
    return ChartAxis::None;
}

void ChartButtonDown(CurveChartState& st, const Rect& plotPx, Point px) {
    // Both drags end before a new one starts, so at most one axis is dragged after a press.
    st.dragX.active = false;
    st.dragY.active = false;
    const ChartAxis axis = HandleStripAt(plotPx, px);
    AxisDrag* drag = axis == ChartAxis::X ? &st.dragX : axis == ChartAxis::Y ? &st.dragY : nullptr;
    if (drag) {
        // current = previous too, so a repaint before the first move changes nothing
        *drag = {true, px, px};
    }
}

bool ChartMouseMove(CurveChartState& st, const Rect& plotPx, Point px, bool leftButtonOnly) {
    if (!leftButtonOnly)
        return false;
    const ChartAxis axis = HandleStripAt(plotPx, px);
    AxisDrag* drag = axis == ChartAxis::X ? &st.dragX : axis == ChartAxis::Y ? &st.dragY : nullptr;
    // A move counts only inside the strip of the dragged axis. Outside it the drag pauses, and on
    // return the next drawing covers the whole distance from the last applied position.
    if (!drag || !drag->active)
        return false;
    drag->current = px;
    return true;
}

ChartCursor ChartCursorAt(const CurveChartState& st, const Rect& plotPx, Point px,
                          bool leftButtonHeld) {
    // A held drag decides the cursor before the position does, so the handle cursor stays while
    // the pointer is outside the strip.
    if (leftButtonHeld && st.dragX.active)
        return ChartCursor::XHandle;
    if (leftButtonHeld && st.dragY.active)
        return ChartCursor::YHandle;
    return HandleStripAt(plotPx, px) == ChartAxis::None ? ChartCursor::Normal : ChartCursor::Hover;
}

ChartLayout ComputeChartLayout(CurveChartKind kind, const Rect& chart, const Rect& plot,
                               const ChartScales& s, bool plausible, const ChartStyle& style) {
    // Only collects segments and texts; DrawChartAtScales decides their pens and order.
    const ChartRules& rules = RulesOf(kind);
    const int L = plot.left, T = plot.top, R = plot.right, B = plot.bottom;
    const int tick = style.tickLength;
    ChartLayout out;
    out.yAxis = {{L, T}, {L, B}};
    out.xAxis = {{L, B}, {R, B}};

    if (s.fineX) {
        // A unit shorter than the divisor gives step 0; the loop's step > 0 test then stops it
        // from running forever.
        const int step = s.ux / rules.x.fineDivisor;
        for (int x = L + step; step > 0 && x <= R; x += step)
            out.fineMarks.push_back({{x, B}, {x, B + tick}});
    }
    if (s.fineY) {
        const int step = s.uy / rules.y.fineDivisor;
        for (int y = B - step; step > 0 && y >= T; y -= step)
            out.fineMarks.push_back({{L, y}, {L - tick, y}});
    }

    // One line per whole unit, counted from 1 because the axis itself is already there. The outer
    // test prevents a division by zero.
    if (s.uy > 0)
        for (int k = 1; k <= plot.height() / s.uy; ++k)
            out.grid.push_back({{L, B - k * s.uy}, {R, B - k * s.uy}});
    if (s.ux > 0)
        for (int k = 1; k <= plot.width() / s.ux; ++k)
            out.grid.push_back({{L + k * s.ux, T}, {L + k * s.ux, B}});

    const int sx = rules.x.majorStep, sy = rules.y.majorStep;
    // Major marks follow the top number of the scales, not the plot's size, so they end where the
    // numbers end.
    for (int k = 1; k * sx <= s.xMaxValue; ++k)
        out.majorMarks.push_back({{L + k * sx * s.ux, B}, {L + k * sx * s.ux, B + tick}});
    for (int k = 1; k * sy <= s.yMaxValue; ++k)
        out.majorMarks.push_back({{L, B - k * sy * s.uy}, {L - tick, B - k * sy * s.uy}});

    out.title = style.title.empty() ? std::string(rules.title) : style.title;
    out.titleWarning = !plausible;
    if (!plausible)
        out.title += kWarningSuffix;
    out.titleAt = {style.titleFromPlot ? L + (R - L) / 2 : (R - L) / 2, chart.top};

    // Zero is written here only; the y numbers start at their first step. Each box is one unit
    // wide and centred on its mark: with L 100, unit 200 and v 3 it runs from 600 to 800, around
    // 700.
    for (int v = 0; v <= s.xMaxValue; v += sx) {
        const int left = L - s.ux / 2 + v * s.ux;
        out.xNumbers.push_back(
            {std::to_string(v), {left, B + 15, left + s.ux, chart.bottom}, kDtCenter | kDtVCenter});
    }
    out.xUnit = {
        rules.xUnitText, {R - 2 * s.ux, B - s.uy, R, B}, kDtRight | kDtBottom | kDtSingleLine};
    // The box reaches one unit above and below the value, which centres the text on its mark: with
    // B 1000, unit 100 and v 3 it spans 600 to 800, around 700.
    for (int v = sy; v <= s.yMaxValue; v += sy)
        out.yNumbers.push_back(
            {std::to_string(v),
             {chart.left, B - (v + 1) * s.uy, L - style.yNumberGap, B - (v - 1) * s.uy},
             kDtCenter | kDtVCenter | kDtSingleLine});
    out.yUnit = {rules.yUnitText,
                 {L + style.yUnitInset, T, L + style.yUnitInset + 2 * s.ux, T + s.uy},
                 kDtLeft | kDtSingleLine};
    return out;
}

std::vector<Point> VolumeTimePoints(const Rect& plot, int ux, int uy,
                                    std::span<const CurveSample> samples, int stepVolume) {
    std::vector<Point> pts;
    pts.reserve(samples.size() + 1);
    // The curve starts at the origin, which is no sample, so the result is never empty.
    pts.push_back({plot.left, plot.bottom});
    for (const CurveSample& s : samples) {
        // Times count in 0.00001 s: 150000 is 1.5 s, which at unit 1000 lies 1500 right of the
        // plot's edge.
        const double seconds = s.time * 0.00001;
        const double litres = static_cast<double>(s.step) * stepVolume * 0.0001;
        pts.push_back(
            {TruncCoord(plot.left + seconds * ux), TruncCoord(plot.bottom - litres * uy)});
    }
    return pts;
}

bool SampleFlow(int stepVolume, std::int64_t timeBefore, std::int64_t timeAfter, double& flow) {
    // Two steps lie between the neighbours, so half the span is the mean time of one step. The
    // halving is an integer division: a span of 1 also gives 0 and no flow.
    const std::int64_t d = (timeAfter - timeBefore) / 2;
    if (d == 0)
        return false;
    // The factor 10 is 0.0001 l over 0.00001 s: step volume 100 and a mean time of 2000 give 0.5
    // l/s.
    flow = 10.0 * stepVolume / static_cast<double>(d);
    return true;
}

std::vector<Point> FlowVolumePoints(const Rect& plot, int ux, int uy,
                                    std::span<const CurveSample> samples, int stepVolume) {
    std::vector<Point> pts;
    // A flow needs a sample on each side, so fewer than three give no curve, not even the origin.
    if (samples.size() <= 2)
        return pts;
    pts.reserve(samples.size());
    pts.push_back({plot.left, plot.bottom});
    // Sample k's flow spans its neighbours; the first has none before it and counts from time 0.
    for (std::size_t k = 0; k + 2 < samples.size(); ++k) {
        const std::int64_t before = k == 0 ? 0 : samples[k - 1].time;
        const CurveSample& next = samples[k + 1];
        double flow = 0;
        if (!SampleFlow(stepVolume, before, next.time, flow))
            continue; // no interval, no defined flow: the line goes on to the next point
        const double litres = static_cast<double>(next.step) * stepVolume * 0.0001;
        pts.push_back({TruncCoord(plot.left + litres * ux), TruncCoord(plot.bottom - flow * uy)});
    }
    return pts;
}

std::vector<Point> CurvePoints(CurveChartKind kind, const Rect& plot, int ux, int uy,
                               std::span<const CurveSample> samples, int stepVolume) {
    return kind == CurveChartKind::VolumeTime ? VolumeTimePoints(plot, ux, uy, samples, stepVolume)
                                              : FlowVolumePoints(plot, ux, uy, samples, stepVolume);
}

PredictedOverlay ComputePredictedOverlay(CurveChartKind kind, const Rect& plot, int ux, int uy,
                                         const PredictedValues& p, int predictedSetting,
                                         const ChartStyle& style) {
    const int L = plot.left, B = plot.bottom;
    auto at = [&](double dx, double value) {
        return Point{TruncCoord(L + dx), TruncCoord(B - value * uy)};
    };
    PredictedOverlay out;
    bool asArea = false;
    double D = 0;
    if (kind == CurveChartKind::VolumeTime) {
        // FEV1 stands at 1 second and FVC at 6; volume-time shows circles whatever the setting is.
        out.points = {at(ux, p[kPredFev1]), at(6.0 * ux, p[kPredFvc])};
    } else {
        // D is the predicted FVC as a length. With FVC 4 l and unit 1000 it is 4000, the three FEF
        // points stand at 1000, 2000 and 3000, the peak flow at 300, and the curve ends at 4000
        // with flow 0.
        D = p[kPredFvc] * ux;
        out.points = {at(0.3 * ux, p[kPredPef]), at(0.25 * D, p[kPredFef25]),
                      at(0.5 * D, p[kPredFef50]), at(0.75 * D, p[kPredFef75]), at(D, 0)};
        asArea = predictedSetting == 0 && !style.circlesOnly;
    }
    if (asArea) {
        // The two lower corners lie 10 units above the axis. The right one replaces the fifth
        // point, which is why only the first four are copied.
        out.area.push_back({L, B - 10});
        out.area.insert(out.area.end(), out.points.begin(), out.points.begin() + 4);
        out.area.push_back({TruncCoord(L + D), B - 10});
        return out;
    }
    const int r = style.circleRadius;
    // Only the top and right edges are tested, and a circle stays if part of it reaches inside
    // them: with radius 40 and top 400, a centre at 370 is kept and one at 360 dropped.
    for (const Point& pt : out.points)
        if (plot.top < pt.y + r && pt.x - r < plot.right)
            out.circles.push_back(pt);
    return out;
}
