#include "charts/CurveChartGeometry.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr Rect kPlot{600, 600, 9600, 5600}; // 9000 × 5000 units
const ChartDeviceScale kDevice;             // 15 units per pixel (96 dpi)

std::vector<std::string> Texts(const std::vector<ChartText>& v) {
    std::vector<std::string> out;
    for (const ChartText& t : v)
        out.push_back(t.text);
    return out;
}

std::vector<std::string> Numbers(int from, int to, int step) {
    std::vector<std::string> out;
    for (int v = from; v <= to; v += step)
        out.push_back(std::to_string(v));
    return out;
}

// A chart that has been drawn once at the given plot, in pixels and in units.
struct DrawnChart {
    CurveChartKind kind;
    // Members are initialised in the order they are declared, so plotPx must stay above plot,
    // which is computed from it.
    Rect plotPx = PlotRectPixels(652, 400);
    Rect plot = ToChartUnits(plotPx, kDevice);
    CurveChartState state;
    explicit DrawnChart(CurveChartKind k) : kind(k) {
        PrepareChartScales(state, kind, plot, kDevice);
    }
    // A drag takes effect here: the mouse calls note positions, and the next PrepareChartScales
    // turns them into a new unit.
    ChartScales redraw() { return PrepareChartScales(state, kind, plot, kDevice); }
    // Distances count from the left plot edge, the origin of x. Five pixels below the bottom lies
    // inside the x handle strip, which covers the 20 pixel rows under the plot.
    void dragX(int fromPx, int toPx) {
        ChartButtonDown(state, plotPx, {plotPx.left + fromPx, plotPx.bottom + 5});
        ChartMouseMove(state, plotPx, {plotPx.left + toPx, plotPx.bottom + 5}, true);
    }
    void dragY(int fromPx, int toPx) {
        ChartButtonDown(state, plotPx, {plotPx.left - 5, plotPx.bottom - fromPx});
        ChartMouseMove(state, plotPx, {plotPx.left - 5, plotPx.bottom - toPx}, true);
    }
};

} // namespace

TEST(CurveChartScales, FirstDrawingOfA9000By5000Plot) {
    // Ten x steps fit into 9000 units, hence 900. On y the volume-time chart gets 5000 / 10 = 500
    // and the flow-volume chart 5000 / 16 = 312.5, truncated to 312.
    for (auto [kind, ux, uy] : {std::tuple{CurveChartKind::VolumeTime, 900, 500},
                                std::tuple{CurveChartKind::FlowVolume, 900, 312}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        CurveChartState st;
        const ChartScales s = PrepareChartScales(st, kind, kPlot, kDevice);
        EXPECT_EQ(s.ux, ux);
        EXPECT_EQ(s.uy, uy);
        EXPECT_FALSE(s.fineX);
        EXPECT_FALSE(s.fineY);
        EXPECT_DOUBLE_EQ(st.maxima.x, 9000.0 / ux);
        EXPECT_DOUBLE_EQ(st.maxima.y, 5000.0 / uy);
        const ChartLayout l = ComputeChartLayout(kind, {0, 0, 10200, 6200}, kPlot, s, true, {});
        EXPECT_EQ(Texts(l.xNumbers), Numbers(0, 10, 1));
        EXPECT_TRUE(l.fineMarks.empty());
    }
}

TEST(CurveChartScales, FineMarksWaitForTheSecondDrawing) {
    // 20000 units wide: the initial x unit 2000 lies in the fine-mark range of both charts.
    const Rect wide{0, 0, 20000, 12000};
    CurveChartState st;
    // Both calls share one state because the first drawing is remembered there. The unit is 2000
    // each time, yet the first result has no fine marks.
    EXPECT_FALSE(PrepareChartScales(st, CurveChartKind::VolumeTime, wide, kDevice).fineX);
    const ChartScales s = PrepareChartScales(st, CurveChartKind::VolumeTime, wide, kDevice);
    ASSERT_TRUE(s.fineX);
    EXPECT_TRUE(s.fineY); // 1200 lies in 1000 … 3000
    const ChartLayout l = ComputeChartLayout(CurveChartKind::VolumeTime, wide, wide, s, true, {});
    std::vector<int> xs;
    for (const Segment& m : l.fineMarks)
        if (m.a.y == wide.bottom) {
            xs.push_back(m.a.x);
            EXPECT_EQ(m.b, (Point{m.a.x, wide.bottom + 50}));
        }
    ASSERT_EQ(xs.size(), 200u); // every 100 units (0.05 s) up to R inclusive
    EXPECT_EQ(xs.front(), 100);
    EXPECT_EQ(xs.back(), 20000);
    // y: every 120 units (0.1 l) from B − 120 while y ≥ T.
    const auto yMarks = std::count_if(l.fineMarks.begin(), l.fineMarks.end(),
                                      [](const Segment& m) { return m.a.x == 0; });
    EXPECT_EQ(yMarks, 100);
}

TEST(CurveChartScales, GridMajorMarksAndNumbersFollowTheUnits) {
    const ChartScales s{900, 312, false, false, 10, 16};
    const ChartLayout l =
        ComputeChartLayout(CurveChartKind::FlowVolume, {0, 0, 10200, 6200}, kPlot, s, true, {});
    // One horizontal line per flow step and one vertical line per litre, the horizontal ones
    // first. So front() is flow 1 and back() is litre 10 at 600 + 10 · 900 = 9600, the right plot
    // edge.
    EXPECT_EQ(l.grid.size(), 16u + 10u);
    EXPECT_EQ(l.grid.front(), (Segment{{600, 5600 - 312}, {9600, 5600 - 312}}));
    EXPECT_EQ(l.grid.back(), (Segment{{9600, 600}, {9600, 5600}}));
    // Flow numbers every 2 l/s: 2 … 16, centred on their grid line, right edge 15 left of the axis.
    EXPECT_EQ(Texts(l.yNumbers), Numbers(2, 16, 2));
    EXPECT_EQ(l.yNumbers[0].box, (Rect{0, 5600 - 3 * 312, 585, 5600 - 312}));
    EXPECT_EQ(l.xNumbers[1].box, (Rect{600 - 450 + 900, 5615, 600 + 450 + 900, 6200}));
    const auto yMajor = std::count_if(l.majorMarks.begin(), l.majorMarks.end(),
                                      [](const Segment& m) { return m.b.x == 550; });
    EXPECT_EQ(yMajor, 8);
    EXPECT_EQ(l.xUnit.text, "[ l ]");
    EXPECT_EQ(l.xUnit.box, (Rect{9600 - 1800, 5600 - 312, 9600, 5600}));
    EXPECT_EQ(l.yUnit.text, "[l/s]");
    EXPECT_EQ(l.titleAt, (Point{4500, 0}));
}

TEST(CurveChartScales, ImplausibleCaseMarksTheTitle) {
    const ChartScales s{900, 500, false, false, 10, 10};
    const ChartLayout bad =
        ComputeChartLayout(CurveChartKind::VolumeTime, {0, 0, 10200, 6200}, kPlot, s, false, {});
    EXPECT_EQ(bad.title, "L-T    <ERROR!>");
    EXPECT_TRUE(bad.titleWarning);
    const ChartLayout good =
        ComputeChartLayout(CurveChartKind::FlowVolume, {0, 0, 10200, 6200}, kPlot, s, true, {});
    EXPECT_EQ(good.title, "V-L");
    EXPECT_FALSE(good.titleWarning);
}

TEST(CurveChartScales, AnotherPlotShowsTheSameRangesFromTheMaxima) {
    CurveChartState st;
    PrepareChartScales(st, CurveChartKind::FlowVolume, kPlot, kDevice); // 10 l × 16.03 l/s
    // Sizes a smaller plot from stored maxima, so that it shows the range of the first one: 2000
    // units over 10 litres give 200. This plot does not start at 0, so its width has to be used;
    // the right edge of 2100 would give 210.
    const ChartScales s = ScalesFromMaxima({100, 100, 2100, 1100}, st.maxima);
    EXPECT_EQ(s.ux, 200);
    EXPECT_EQ(s.uy, 62); // 1000 ÷ 16.03, truncated
    EXPECT_EQ(s.xMaxValue, 10);
    EXPECT_EQ(s.yMaxValue, 16);
    EXPECT_FALSE(s.fineX || s.fineY);
    EXPECT_EQ(ScalesFromMaxima({0, 0, 100, 100}, {}).ux, 0); // nothing drawn yet: no scale
}

TEST(CurveChartPoints, VolumeTimeSampleAtOneAndAHalfSeconds) {
    const CurveSample s{150000, 100};
    // Time counts in ticks of 10 µs, so 150000 is 1.5 s. Volume is the step count times the step
    // volume in tenths of a millilitre: 100 · 156 / 10000 = 1.56 l.
    const auto pts = VolumeTimePoints(kPlot, 900, 500, std::span(&s, 1), 156);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], (Point{600, 5600}));
    EXPECT_EQ(pts[1], (Point{600 + 1350, 5600 - 780})); // 1.5·ux right, 1.56·uy up
}

TEST(CurveChartPoints, FlowOverTwentyMillisecondsOfTwoSteps) {
    double flow = 0;
    // The two times enclose two steps. Half their difference is the time per step, d = 1000, and
    // 10 · 156 / 1000 = 1.56 l/s. That agrees with 0.0312 l in 0.02 s.
    ASSERT_TRUE(SampleFlow(156, 10000, 12000, flow));
    EXPECT_DOUBLE_EQ(flow, 1.56);
    // The halved difference is truncated: 2001 ticks still give d = 1000.
    ASSERT_TRUE(SampleFlow(156, 10000, 12001, flow));
    EXPECT_DOUBLE_EQ(flow, 1.56);

    // Three samples give one point: the first sample's flow counts from time 0.
    const std::vector<CurveSample> s{{1000, 0}, {2000, 1}, {3000, 2}};
    // A sample's flow spans the times of its neighbours, with 0 standing in before the first
    // sample. Here that is 0 to 2000, so d = 1000. The last two samples get no point, which is why
    // three samples leave one besides the origin.
    const auto pts = FlowVolumePoints(kPlot, 900, 500, s, 156);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], (Point{600, 5600}));
    // x: step 1 = 0.0156 l → 14.04 units; flow 10·156/1000 = 1.56 l/s → 780 units.
    EXPECT_EQ(pts[1], (Point{614, 5600 - 780}));
}

TEST(CurveChartPoints, TwoSamplesDrawNoFlowVolumeCurve) {
    const std::vector<CurveSample> s{{1000, 0}, {2000, 1}};
    EXPECT_TRUE(FlowVolumePoints(kPlot, 900, 312, s, 156).empty());
    EXPECT_EQ(VolumeTimePoints(kPlot, 900, 500, s, 156).size(), 3u); // two segments from the origin
    EXPECT_TRUE(FlowVolumePoints(kPlot, 900, 312, {}, 156).empty());
}

TEST(CurveChartPoints, DamagedTimeStampsStayBounded) {
    // Equal time stamps two steps apart have no flow: that point is left out.
    const std::vector<CurveSample> same{{0, 0}, {500, 1}, {500, 2}, {500, 3}, {900, 4}};
    const auto pts = FlowVolumePoints(kPlot, 900, 312, same, 156);
    EXPECT_EQ(pts.size(), 3u); // origin and two points; the third sample spans 500 − 500
    // Extreme values give finite coordinates far outside the plot, never an overflow.
    const std::vector<CurveSample> wild{
        {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 7}};
    // INT32_MAX steps of step volume INT32_MAX multiply to about 4.6e18, and a further factor of
    // 3000 leaves the range of 64-bit integers. Both loops check the coordinate that carries the
    // volume: y here, x in the flow-volume chart.
    for (const Point& p : VolumeTimePoints(kPlot, 5000, 3000, wild, INT32_MAX))
        EXPECT_LE(std::abs(p.y), 10000000);
    for (const Point& p : FlowVolumePoints(kPlot, 5000, 3000, wild, INT32_MAX))
        EXPECT_LE(std::abs(p.x), 10000000);
}

TEST(CurveChartDrag, XHandleFrom100To50PixelsHalvesTheUnit) {
    DrawnChart c(CurveChartKind::VolumeTime);
    const int before = c.state.units.x;
    c.dragX(100, 50);
    const ChartScales s = c.redraw();
    // The unit scales with the distance from the origin, 50 / 100. Adding 1 before halving matches
    // the rounding of RescaleUnit, where a half goes up: 901 gives 451.
    EXPECT_EQ(s.ux, (before + 1) / 2);
    EXPECT_TRUE(c.state.userScaled);
    // The flag stays set, but with previous = current a later drawing changes nothing.
    EXPECT_TRUE(c.state.dragX.active);
    EXPECT_EQ(c.redraw().ux, s.ux);
    EXPECT_DOUBLE_EQ(c.state.maxima.x, static_cast<double>(c.plot.width()) / s.ux);
}

TEST(CurveChartDrag, RescaleRoundsAndClampsToTheRange) {
    // The arguments after the unit are the current and the previous handle distance from the
    // origin. The new unit is unit · current / previous, rounded and then held within 170 … 5000
    // for this axis.
    const AxisRule& x = RulesOf(CurveChartKind::VolumeTime).x;
    EXPECT_EQ(RescaleUnit(x, 900, 750, 1500), 450);
    EXPECT_EQ(RescaleUnit(x, 901, 750, 1500), 451); // 450.5 rounds up
    EXPECT_EQ(RescaleUnit(x, 900, 75, 1500), 170);  // lower bound
    EXPECT_EQ(RescaleUnit(x, 900, 15000, 1500), 5000);
    EXPECT_EQ(RescaleUnit(x, 900, -300, 1500), 170); // dragged past the origin
    EXPECT_EQ(RescaleUnit(x, 900, 750, 0), 900);     // previous on the origin: no division
    EXPECT_EQ(RescaleUnit(RulesOf(CurveChartKind::FlowVolume).x, 900, 10, 1500), 340);
}

TEST(CurveChartDrag, YHandleStretchesAwayFromTheOrigin) {
    DrawnChart c(CurveChartKind::FlowVolume);
    const int before = c.state.units.y;
    c.dragY(50, 100);
    EXPECT_EQ(c.redraw().uy, std::min(2 * before, 2500));
    EXPECT_FALSE(c.state.dragX.active);
}

TEST(CurveChartDrag, OnlyLeftButtonMovesInsideTheStripCount) {
    DrawnChart c(CurveChartKind::VolumeTime);
    const Rect p = c.plotPx;
    ChartButtonDown(c.state, p, {p.left + 100, p.bottom + 5});
    EXPECT_FALSE(ChartMouseMove(c.state, p, {p.left + 50, p.bottom + 5}, false)); // other buttons
    EXPECT_FALSE(ChartMouseMove(c.state, p, {p.left + 50, p.bottom + 40}, true)); // off the strip
    EXPECT_FALSE(ChartMouseMove(c.state, p, {p.left - 5, p.bottom - 50}, true)); // y strip, no flag
    // A rejected move must leave the stored positions as they were; otherwise this drawing would
    // rescale the axis.
    EXPECT_EQ(c.redraw().ux, c.state.units.x);
    EXPECT_FALSE(c.state.userScaled);
    // A press outside both strips clears the flags.
    ChartButtonDown(c.state, p, {p.left + 100, p.top + 100});
    EXPECT_FALSE(c.state.dragX.active);
    EXPECT_FALSE(ChartMouseMove(c.state, p, {p.left + 50, p.bottom + 5}, true));
}

TEST(CurveChartDrag, HandleStripsAndCursors) {
    const Rect p{26, 26, 626, 374};
    struct Case {
        Point at;
        ChartAxis axis;
    };
    // Each strip is 20 pixels deep: x 6 … 25 left of the plot and y 375 … 394 below it. Along the
    // plot the end pixels still count. The plot's own border pixels belong to neither strip.
    for (const Case& c : {Case{{6, 26}, ChartAxis::Y}, Case{{25, 374}, ChartAxis::Y},
                          Case{{5, 200}, ChartAxis::None}, Case{{26, 200}, ChartAxis::None},
                          Case{{26, 375}, ChartAxis::X}, Case{{626, 394}, ChartAxis::X},
                          Case{{300, 395}, ChartAxis::None}, Case{{627, 380}, ChartAxis::None},
                          Case{{300, 374}, ChartAxis::None}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        EXPECT_EQ(HandleStripAt(p, c.at), c.axis);
    }
    CurveChartState st;
    EXPECT_EQ(ChartCursorAt(st, p, {300, 380}, false), ChartCursor::Hover);
    EXPECT_EQ(ChartCursorAt(st, p, {300, 200}, false), ChartCursor::Normal);
    ChartButtonDown(st, p, {300, 380});
    // While the button is held, the active drag decides the cursor, even with the pointer inside
    // the plot. Without the button the position decides, although the flag from the press is still
    // set.
    EXPECT_EQ(ChartCursorAt(st, p, {300, 200}, true), ChartCursor::XHandle);
    EXPECT_EQ(ChartCursorAt(st, p, {300, 200}, false), ChartCursor::Normal);
    ChartButtonDown(st, p, {10, 200});
    EXPECT_EQ(ChartCursorAt(st, p, {10, 200}, true), ChartCursor::YHandle);
}

TEST(CurveChartScales, InitialUnitsFollowTheSizeUntilTheUserDrags) {
    CurveChartState st;
    PrepareChartScales(st, CurveChartKind::VolumeTime, {0, 0, 1500, 450}, kDevice);
    EXPECT_EQ(st.units, (AxisUnits{150, 45})); // not clamped on the first drawing
    DrawnChart c(CurveChartKind::VolumeTime);
    const AxisUnits initial = c.state.units;
    c.plot.right += 3000;
    EXPECT_EQ(c.redraw().ux, (c.plot.width()) / 10);
    c.dragX(100, 120);
    const int dragged = c.redraw().ux;
    c.plot.right -= 3000;
    // After a drag the unit is fixed: the narrower plot shows fewer steps instead of a smaller
    // unit.
    EXPECT_EQ(c.redraw().ux, dragged);
    EXPECT_NE(dragged, initial.x);
}

TEST(CurvePredictedOverlay, PointsOfBothCharts) {
    PredictedValues p{};
    p[kPredFvc] = 4.0;
    p[kPredFev1] = 3.2;
    p[kPredPef] = 8.0;
    p[kPredFef25] = 7.0;
    p[kPredFef50] = 4.5;
    p[kPredFef75] = 2.0;
    const auto vt = ComputePredictedOverlay(CurveChartKind::VolumeTime, kPlot, 900, 500, p, 0, {});
    EXPECT_EQ(vt.points, (std::vector<Point>{{1500, 5600 - 1600}, {6000, 5600 - 2000}}));
    EXPECT_EQ(vt.circles, vt.points); // volume-time always shows points
    EXPECT_TRUE(vt.area.empty());

    const auto fv = ComputePredictedOverlay(CurveChartKind::FlowVolume, kPlot, 900, 312, p, 1, {});
    // D = 4.0·900 = 3600.
    EXPECT_EQ(fv.points, (std::vector<Point>{{870, 5600 - 2496},
                                             {1500, 5600 - 2184},
                                             {2400, 5600 - 1404},
                                             {3300, 5600 - 624},
                                             {4200, 5600}}));
    EXPECT_EQ(fv.circles.size(), 5u);

    const auto area =
        ComputePredictedOverlay(CurveChartKind::FlowVolume, kPlot, 900, 312, p, 0, {});
    EXPECT_TRUE(area.circles.empty());
    // The base of the area runs at 5590, 10 units above the axis. The first four points are taken
    // over, and the fifth, which lies on the axis, is replaced by one on the base.
    std::vector<Point> expected{{600, 5590}};
    expected.insert(expected.end(), fv.points.begin(), fv.points.begin() + 4);
    expected.push_back({4200, 5590});
    EXPECT_EQ(area.area, expected);
}

TEST(CurvePredictedOverlay, CirclesOutsideThePlotAreSkipped) {
    PredictedValues p{};
    p[kPredFvc] = 1.0;
    p[kPredFev1] = 10.0; // y = 5600 − 5000 = 600 = T: T < y + 60 holds
    auto vt = ComputePredictedOverlay(CurveChartKind::VolumeTime, kPlot, 900, 500, p, 1, {});
    EXPECT_EQ(vt.circles.size(), 2u);
    p[kPredFev1] = 10.12; // y = 540: T < y + 60 fails
    vt = ComputePredictedOverlay(CurveChartKind::VolumeTime, kPlot, 900, 500, p, 1, {});
    ASSERT_EQ(vt.circles.size(), 1u);
    EXPECT_EQ(vt.circles[0], vt.points[1]);
    // x − 60 < R: at six seconds the FVC point lies past R once ux exceeds (9000 + 60)/6.
    vt = ComputePredictedOverlay(CurveChartKind::VolumeTime, kPlot, 1510, 500, p, 1, {});
    // FEV1 is still too high from before. FVC is at 600 + 6 · 1510 = 9660, and 9660 − 60 = 9600 is
    // not less than R = 9600.
    EXPECT_EQ(vt.circles.size(), 0u);
}

// "Fit to the test": a tenth above the largest value, up to the axis' number step; no samples and
// no prediction give one step; damaged samples give a range the units still hold.
TEST(CurveChartFit, RangesHoldTheCaseRoundedToTheNumberStep) {
    // 2.4 l over 3.2 s (step volume 1 ml: 2400 steps).
    const std::vector<CurveSample> s{{100000, 1200}, {200000, 2200}, {320000, 2400}};
    const AxisMaxima vt = FitAxisMaxima(CurveChartKind::VolumeTime, s, 10, {});
    EXPECT_EQ(vt.x, 4.0);
    EXPECT_EQ(vt.y, 3.0);
    PredictedValues p{};
    p[kPredFvc] = 4.6;
    p[kPredPef] = 9.1;
    const AxisMaxima withPredicted = FitAxisMaxima(CurveChartKind::VolumeTime, s, 10, p);
    EXPECT_EQ(withPredicted.x, 7.0); // the FVC circle at 6 s
    EXPECT_EQ(withPredicted.y, 6.0);
    const AxisMaxima fv = FitAxisMaxima(CurveChartKind::FlowVolume, s, 10, p);
    EXPECT_EQ(fv.x, 6.0);
    EXPECT_EQ(fv.y, 12.0); // 9.1 l/s and a tenth: 10.01, up to the step of 2
    const AxisMaxima none = FitAxisMaxima(CurveChartKind::FlowVolume, {}, 10, {});
    EXPECT_EQ(none.x, 1.0);
    EXPECT_EQ(none.y, 2.0);
    const std::vector<CurveSample> wild{{2000000000, 2000000000}};
    const AxisMaxima huge = FitAxisMaxima(CurveChartKind::VolumeTime, wild, 1000, {});
    const AxisUnits u = FitUnits(CurveChartKind::VolumeTime, kPlot, huge);
    EXPECT_EQ(u.x, RulesOf(CurveChartKind::VolumeTime).x.minUnit);
    EXPECT_EQ(u.y, RulesOf(CurveChartKind::VolumeTime).y.minUnit);

    // The state takes the fit on the next drawing unless a drag has scaled the chart.
    CurveChartState st;
    st.fit = vt;
    st.refit = true;
    const ChartScales scales = PrepareChartScales(st, CurveChartKind::VolumeTime, kPlot, {});
    EXPECT_EQ(scales.ux, kPlot.width() / 4);
    EXPECT_EQ(scales.uy, kPlot.height() / 3);
    EXPECT_FALSE(st.refit);
}
