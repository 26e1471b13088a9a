/*
 * Paints the trend chart from a computed layout, either on screen or into a band of another
 * canvas. Both entry points compute a TrendLayout and pass it to DrawTrendLayout, which paints
 * back to front, so the order of its steps decides what covers what. The screen path first applies
 * a waiting scroll, and afterwards records the view and its visible points in a TrendView of the
 * kind DrawTrend takes.
 */
#include "charts/TrendChart.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr Colour kBlack = 0x000000;

void Line(PageCanvas& c, const Segment& s) {
    c.MoveTo(s.a.x, s.a.y);
    c.LineTo(s.b.x, s.b.y);
}

void Text(PageCanvas& c, const TrendText& t) {
    if (t.text.empty())
        return;
    c.SetTextColor(t.colour);
    c.DrawText(t.text, t.box, t.format);
}

// Halving truncates, so an odd side puts the extra unit right and below: side 5 at x = 100 spans
// 98 to 103, side 4 spans 98 to 102.
Rect SquareAt(Point p, const TrendTarget& target) {
    const int side = target.pointSquare;
    const int x = p.x - side / 2, y = p.y - side / 2;
    return {x, y, x + side, y + side};
}

// The squares of points; filled ones in one call (a repaint may draw hundreds).
void Squares(PageCanvas& c, std::span<const Point> points, const TrendTarget& target) {
    // Outlined squares use the pen and brush the caller has selected; filled ones get their colour
    // passed in.
    if (target.squareOutline) {
        for (const Point& p : points) {
            const Rect r = SquareAt(p, target);
            c.Rectangle(r.left, r.top, r.right, r.bottom);
        }
        return;
    }
    std::vector<Rect> rects;
    rects.reserve(points.size());
    for (const Point& p : points)
        rects.push_back(SquareAt(p, target));
    c.FillRects(rects, kBlack);
}

} // namespace

// Uses up the request: pending is reset so that the next repaint does not scroll again. A negative
// stepDays counts as 0, and with 7 days Back moves the origin 7 days earlier, the other direction
// 7 later.
void ApplyPendingScroll(TrendView& view, TrendScreenState& screen) {
    if (screen.pending != TrendScroll::None) {
        const int days = std::max(0, screen.stepDays);
        view.origin = AddLocalDays(view.origin, screen.pending == TrendScroll::Back ? -days : days);
    }
    screen.pending = TrendScroll::None;
}

void DrawTrendLayout(PageCanvas& canvas, const TrendFrame& frame, const TrendLayout& layout,
                     int series, const TrendTarget& target, const SystemSettings& settings) {
    CanvasStateGuard guard(canvas);
    const Rect& t = frame.target;
    const Rect& plot = frame.plot;
    // The call and the member access bind tighter than .*, so the series entry supplies a pointer
    // to the settings member that holds its colour.
    const Colour seriesColour = settings.*TrendSeriesOf(series).colour;

    if (target.screen) {
        // The window colour shows only above the plot: the zones (or, without points, the
        // background) cover the rest, so it is not filled twice.
        const int from = layout.zones ? plot.bottom : plot.top;
        // With a plot from 40 to 300 and zones present, these two fills leave 40 to 300 untouched
        // for the zones; without zones the second fill starts at 40.
        canvas.FillRect({t.left, t.top, t.right, plot.top}, kTrendWindowColour);
        canvas.FillRect({t.left, from, t.right, t.bottom}, settings.trendBkColor);
    } else {
        canvas.FillRect(t, settings.trendBkColor);
    }

    if (target.font)
        canvas.SelectFont(*target.font);
    canvas.SetBkMode(BkMode::Transparent);
    Text(canvas, layout.title);
    if (layout.seriesName)
        Text(canvas, *layout.seriesName);

    if (layout.zones) {
        // One call, so that a window repainting the same zones draws them from a kept picture.
        const Rect zones[] = {layout.green, layout.yellow, layout.red};
        // Matched to zones by index, so both arrays must keep the same order.
        const Colour colours[] = {kTrendGreen, kTrendYellow, kTrendRed};
        // Hatching is flattened to consecutive pairs of end points: three segments become six
        // points.
        std::vector<Point> ends;
        ends.reserve(2 * layout.hatching.size());
        for (const Segment& s : layout.hatching)
            ends.insert(ends.end(), {s.a, s.b});
        canvas.FillRectsThenLines(zones, colours, ends, {PenStyle::Solid, 1, kTrendHatchColour});
    }
    if (layout.bestLine) {
        canvas.SelectPen({PenStyle::Solid, layout.bestLine->width, kTrendBestColour});
        Line(canvas, layout.bestLine->at);
    }
    // Selected again because the best line may have left its own pen in place.
    canvas.SelectPen({PenStyle::Solid, 1, kTrendGridColour});
    for (const Segment& s : layout.grid)
        Line(canvas, s);

    for (const TrendText& d : layout.dayNumbers)
        Text(canvas, d);
    for (const TrendLine& l : layout.calendarLines) {
        canvas.SelectPen({PenStyle::Solid, l.width, kTrendGridColour});
        Line(canvas, l.at);
    }
    for (const TrendText& m : layout.monthLabels)
        Text(canvas, m);
    if (layout.originMonth)
        Text(canvas, *layout.originMonth);

    // Outlined squares depend on this pen and brush, both before and inside the clip.
    canvas.SelectPen({PenStyle::Solid, 1, kBlack});
    canvas.SelectBrush(Brush::Solid(kBlack));
    std::size_t firstClipped = 0;
    // Drawn ahead of the clip, the first square stays whole even where it sticks out of the plot.
    // The clipped pass then starts at index 1, so it is not drawn twice.
    if (layout.firstSquareInPlot && !layout.squares.empty()) {
        Squares(canvas, std::span(layout.squares).first(1), target);
        firstClipped = 1;
    }
    {
        CanvasStateGuard clip(canvas);
        // The extra unit keeps marks lying exactly on plot.right and plot.bottom visible.
        canvas.IntersectClipRect({plot.left, plot.top, plot.right + 1, plot.bottom + 1});
        // A single point has nothing to join and shows only its square.
        if (layout.joins.size() >= 2) {
            // Width 0 selects the smooth polyline, which takes the colour directly. Other widths
            // need a pen, and the inner guard brings the black one back for the squares that
            // follow.
            if (target.seriesLineWidth == 0) {
                canvas.DrawSmoothPolyline(layout.joins, seriesColour);
            } else {
                CanvasStateGuard pen(canvas);
                canvas.SelectPen({PenStyle::Solid, target.seriesLineWidth, seriesColour});
                canvas.SetSmoothing(true);
                canvas.Polyline(layout.joins);
            }
        }
        // Comes after the joining line, so these squares lie on top of it.
        if (firstClipped < layout.squares.size())
            Squares(canvas, std::span(layout.squares).subspan(firstClipped), target);
    }

    for (const TrendText& y : layout.yLabels)
        Text(canvas, y);
    Text(canvas, layout.unitText);
}

// Lays out just the points stored in the view. hasPoints is passed on as well, so a period with no
// visible point can still be told from a series without points.
void DrawTrend(PageCanvas& canvas, const Rect& band, const TrendView& view,
               const TrendTarget& target, const SystemSettings& settings, const TrendTexts& texts) {
    const TrendFrame frame = TrendFrameOf(band);
    const TrendPointList visible = TrendPointListOf(view.visiblePoints);
    const TrendLayout layout = ComputeTrendLayout(
        frame, view, visible, view.hasPoints || !view.visiblePoints.empty(), target, texts);
    DrawTrendLayout(canvas, frame, layout, view.series, target, settings);
}

std::vector<TrendHoverEntry> DrawTrendOnScreen(PageCanvas& canvas, const TrendFrame& frame,
                                               TrendView& view, TrendScreenState& screen,
                                               const TrendPointList& points, TrendView& copy,
                                               const SystemSettings& settings,
                                               const TrendTexts& texts) {
    // Has to precede the layout, which is computed from view.origin.
    ApplyPendingScroll(view, screen);
    const TrendTarget& target = ScreenTrendTarget();
    TrendLayout layout =
        ComputeTrendLayout(frame, view, points, !points.points.empty(), target, texts);
    DrawTrendLayout(canvas, frame, layout, view.series, target, settings);
    copy.origin = view.origin;
    copy.yOffset = view.yOffset;
    copy.divisions = view.divisions;
    copy.daysShown = view.daysShown;
    copy.series = view.series;
    copy.dayMode = view.dayMode;
    copy.monthMode = view.monthMode;
    copy.personalBest = view.personalBest;
    // Tests the whole list, not the visible part, so it stays true when the view is scrolled to an
    // empty period.
    copy.hasPoints = !points.points.empty();
    // Element-wise, so that the copy's date texts reuse their storage from the last paint.
    copy.visiblePoints.resize(layout.visible.size());
    // layout.visible holds indices into the full list: {4, 5, 6} puts those points in slots 0 to 2
    // of the copy.
    for (std::size_t i = 0; i < layout.visible.size(); ++i)
        copy.visiblePoints[i] = points.points[layout.visible[i]];
    copy.written = true;
    // A member of a local is not moved implicitly, so without std::move the hover list would be
    // copied. This is also why layout is not const.
    return std::move(layout.hovers);
}
