// The numbers of a trend picture: plot rectangle, zones, grid, day slots, labels, the points with
// their joins and hover texts, for one target (screen, printer and preview, PDF). Pure
// computation; TrendChart.h draws it on a PageCanvas. y grows downwards.
#pragma once

#include "canvas/PageCanvas.h"
#include "charts/CurveChartGeometry.h"
#include "charts/TrendModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Everything that differs between the three targets. The renderer has no other switch, so a
// page draws the trend by passing its record.
struct TrendTarget {
    bool screen = false; // screen background and title; no series name or origin month
    int pointSquare = 0; // side of the black square on each point
    bool squareOutline = false;
    int seriesLineWidth = 0;  // 0: the canvas' anti-aliased hairline; else a pen of this width
    int bestLineWidth = 0;    // the personal-best line
    int weekLineWidth = 0;    // week and month lines
    int januaryLineWidth = 0; // the second line at each January in month mode
    std::optional<Font> font; // none: the canvas' own font
    int volumeLabelLimit = 0; // y labels above these values are left empty
    int flowLabelLimit = 0;
    std::string volumeUnitText; // the unit text of the volume series
    int screenTitleHeight = 0;  // the title box's height on screen
};
const TrendTarget& ScreenTrendTarget();  // 5000 units per inch
const TrendTarget& PrinterTrendTarget(); // printer pixels (printer and preview)
const TrendTarget& PdfTrendTarget();     // PDF canvas units

inline constexpr int kTrendUnitsPerInch = 5000;

inline constexpr Colour kTrendWindowColour = 0xF2DED5; // RGB(213, 222, 242)
inline constexpr Colour kTrendTitleColour = 0xB87563;  // RGB(99, 117, 184)
inline constexpr Colour kTrendGreen = 0xBDE5C9;        // RGB(201, 229, 189)
inline constexpr Colour kTrendYellow = 0xB2F3FF;       // RGB(255, 243, 178)
inline constexpr Colour kTrendRed = 0xB2C5FF;          // RGB(255, 197, 178)
inline constexpr Colour kTrendBestColour = 0x0055AA;   // RGB(170, 85, 0): 3:1 on every zone
inline constexpr Colour kTrendGridColour = 0xC8C0C0;   // RGB(192, 192, 200)
inline constexpr Colour kTrendHatchColour = 0x999999;  // RGB(153, 153, 153)
// The hatching's lines are this far apart (screen units, about 8 pixels).
inline constexpr int kTrendHatchSpacing = 400;
inline constexpr Colour kTrendWeekendColour = 0x0000FF; // RGB(255, 0, 0)

// Texts the picture shows that come from outside: the title's caption (TREND CURVE/197), the
// month names of "%B" (the platform's; English unless the window layer gives its own) and the
// months' labels. The defaults are the built-in English texts.
struct TrendTexts {
    std::string personalBest = "Personal best Value:";
    std::array<std::string, 12> monthNames{"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    // The first month's abbreviation of a page ("2011   Mar.").
    std::array<std::string, 12> monthAbbreviations{"Jan.", "Feb.", "Mar.",  "Apr.", "May",  "Jun",
                                                   "Jul.", "Aug",  "Sept.", "Oct.", "Nov.", "Dec"};
    // After the month's number in the labels of 150 days and more ("3mo."): a plain text, not a
    // format, since it comes from a language file.
    std::string monthNumberSuffix = "mo.";
    // The label of a month's first day: {month} its name, {number} its number, {year} (TREND
    // CURVE/2100; Chinese writes "2011年4月").
    std::string monthLabel = "{month} {year}";
};

class LanguageTable;
// The caption, the month names and the month numbers' suffix from the language table (TREND
// CURVE/197, 1812.., 1940, the report's language); the window layer replaces the month names by
// the platform's (TrendChartView.h, TrendTextsFor).
TrendTexts TrendTextsOf(const LanguageTable& language);

// The target rectangle and its plot.
struct TrendFrame {
    Rect target;
    Rect plot;
};
// plot left = L + W/12, right = R, top = T + (B − T)/9, bottom = B − W/15.
Rect TrendPlotOf(const Rect& target);
TrendFrame TrendFrameOf(const Rect& target);
// On screen the proportions are taken in window pixels and then converted into units.
TrendFrame TrendFrameOnScreen(int widthPx, int heightPx, double unitsPerPixelX,
                              double unitsPerPixelY);

// plot height / divisions in whole units (0 for no divisions).
int TrendDivisionHeight(const Rect& plot, int divisions);
// bottom − (value − yOffset × step) / step × divH, in floating point, truncated.
int TrendValueY(const Rect& plot, int divH, double value, int step, int yOffset);
// plot width / DaysShown in whole units (0 for no days).
int TrendSlotWidth(const Rect& plot, int daysShown);
// Slots are laid while a slot's left edge does not pass the plot right.
int TrendSlotCount(const Rect& plot, int daysShown);

struct TrendText {
    std::string text;
    Rect box;
    unsigned format = 0;
    Colour colour = 0x000000;
    bool operator==(const TrendText&) const = default;
};

struct TrendLine {
    Segment at;
    int width = 1;
    bool operator==(const TrendLine&) const = default;
};

// A point drawn inside the plot. Its text is made only when the pointer is on it (TrendHoverText):
// a repaint draws hundreds of points and the pointer rests on one.
struct TrendHoverEntry {
    Point at;                // units while computed; the chart window turns them into window pixels
    std::uint32_t point = 0; // index into the point list drawn
    CalendarDay day;         // the day slot it was drawn in
    int series = 0;
    bool operator==(const TrendHoverEntry&) const = default;
};

struct TrendLayout {
    TrendText title;
    std::optional<TrendText> seriesName; // pages only
    std::optional<TrendText> originMonth;
    bool zones = false; // without points there is no best to measure against
    Rect green, yellow, red;
    std::optional<TrendLine> bestLine;
    // On screen the zones differ by more than hue: the yellow one is hatched one way, the red one
    // both ways, the green one not at all.
    std::vector<Segment> hatching;
    std::vector<Segment> grid;
    std::vector<TrendText> dayNumbers;
    std::vector<TrendText> monthLabels;
    std::vector<TrendLine> calendarLines; // week lines, month lines and the January lines
    std::vector<Point> joins;             // the drawn points in order; consecutive ones are joined
    std::vector<Point> squares;     // joins[i]'s square; the first only when it lies in the plot
    bool firstSquareInPlot = false; // squares[0] is the first point's, drawn without clipping
    std::vector<TrendHoverEntry> hovers;
    std::vector<std::uint32_t> visible; // the drawn points as indices into the list, in order
    std::vector<TrendText> yLabels;
    TrendText unitText;
};

// Everything one drawing of `view` shows in `frame`, with the points of `list` that fall on the
// days shown. hasPoints: whether the trend has any point at all (the zones need a best).
TrendLayout ComputeTrendLayout(const TrendFrame& frame, const TrendView& view,
                               const TrendPointList& list, bool hasPoints,
                               const TrendTarget& target, const TrendTexts& texts);

// 45-degree lines `spacing` apart across `zone`, rising to the right (`crossed`: falling ones
// too), on a grid fixed to the origin so the pattern stays put while the zone grows or shrinks.
std::vector<Segment> ZoneHatching(const Rect& zone, int spacing, bool crossed);

// Which zone a value lies in against the personal best: 0 green (80 % of it and more), 1 yellow
// (50 % and more), 2 red; best <= 0: none (-1).
int TrendZoneOf(double value, double best);

// "%d ml\n%d.%m.%Y\nHH:MM" (or l/min) of a point drawn on a day.
std::string TrendHoverText(const TrendPoint& point, int series, const CalendarDay& day);
// The same of an entry of the list it was drawn from (empty when the list has changed since).
std::string TrendHoverText(const TrendHoverEntry& entry, const TrendPointList& list);
// The first hover entry within `tolerance` of `at` in both directions.
const TrendHoverEntry* FindHoverEntry(const std::vector<TrendHoverEntry>& entries, Point at,
                                      int tolerance = 2);
