/*
 * Works out where each part of a trend picture goes, in whole units of the target, without drawing
 * it. A frame (target rectangle and plot) comes from TrendFrameOf or, for a window, from
 * TrendFrameOnScreen; ComputeTrendLayout then fills a TrendLayout from it, the view, the points,
 * the target's record and the texts. The small height, width and value functions hold the shared
 * arithmetic. Hover entries keep an index into the point list, so their text must be asked for
 * with that same list.
 */
#include "charts/TrendGeometry.h"

#include "base/LanguageTable.h"
#include "base/TextFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2.
int TruncateUnits(double v) {
    // Far beyond any plot: held there so that the conversion stays defined.
    return static_cast<int>(std::trunc(std::clamp(v, -1.0e9, 1.0e9)));
}

// The arguments go straight to snprintf, so a std::string must be passed as c_str(). Results
// longer than 159 characters are cut.
std::string Format(const char* format, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// All four edges count as inside, so a point exactly on the bottom line still gets a hover entry.
bool InsidePlot(const Rect& plot, Point p) {
    return p.x >= plot.left && p.x <= plot.right && p.y >= plot.top && p.y <= plot.bottom;
}

std::string UnitText(int series, const TrendTarget& target) {
    return IsVolumeSeries(series) ? target.volumeUnitText : std::string("l/min");
}

} // namespace

// The values are positional, in the member order of TrendTarget: a member inserted in the middle
// of the struct shifts those after it in all three records. The record is built on the first call
// and lives until the program ends, so the reference may be kept.
const TrendTarget& ScreenTrendTarget() {
    static const TrendTarget t{true,  200, false,  0,
                               100,   150, 200,    Font{"宋体", 700, 400, 0, kFontWeightNormal},
                               18000, 900, "  ml", 700};
    return t;
}

const TrendTarget& PrinterTrendTarget() {
    static const TrendTarget t{false, 100, false,   0,
                               10,    30,  40,      Font{"宋体", 200, 0, 0, kFontWeightNormal},
                               15000, 900, "   ml", 0};
    return t;
}

// The one record with outlined squares, a series line of real width and no font of its own.
const TrendTarget& PdfTrendTarget() {
    static const TrendTarget t{false, 20, true, 1, 1, 15, 20, std::nullopt, 15000, 900, "   ml", 0};
    return t;
}

namespace {
constexpr int kTextPersonalBest = 197;            // "Personal best Value:"
constexpr int kTextFirstMonthName = 1812;         // "January" … "December"
constexpr int kTextFirstMonthAbbreviation = 1824; // "Jan." … "Dec"
constexpr int kTextMonthNumberSuffix = 1940;      // "mo."
constexpr int kTextMonthLabel = 2100;             // "{month} {year}"
} // namespace

TrendTexts TrendTextsOf(const LanguageTable& language) {
    TrendTexts t;
    t.personalBest = language.text("TREND CURVE", kTextPersonalBest);
    t.monthNumberSuffix = language.text("TREND CURVE", kTextMonthNumberSuffix);
    t.monthLabel = language.text("TREND CURVE", kTextMonthLabel);
    // Month ids run on from the first one, so March (m = 2) reads texts 1814 and 1826.
    for (std::size_t m = 0; m < 12; ++m) {
        t.monthNames[m] = language.text("TREND CURVE", kTextFirstMonthName + static_cast<int>(m));
        t.monthAbbreviations[m] =
            language.text("TREND CURVE", kTextFirstMonthAbbreviation + static_cast<int>(m));
    }
    return t;
}

// The bottom margin is taken from the width, not the height. A target of 1200 x 900 at the origin
// gives left 100, top 100, right 1200 and bottom 820. The left margin holds the y labels, the
// bottom one the day numbers and month labels.
Rect TrendPlotOf(const Rect& t) {
    const int w = t.width();
    return {t.left + w / 12, t.top + (t.bottom - t.top) / 9, t.right, t.bottom - w / 15};
}

TrendFrame TrendFrameOf(const Rect& target) {
    return {target, TrendPlotOf(target)};
}

// Rounding happens in pixels first, so the result differs from TrendPlotOf on the converted
// rectangle. For 1000 pixels at 52.0833 units each, the margin is 83 pixels and thus 4322 units,
// while a twelfth of 52083 units would be 4340.
TrendFrame TrendFrameOnScreen(int widthPx, int heightPx, double upx, double upy) {
    const Rect px{0, 0, widthPx, heightPx};
    const Rect plotPx = TrendPlotOf(px);
    const auto x = [&](int v) { return TruncateUnits(v * upx); };
    const auto y = [&](int v) { return TruncateUnits(v * upy); };
    return {{0, 0, x(widthPx), y(heightPx)},
            {x(plotPx.left), y(plotPx.top), x(plotPx.right), y(plotPx.bottom)}};
}

// The remainder stays unused at the top: a plot 738 high with 10 divisions gives 73, so the
// divisions cover 730.
int TrendDivisionHeight(const Rect& plot, int divisions) {
    return divisions > 0 ? plot.height() / divisions : 0;
}

// With bottom 820, divH 72, step 1000 and offset 1, the value 2500 lies 1.5 divisions up, at 712.
// The result is not held inside the plot; callers clamp or test it themselves.
int TrendValueY(const Rect& plot, int divH, double value, int step, int yOffset) {
    if (step == 0)
        return plot.bottom;
    const double base = static_cast<double>(yOffset) * step;
    return TruncateUnits(plot.bottom - (value - base) / step * divH);
}

// Gives 0 as well when there are more days than units, and TrendSlotCount then lays no slots.
int TrendSlotWidth(const Rect& plot, int daysShown) {
    return daysShown > 0 ? plot.width() / daysShown : 0;
}

// The extra one is the slot starting at or just before the right edge. Truncated widths can add
// more: a plot 1100 wide with 60 days has slots of 18, so 1100 / 18 + 1 = 62 slots, two more than
// the days shown.
int TrendSlotCount(const Rect& plot, int daysShown) {
    const int w = TrendSlotWidth(plot, daysShown);
    return w > 0 ? plot.width() / w + 1 : 0;
}

std::vector<Segment> ZoneHatching(const Rect& zone, int spacing, bool crossed) {
    std::vector<Segment> out;
    if (spacing <= 0 || zone.right <= zone.left || zone.bottom <= zone.top)
        return out;
    // Smallest multiple of the spacing that is not below v, also for negative v, where plain
    // division would round the wrong way. With spacing 400, 450 gives 800, 800 stays 800 and -450
    // gives -400.
    const auto firstMultiple = [spacing](long long v) {
        const long long q = v / spacing - (v % spacing < 0 ? 1 : 0);
        return (q + (q * spacing < v ? 1 : 0)) * spacing;
    };
    // Widened so that the sums and differences of coordinates below cannot overflow an int.
    const long long l = zone.left, r = zone.right, t = zone.top, b = zone.bottom;
    // Rising lines (y grows downwards): x + y = k.
    for (long long k = firstMultiple(l + t); k <= r + b; k += spacing) {
        // Clips the line to the zone by solving y = k - x for the top and bottom edges. In a zone
        // from (0, 0) to (1000, 400), k = 800 runs from (400, 400) to (800, 0). A line that only
        // touches a corner has x1 = x2 and is dropped.
        const long long x1 = std::max(l, k - b), x2 = std::min(r, k - t);
        if (x1 < x2)
            out.push_back({{int(x1), int(k - x1)}, {int(x2), int(k - x2)}});
    }
    if (crossed)
        // Falling lines: x - y = k.
        for (long long k = firstMultiple(l - b); k <= r - t; k += spacing) {
            const long long x1 = std::max(l, k + t), x2 = std::min(r, k + b);
            if (x1 < x2)
                out.push_back({{int(x1), int(x1 - k)}, {int(x2), int(x2 - k)}});
        }
    return out;
}

// The comparison is negated so that a best that is not a number also gives -1. With a best of 500,
// 400 is green, 399 and 250 are yellow and 249 is red.
int TrendZoneOf(double value, double best) {
    if (!(best > 0))
        return -1;
    if (value >= 0.8 * best)
        return 0;
    return value >= 0.5 * best ? 1 : 2;
}

// The value and the time come from the point, the date from the slot's day. A volume of 3210.7 on
// 5 April 2011 with the text "2011-04-05 09:30" gives "3210 ml", "05.04.2011" and "09:30" on three
// lines.
std::string TrendHoverText(const TrendPoint& point, int series, const CalendarDay& day) {
    const int value =
        TruncateToInt(point.values[static_cast<std::size_t>(std::clamp(series, 0, 5))]);
    // Room for the longest case: 11 characters of value, 7 of unit, 6 of day and month, 11 of
    // year, then the line break and the time, 41 in all. Longer units or added parts must be
    // counted against this and the limits given to to_chars.
    char buf[64];
    char* p = std::to_chars(buf, buf + 16, value).ptr;
    const std::string_view unit = IsVolumeSeries(series) ? " ml\n" : " l/min\n";
    p = std::copy(unit.begin(), unit.end(), p);
    const auto two = [&p](int v) {
        *p++ = static_cast<char>('0' + (v / 10) % 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    two(day.day);
    *p++ = '.';
    two(day.month);
    *p++ = '.';
    // Four-digit years are written as two pairs, 2011 as 20 and 11; other years go out unpadded.
    if (day.year >= 1000 && day.year <= 9999) {
        two(day.year / 100);
        two(day.year % 100);
    } else {
        p = std::to_chars(p, buf + 40, day.year).ptr;
    }
    *p++ = '\n';
    const std::string_view dt = point.dateTime;
    // Copies up to two characters and nothing from a text that ends earlier. The test is needed
    // because substr throws when the position lies beyond the end.
    const auto chars = [&](std::size_t pos) {
        if (pos < dt.size())
            for (const char ch : dt.substr(pos, 2))
                *p++ = ch;
    };
    chars(11);
    *p++ = ':';
    chars(14);
    return std::string(buf, p);
}

// An index past the end gives an empty text instead of a read beyond the points.
std::string TrendHoverText(const TrendHoverEntry& entry, const TrendPointList& list) {
    if (entry.point >= list.points.size())
        return {};
    return TrendHoverText(list.points[entry.point], entry.series, entry.day);
}

// Where points overlap, the earliest day wins, as entries are stored in day order. The pointer
// refers into the vector and is good only until that changes.
const TrendHoverEntry* FindHoverEntry(const std::vector<TrendHoverEntry>& entries, Point at,
                                      int tolerance) {
    for (const TrendHoverEntry& e : entries)
        if (std::abs(e.at.x - at.x) <= tolerance && std::abs(e.at.y - at.y) <= tolerance)
            return &e;
    return nullptr;
}

// The order of the slot loop matters: joins, squares, hovers and visible are all filled in day
// order by one forward walk over list.byDay, which must therefore be sorted by day key.
TrendLayout ComputeTrendLayout(const TrendFrame& frame, const TrendView& view,
                               const TrendPointList& list, bool hasPoints,
                               const TrendTarget& target, const TrendTexts& texts) {
    TrendLayout out;
    const Rect& t = frame.target;
    const Rect& plot = frame.plot;
    const int w = t.width();
    // Held in range before it indexes personalBest and the points' values; a series of 9 is
    // treated as 5.
    const int series = std::clamp(view.series, 0, kTrendSeriesCount - 1);
    const TrendSeries& s = TrendSeriesOf(series);
    const int best = view.personalBest[static_cast<std::size_t>(series)];
    const int divH = TrendDivisionHeight(plot, view.divisions);
    const auto yOf = [&](double v) { return TrendValueY(plot, divH, v, s.step, view.yOffset); };
    const bool volume = IsVolumeSeries(series);

    // Title (and on pages the series name and the origin month).
    if (target.screen) {
        out.title = {
            Format("%s %d %s", texts.personalBest.c_str(), best, UnitText(series, target).c_str()),
            {t.left, t.top, t.left + w / 2, t.top + target.screenTitleHeight},
            kDtLeft | kDtSingleLine,
            kTrendTitleColour};
    } else {
        // Title and series name share the strip above the plot, one aligned left and the other
        // centred.
        const Rect head{t.left, t.top, t.right, plot.top};
        out.title = {Format(volume ? "%s %d ml" : "%s %d l/min", texts.personalBest.c_str(), best),
                     head, kDtLeft | kDtVCenter | kDtSingleLine, kTrendTitleColour};
        out.seriesName = TrendText{s.label, head, kDtCenter | kDtVCenter | kDtSingleLine, 0};
        const CalendarDay origin = LocalDayOf(view.origin);
        const std::string& month =
            texts.monthAbbreviations[static_cast<std::size_t>(std::clamp(origin.month, 1, 12) - 1)];
        // Above the month labels' row with a gap, so that "2011   Mar." and a "March 2011" of
        // the first slots never touch.
        const int labelTop = plot.bottom + w / 24;
        // The higher of two limits wins. For a target 4800 wide the month labels start 120 above
        // the target's bottom and the gap is 24, so the text ends 144 above it, not 100.
        const int originBottom = std::min(t.bottom - 100, labelTop - std::max(1, w / 200));
        out.originMonth = TrendText{Format("%d   ", origin.year) + month,
                                    {t.left, plot.bottom, t.right, originBottom},
                                    kDtLeft | kDtBottom | kDtSingleLine,
                                    kTrendTitleColour};
    }

    // Zones against the personal best, each mark held inside the plot.
    out.zones = hasPoints;
    if (hasPoints) {
        // Scrolling or zooming can move a mark out of the plot; clamping then leaves a zone with
        // no height instead of one drawn outside.
        const auto mark = [&](long long value) {
            return std::clamp(yOf(static_cast<double>(value)), plot.top, plot.bottom);
        };
        // Widened to long long so that four times the best cannot overflow. A best of 4200 puts
        // the marks at 3360 and 2100.
        const int y80 = mark(4LL * best / 5);
        // Keeps the zones in order when the best is negative: for -10 the marks are -8 and -5, and
        // the second would lie above the first.
        const int y50 = std::max(mark(best / 2), y80);
        out.green = {t.left, plot.top, t.right, y80};
        out.yellow = {t.left, y80, t.right, y50};
        out.red = {t.left, y50, t.right, plot.bottom};
        if (target.screen) {
            out.hatching = ZoneHatching(out.yellow, kTrendHatchSpacing, false);
            const std::vector<Segment> red = ZoneHatching(out.red, kTrendHatchSpacing, true);
            out.hatching.insert(out.hatching.end(), red.begin(), red.end());
        }
        // Not clamped, unlike the marks, so a best scrolled out of view draws no line. One lying
        // exactly on the bottom edge draws none either.
        const int yBest = yOf(best);
        if (yBest < plot.bottom && yBest >= plot.top)
            out.bestLine =
                TrendLine{{{plot.left, yBest}, {plot.right, yBest}}, target.bestLineWidth};
    }

    const int slotW = TrendSlotWidth(plot, view.daysShown);
    if (view.dayMode) {
        for (int i = 1; i < view.divisions; ++i) {
            const int y = TruncateUnits(plot.bottom - i * (divH + 0.5));
            out.grid.push_back({{plot.left, y}, {plot.right, y}});
        }
        for (int i = 1; i < view.daysShown; ++i) {
            const int x = TruncateUnits(plot.left + i * (slotW + 0.5));
            out.grid.push_back({{x, plot.top}, {x, plot.bottom}});
        }
    }

    // Day slots: day numbers, week and month lines, month labels, and the points of each day.
    const int slots = TrendSlotCount(plot, view.daysShown);
    const CalendarDay originDay = LocalDayOf(view.origin);
    bool first = true;
    auto cursor = list.byDay.begin();
    // Only a reservation, capped so that a long history does not claim memory for points outside
    // the days shown. The vectors still grow past it if needed.
    const std::size_t expected = std::min<std::size_t>(list.points.size(), 4096);
    out.joins.reserve(expected);
    out.squares.reserve(expected);
    out.hovers.reserve(expected);
    out.visible.reserve(expected);
    if (slots > 0) {
        const std::int64_t firstKey = TrendDayKey(originDay.year, originDay.month, originDay.day);
        // Jumps to the first point on or after the first slot's day; older points are never
        // visited.
        cursor = std::lower_bound(
            list.byDay.begin(), list.byDay.end(), firstKey,
            [&](std::uint32_t i, std::int64_t k) { return list.points[i].dayKey < k; });
    }
    for (int k = 0; k < slots; ++k) {
        const int left = plot.left + k * slotW;
        // Counted on the calendar, not in seconds, so a change to or from daylight saving neither
        // skips nor repeats a day.
        const CalendarDay day = CalendarDayAfter(originDay, k);
        const bool weekend = day.weekday == 0 || day.weekday == 6;
        if (view.dayMode) {
            // The extra last slot reaches past the target: its number stays inside it.
            const int right = std::min(left + slotW, t.right);
            // The last slot can start exactly at the target's right edge, which leaves its box no
            // width.
            if (right > left)
                out.dayNumbers.push_back({Format("%d", day.day),
                                          {left, plot.bottom, right, t.bottom},
                                          kDtCenter | kDtSingleLine,
                                          weekend ? kTrendWeekendColour : 0x000000});
            // The line stands at the right edge of Sunday, between two weeks.
            if (day.weekday == 0)
                out.calendarLines.push_back(
                    {{{left + slotW, plot.top}, {left + slotW, plot.bottom}},
                     target.weekLineWidth});
        }
        if (day.day == 1) {
            const std::string year = std::to_string(day.year), number = std::to_string(day.month);
            std::string label = FillTextFields(
                texts.monthLabel,
                {{"month", texts.monthNames[day.month - 1]}, {"number", number}, {"year", year}});
            if (!view.dayMode)
                out.calendarLines.push_back(
                    {{{left, plot.top}, {left, plot.bottom}}, target.weekLineWidth});
            // Month mode replaces the full label: March becomes "3mo." with the default suffix,
            // and January 2011 becomes "2011" with its own line.
            if (view.monthMode) {
                label = std::to_string(day.month) + texts.monthNumberSuffix;
                if (day.month == 1) {
                    label = Format("%d", day.year);
                    out.calendarLines.push_back(
                        {{{left, plot.top}, {left, plot.bottom}}, target.januaryLineWidth});
                }
            }
            out.monthLabels.push_back({std::move(label),
                                       {left, plot.bottom + w / 24, left + w / 2, t.bottom},
                                       kDtLeft | kDtSingleLine,
                                       0x000000});
        }
        // Slots are consecutive days, so the day index is walked once from the first slot's day.
        const std::int64_t key = TrendDayKey(day.year, day.month, day.day);
        // Skips points whose date is no calendar day: the key of 2011-02-31 lies between those of
        // 28 February and 1 March, so no slot matches it and it would otherwise block the walk.
        while (cursor != list.byDay.end() && list.points[*cursor].dayKey < key)
            ++cursor;
        for (; cursor != list.byDay.end() && list.points[*cursor].dayKey == key; ++cursor) {
            const std::uint32_t i = *cursor;
            const TrendPoint& p = list.points[i];
            out.visible.push_back(i);
            // Places the point by its hour alone. In a slot starting at 100 and 36 wide, a test at
            // 18:45 lies at 100 + 18 / 24 * 36 = 127.
            const Point at{TruncateUnits(left + p.date.hour / 24.0 * slotW),
                           yOf(p.values[static_cast<std::size_t>(series)])};
            const bool inside = InsidePlot(plot, at);
            if (inside)
                out.hovers.push_back({at, i, day, series});
            // Later points keep their square even outside the plot, but the first one is left out
            // there. squares is then one shorter than joins, and squares[i] belongs to joins[i +
            // 1]; firstSquareInPlot tells the two cases apart.
            if (first) {
                out.firstSquareInPlot = inside;
                if (inside)
                    out.squares.push_back(at);
                first = false;
            } else {
                out.squares.push_back(at);
            }
            out.joins.push_back(at);
        }
    }

    // Y labels between the division lines d − 1 and d + 1, and the unit text.
    const int limit = volume ? target.volumeLabelLimit : target.flowLabelLimit;
    // The bottom and top edges get no label. Each box is two divisions high and centred on its
    // line; with offset 2 and step 50, the first line reads 150.
    for (int d = 1; d < view.divisions; ++d) {
        const long long value = static_cast<long long>(d + view.yOffset) * s.step;
        if (value > limit)
            continue; // drawn empty
        out.yLabels.push_back(
            {Format("%lld", value),
             {t.left, plot.bottom - (d + 1) * divH, plot.left, plot.bottom - (d - 1) * divH},
             kDtCenter | kDtVCenter | kDtSingleLine,
             0x000000});
    }
    // Takes the top twentieth of the plot's height, in the margin left of it.
    out.unitText = {UnitText(series, target),
                    {t.left, plot.top, plot.left, plot.top + plot.height() / 20},
                    kDtCenter | kDtVCenter | kDtSingleLine,
                    0x000000};
    return out;
}
