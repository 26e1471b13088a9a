/*
 * Paints one volume-time or flow-volume chart from geometry computed elsewhere. DrawCurveChart
 * turns the window's pixels into chart units, lets PrepareChartScales update the chart state, and
 * passes the result to DrawChartAtScales, which a caller with its own rectangles and scales can
 * also use directly. That function paints from back to front: fills, axes, predicted overlay,
 * grid, marks, texts and last the case's curve. Later steps cover earlier ones, so their order
 * decides what stays visible.
 */
#include "charts/CurveChart.h"

#include <vector>

namespace {

void DrawSegment(PageCanvas& c, const Segment& s) {
    c.MoveTo(s.a.x, s.a.y);
    c.LineTo(s.b.x, s.b.y);
}

void DrawText(PageCanvas& c, const ChartText& t) {
    c.DrawText(t.text, t.box, t.format);
}

// Draws either the filled area or the circles: ComputePredictedOverlay fills one of the two lists,
// and a non-empty area wins. The area's pen has the brush's colour, so no outline shows.
void DrawOverlay(PageCanvas& c, const PredictedOverlay& overlay, const ChartStyle& style) {
    if (!overlay.area.empty()) {
        c.SelectPen({PenStyle::Solid, 1, style.areaColour});
        c.SelectBrush(Brush::Solid(style.areaColour));
        c.Polygon(overlay.area);
        return;
    }
    c.SetSmoothing(true);
    c.SelectPen({PenStyle::Solid, style.circlePenWidth, style.circleColour});
    c.SelectStockHollowBrush();
    const int r = style.circleRadius;
    for (const Point& p : overlay.circles)
        c.Ellipse({p.x - r, p.y - r, p.x + r, p.y + r});
}

void DrawCurve(PageCanvas& c, const std::vector<Point>& pts, const Rect& plot, Colour colour,
               const ChartStyle& style) {
    // One point makes no line; CurvePoints can return none for flow-volume, or only the origin for
    // volume-time.
    if (pts.size() < 2)
        return;
    if (style.smoothCurve) {
        c.DrawSmoothPolyline(pts, colour);
        return;
    }
    // Without clipping a segment is drawn only when it starts inside the plot.
    c.SelectPen({PenStyle::Solid, 1, colour});
    for (std::size_t i = 1; i < pts.size(); ++i) {
        // The test looks at the start point alone: a segment leaving the plot is drawn to its end
        // outside, while one coming back in is left out.
        if (!plot.contains(pts[i - 1]))
            continue;
        c.MoveTo(pts[i - 1].x, pts[i - 1].y);
        c.LineTo(pts[i].x, pts[i].y);
    }
}

} // namespace

void DrawChartAtScales(PageCanvas& canvas, CurveChartKind kind, const Rect& chart, const Rect& plot,
                       const ChartScales& scales, const CurveChartContent& content,
                       const SystemSettings& settings, const ChartStyle& style) {
    CanvasStateGuard guard(canvas);
    const ChartLayout layout =
        ComputeChartLayout(kind, chart, plot, scales, content.header.plausible != 0, style);

    if (style.fillChart)
        canvas.FillRect(chart, style.chartColour);
    // The plot is filled after the chart, whose fill would otherwise cover the plot's own
    // background.
    canvas.FillRect(plot, settings.bkColor);
    const Pen axisPen{PenStyle::Solid, 1, style.axisColour};
    canvas.SelectPen(axisPen);
    DrawSegment(canvas, layout.yAxis);
    DrawSegment(canvas, layout.xAxis);
    canvas.SetBkMode(BkMode::Transparent);
    for (const Segment& s : layout.fineMarks)
        DrawSegment(canvas, s);

    // The overlay lies under the grid, marks, texts and curve. The area is cut to the plot; the
    // circles are already chosen by their centre and stay whole, also on the axes.
    if (content.hasCase) {
        // This guard's block holds the clip for the overlay alone; the marks and numbers drawn
        // next lie outside the plot and would be cut by it.
        CanvasStateGuard clip(canvas);
        const PredictedOverlay overlay = ComputePredictedOverlay(
            kind, plot, scales.ux, scales.uy, content.predicted, settings.predicted, style);
        if (!overlay.area.empty())
            canvas.IntersectClipRect(plot);
        DrawOverlay(canvas, overlay, style);
    }

    canvas.SelectPen({PenStyle::Dot, 1, style.gridColour});
    for (const Segment& s : layout.grid)
        DrawSegment(canvas, s);
    // The grid left a dotted pen selected, so the axis pen is chosen again for the solid marks.
    canvas.SelectPen(axisPen);
    for (const Segment& s : layout.majorMarks)
        DrawSegment(canvas, s);

    canvas.SelectFont(style.labelFont);
    if (layout.titleWarning) {
        // The warning colour applies to the title only; the previous one is put back before the
        // numbers are drawn.
        const Colour previous = canvas.SetTextColor(style.warningColour);
        canvas.TextOut(layout.titleAt.x, layout.titleAt.y, layout.title);
        canvas.SetTextColor(previous);
    } else {
        canvas.TextOut(layout.titleAt.x, layout.titleAt.y, layout.title);
    }
    for (const ChartText& t : layout.xNumbers)
        DrawText(canvas, t);
    DrawText(canvas, layout.xUnit);
    for (const ChartText& t : layout.yNumbers)
        DrawText(canvas, t);
    DrawText(canvas, layout.yUnit);

    if (content.hasCase)
        DrawCaseCurve(canvas, kind, plot, scales, content,
                      style.blackCurve ? 0x000000 : settings.curveColor, style);
}

void DrawCaseCurve(PageCanvas& canvas, CurveChartKind kind, const Rect& plot,
                   const ChartScales& scales, const CurveChartContent& content, Colour colour,
                   const ChartStyle& style) {
    // Without this, volume-time would still build its starting point at the origin for a case with
    // no samples.
    if (content.samples.empty())
        return;
    CanvasStateGuard clip(canvas);
    // Only the smooth curve needs the clip; for the plain one DrawCurve picks the segments by
    // their start point.
    if (style.smoothCurve)
        canvas.IntersectClipRect(plot);
    DrawCurve(
        canvas,
        CurvePoints(kind, plot, scales.ux, scales.uy, content.samples, content.header.stepVolume),
        plot, colour, style);
}

void DrawCurveChart(PageCanvas& canvas, CurveChartState& state, CurveChartKind kind,
                    int clientWidthPx, int clientHeightPx, const ChartDeviceScale& device,
                    const CurveChartContent& content, const SystemSettings& settings) {
    // The plot is laid out in whole pixels and then converted, so it matches the pixel rectangle
    // used for mouse hits if the caller takes that from PlotRectPixels too.
    const Rect plot = ToChartUnits(PlotRectPixels(clientWidthPx, clientHeightPx), device);
    const Rect chart{0, 0, device.toUnitsX(clientWidthPx), device.toUnitsY(clientHeightPx)};
    // This call changes the state: it takes in a pending axis drag and stores the new maxima, so
    // it belongs once in each drawing.
    const ChartScales scales = PrepareChartScales(state, kind, plot, device);
    DrawChartAtScales(canvas, kind, chart, plot, scales, content, settings, ChartStyle{});
}
