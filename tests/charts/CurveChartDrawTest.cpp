/*
 * Draws the curve charts onto a canvas that records its calls, then checks the kind, order,
 * colour, clipping and coordinates of those calls. Most tests go through ChartRun, which holds one
 * case with four samples and a prediction; a test changes its settings or content first and then
 * calls draw. The last test calls DrawChartAtScales with fixed scales instead, so no chart state
 * takes part. Colours are numbers with red in the lowest byte.
 */
#include "RecordingCanvas.h"
#include "charts/CurveChart.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// At 15 units per pixel the surface is 9780 × 6000 units. A margin of 390 units (26 px) on each
// side leaves the plot.
constexpr int kWidthPx = 652, kHeightPx = 400; // plot 9000 × 5220 units at 96 dpi

struct ChartRun {
    RecordingCanvas canvas;
    CurveChartState state;
    SystemSettings settings;
    CurveChartContent content;
    // Times count 100000 to the second, so the samples lie at 0.2, 0.4, 0.6 and 0.8 s; the second
    // number is the volume in steps.
    std::vector<CurveSample> samples{{20000, 0}, {40000, 10}, {60000, 20}, {80000, 30}};

    ChartRun() {
        settings.bkColor = 0x112233;
        settings.curveColor = 0x445566;
        content.hasCase = true;
        content.samples = samples;
        content.predicted = {4.0, 3.2, 8.0, 80.0, 7.0, 4.5, 2.0, 3.5};
    }
    void draw(CurveChartKind kind) {
        DrawCurveChart(canvas, state, kind, kWidthPx, kHeightPx, ChartDeviceScale{}, content,
                       settings);
    }
    // An operation that was never recorded gives calls.size(), which is past the index of any real
    // call.
    std::size_t indexOf(const std::string& op) const {
        const auto it = std::find_if(canvas.calls.begin(), canvas.calls.end(),
                                     [&](const CanvasCall& c) { return c.op == op; });
        return static_cast<std::size_t>(it - canvas.calls.begin());
    }
    // The dotted pen tells grid lines apart from the other LineTo calls.
    std::vector<CanvasCall> dotted() const {
        std::vector<CanvasCall> out;
        for (const CanvasCall& c : canvas.ops("LineTo"))
            if (c.pen.style == PenStyle::Dot)
                out.push_back(c);
        return out;
    }
};

const Rect kPlot{390, 390, 9390, 5610};

} // namespace

TEST(CurveChartDraw, WithoutACaseOnlyAxesGridAndTexts) {
    ChartRun run;
    run.content = {};
    run.draw(CurveChartKind::VolumeTime);
    EXPECT_TRUE(run.canvas.ops("Ellipse").empty());
    EXPECT_TRUE(run.canvas.ops("Polygon").empty());
    EXPECT_TRUE(run.canvas.ops("DrawSmoothPolyline").empty());
    // One grid line per division: ten across and ten down.
    EXPECT_EQ(run.dotted().size(), 10u + 10u);
    const auto fills = run.canvas.ops("FillSolidRect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, (Rect{0, 0, 9780, 6000}));
    EXPECT_EQ(fills[0].colour, 0xF2DED5u);
    EXPECT_EQ(fills[1].rect, kPlot);
    EXPECT_EQ(fills[1].colour, 0x112233u);
    // Eleven x numbers (0 to 10) and ten y numbers, each group with its unit text. The title is
    // not counted, since it goes through TextOut.
    EXPECT_EQ(run.canvas.ops("DrawText").size(), 11u + 1u + 10u + 1u);
    // Everything the chart selected is given back.
    EXPECT_EQ(run.canvas.depth(), 0);
    EXPECT_EQ(run.canvas.state().pen, Pen{});
    EXPECT_FALSE(run.canvas.state().clipped);
}

TEST(CurveChartDraw, AreaOverlayLiesUnderGridAndCurve) {
    ChartRun run;
    // On the flow-volume chart 0 selects the shaded area in place of the circles.
    run.settings.predicted = 0;
    run.draw(CurveChartKind::FlowVolume);
    const auto polys = run.canvas.ops("Polygon");
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].brush, Brush::Solid(0xE1E1C8));
    EXPECT_EQ(polys[0].pen.colour, 0xE1E1C8u);
    EXPECT_TRUE(polys[0].clipped);
    EXPECT_EQ(polys[0].clip, kPlot);
    EXPECT_TRUE(run.canvas.ops("Ellipse").empty());

    const auto curve = run.canvas.ops("DrawSmoothPolyline");
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].colour, 0x445566u);
    EXPECT_EQ(curve[0].clip, kPlot);
    EXPECT_EQ(curve[0].points.front(), (Point{kPlot.left, kPlot.bottom}));
    EXPECT_EQ(curve[0].points.size(), 3u); // origin + samples 1 and 2 of four

    // The title's TextOut stands for the axes and texts stage, which has to come after the area
    // and before the curve so that neither grid nor curve is covered.
    EXPECT_LT(run.indexOf("Polygon"), run.indexOf("TextOut"));
    EXPECT_LT(run.indexOf("TextOut"), run.indexOf("DrawSmoothPolyline"));
    EXPECT_FALSE(run.canvas.state().clipped);
}

TEST(CurveChartDraw, VolumeTimeShowsCirclesWhateverThePredictedSetting) {
    ChartRun run;
    run.settings.predicted = 0;
    run.draw(CurveChartKind::VolumeTime);
    const auto circles = run.canvas.ops("Ellipse");
    // One circle at 1 s for the predicted 3.2 l and one at 6 s for the 4.0 l.
    ASSERT_EQ(circles.size(), 2u);
    for (const CanvasCall& c : circles) {
        EXPECT_EQ(c.pen, (Pen{PenStyle::Solid, 30, 0x00FF00}));
        EXPECT_TRUE(c.brush.hollow);
        EXPECT_TRUE(c.smooth);
        EXPECT_EQ(c.rect.width(), 120);
        // A circle on an axis is drawn whole, not cut by the plot.
        EXPECT_FALSE(c.clipped);
    }
    const int ux = run.state.units.x, uy = run.state.units.y;
    // Circles are 120 units wide, so adding 60 to an edge gives the centre.
    EXPECT_EQ(circles[0].rect.left + 60, kPlot.left + ux);
    // The whole coordinate is truncated: B − 3.2·uy.
    EXPECT_EQ(circles[0].rect.top + 60, static_cast<int>(kPlot.bottom - 3.2 * uy));
    // The origin and all four samples; unlike flow, a volume needs no neighbouring samples.
    EXPECT_EQ(run.canvas.ops("DrawSmoothPolyline")[0].points.size(), 5u);
}

TEST(CurveChartDraw, ImplausibleTitleInRedThenDefaultColourAgain) {
    ChartRun run;
    run.content.header.plausible = 0;
    run.draw(CurveChartKind::VolumeTime);
    const auto titles = run.canvas.ops("TextOut");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].text, "L-T    <ERROR!>");
    EXPECT_EQ(titles[0].colour, 0x0000FFu);
    EXPECT_EQ(titles[0].font, (Font{"宋体", 200, 90, 0, 400}));
    EXPECT_EQ(titles[0].points[0], (Point{4500, 0}));
    // The red must not carry over from the title to the numbers and units.
    for (const CanvasCall& t : run.canvas.ops("DrawText"))
        EXPECT_EQ(t.colour, 0u);
    EXPECT_FALSE(run.canvas.ops("DrawSmoothPolyline").empty()); // the curve is still drawn
}

TEST(CurveChartDraw, UnclippedStyleDrawsOnlySegmentsStartingInThePlot) {
    RecordingCanvas canvas;
    const Rect plot{100, 100, 1100, 600};
    const std::vector<CurveSample> s{{50000, 0}, {300000, 100}, {50000, 0}};
    CurveChartContent content;
    content.hasCase = true;
    content.samples = s;
    ChartStyle style;
    style.smoothCurve = false;
    style.circlesOnly = true;
    SystemSettings settings;
    // A colour of its own lets the loop below pick the curve out of the LineTo calls that also
    // draw the grid.
    settings.curveColor = 0x123456;
    // 100 units per second and per litre make the 1000 × 500 plot 10 s by 5 l. The middle sample,
    // at 3 s and 1.56 l, lands at x = 100 + 300 and y = 600 − 156.
    DrawChartAtScales(canvas, CurveChartKind::VolumeTime, {0, 0, 1200, 700}, plot,
                      {100, 100, false, false, 10, 5}, content, settings, style);
    // Points: the origin and (150, 600) lie on B, outside; then (400, 444) and (150, 600).
    std::vector<CanvasCall> curve;
    for (const CanvasCall& c : canvas.ops("LineTo"))
        if (c.pen.colour == 0x123456)
            curve.push_back(c);
    // Of three segments the first two start on the bottom edge, which counts as outside. The last
    // starts inside and is drawn although it ends on that edge.
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].points[0], (Point{400, 444}));
}
