// The trend picture as numbers (layout) and as canvas operations through the recording canvas,
// for the three targets.
#include "charts/TrendChart.h"

#include "RecordingCanvas.h"
#include "TrendFixture.h"
#include "base/LanguageTable.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A page band of 12000 × 9000 units: plot 1000 … 12000 × 1000 … 8200, division 900 high, a
// day 1100 wide at 10 days.
const Rect kBand{0, 0, 12000, 9000};
const Rect kPlot{1000, 1000, 12000, 8200};

// zone is declared first, so it is constructed before the constructor body turns origin into a
// time and destroyed after the other members. Keep it ahead of anything that depends on local
// time.
struct Trend {
    ScopedTimeZone zone{"Europe/Berlin"};
    CaseList cases;
    TrendPointList list;
    TrendView view;
    TrendTexts texts;

    // Replaces the origin that InitialTrendView derived from the newest case, so the x values
    // expected below can be worked out from a fixed first day. view.visiblePoints was filled for
    // the earlier origin and is not refreshed here, so a test that draws from the stored view has
    // to call SelectVisiblePoints first.
    explicit Trend(CaseList c, const char* origin = "2011-03-01 00:00") : cases(std::move(c)) {
        list = BuildTrendPoints(cases);
        view = InitialTrendView(list);
        view.origin = TrendTimeOf(origin);
    }
    // Computes afresh from the current view, list and texts, so a change to those members shows in
    // the next call and not in a layout already taken.
    TrendLayout layout(const TrendTarget& target = PrinterTrendTarget()) const {
        return ComputeTrendLayout(TrendFrameOf(kBand), view, list, !list.points.empty(), target,
                                  texts);
    }
    // The two mode flags are stored beside the day count and have to change with it: 29 days is
    // day mode, 30 is neither mode and 150 is month mode.
    void setDays(int days) {
        view.daysShown = days;
        view.dayMode = days < 30;
        view.monthMode = days >= 150;
    }
};

// Keeps the layout's order, so comparing the result also checks the sequence of the labels.
std::vector<std::string> TextsOf(const std::vector<TrendText>& t) {
    std::vector<std::string> out;
    for (const TrendText& x : t)
        out.push_back(x.text);
    return out;
}

// calendarLines mixes several kinds of line, and the width is what tells them apart here. The
// widths belong to a target: a week line is 150 on screen but 30 on the printer.
int LinesOfWidth(const TrendLayout& l, int width) {
    return static_cast<int>(std::count_if(l.calendarLines.begin(), l.calendarLines.end(),
                                          [&](const TrendLine& x) { return x.width == width; }));
}

} // namespace

TEST(TrendGeometry, PlotAndScreenFrame) {
    EXPECT_EQ(TrendPlotOf(kBand), kPlot);
    EXPECT_EQ(TrendDivisionHeight(kPlot, 8), 900);
    // Zero divisions give height 0 instead of a division by zero; the slot count below does the
    // same for zero days.
    EXPECT_EQ(TrendDivisionHeight(kPlot, 0), 0);
    // y grows downwards from the plot's bottom: 8200 − 3200 × 900 / 1000 = 5320. An offset of 2
    // takes two steps of 1000 off the value first: 8200 − 1200 × 900 / 1000 = 7120.
    EXPECT_EQ(TrendValueY(kPlot, 900, 3200, 1000, 0), 5320);
    EXPECT_EQ(TrendValueY(kPlot, 900, 3200, 1000, 2), 7120);
    // Ten days of 1100 fill the plot's 11000 units, and one more slot begins exactly at its right
    // edge.
    EXPECT_EQ(TrendSlotCount(kPlot, 10), 11);
    EXPECT_EQ(TrendSlotCount(kPlot, 0), 0);
    // On screen the proportions are whole pixels, then units (5000 per inch at 100 dpi: 50).
    const TrendFrame f = TrendFrameOnScreen(600, 450, 50.0, 50.0);
    // 600 × 50 = 30000 and 450 × 50 = 22500. The left margin is a twelfth of the width, 50 pixels
    // or 2500 units; the plot's bottom is 8200 / 9000 of the height, 410 pixels or 20500 units.
    EXPECT_EQ(f.target, (Rect{0, 0, 30000, 22500}));
    EXPECT_EQ(f.plot, (Rect{2500, 2500, 30000, 20500}));
}

TEST(TrendGeometry, TwoCasesOfOneDayShareTheirXWhateverTheMinutes) {
    // The x position uses the hour and drops the minutes. If minutes counted, 09:10 would lie 420
    // units into the day and 09:50 would lie 450, instead of 412 for both.
    const Trend t(TrendCases({{"2011-03-05 09:10", 3.0}, {"2011-03-05 09:50", 3.5}}));
    const TrendLayout l = t.layout();
    ASSERT_EQ(l.joins.size(), 2u);
    EXPECT_EQ(l.joins[0].x, 1000 + 4 * 1100 + 412); // 9 / 24 of a day
    EXPECT_EQ(l.joins[1].x, l.joins[0].x);
    EXPECT_EQ(l.joins[0].y, TrendValueY(kPlot, 900, 3000, 1000, 0));
    EXPECT_EQ(l.joins[1].y, TrendValueY(kPlot, 900, 3500, 1000, 0));
}

TEST(TrendGeometry, ACaseOutsideTheDaysShownIsNeitherDrawnNorJoined) {
    // The list holds a case of April between two shown ones (a list in no particular order).
    CaseList cases = TrendCases({{"2011-03-02 12:00", 3.0}, {"2011-03-06 12:00", 3.4}});
    // TrendCases returns the newest case first, so begin() + 1 lies between the 6th and the 2nd of
    // March.
    cases.insert(cases.begin() + 1, MakeTrendCase({"2011-04-20 12:00", 1.0}, 9));
    cases.push_back(MakeTrendCase({"2011-02-20 12:00", 2.0}, 8)); // before the origin
    const Trend t(cases);
    const TrendLayout l = t.layout();
    // visible holds indices into list.points, not copies, so it has to be read together with the
    // list it was computed from.
    ASSERT_EQ(l.visible.size(), 2u);
    EXPECT_EQ(t.list.points[l.visible[0]].dateTime, "2011-03-02 12:00");
    EXPECT_EQ(t.list.points[l.visible[1]].dateTime, "2011-03-06 12:00");
    ASSERT_EQ(l.joins.size(), 2u); // the line jumps from the 2nd to the 6th
    // The 2nd is slot 1 counted from the 1st, and noon adds half a day: 1000 + 1100 + 550 = 2650.
    EXPECT_EQ(l.joins[0].x, 1000 + 1100 + 550);
    EXPECT_EQ(l.joins[1].x, 1000 + 5 * 1100 + 550);
    EXPECT_EQ(l.hovers.size(), 2u);
}

TEST(TrendGeometry, ZonesBestLineAndLabelsOfABestOf4000Ml) {
    const Trend t(TrendCases({{"2011-03-03 09:00", 4.0}, {"2011-03-04 09:00", 3.0}}));
    ASSERT_EQ(t.view.personalBest[kTrendFev1], 4000);
    const TrendLayout l = t.layout();
    ASSERT_TRUE(l.zones);
    // The zones change at 80 % and 50 % of the best: 3200 ml lies at y 5320 and 2000 ml at y 6400.
    // The rectangles start at the band's left edge, x 0, so they also run behind the y labels.
    const int y3200 = 8200 - 3200 * 900 / 1000, y2000 = 8200 - 2000 * 900 / 1000;
    EXPECT_EQ(l.green, (Rect{0, 1000, 12000, y3200}));
    EXPECT_EQ(l.yellow, (Rect{0, y3200, 12000, y2000}));
    EXPECT_EQ(l.red, (Rect{0, y2000, 12000, 8200}));
    ASSERT_TRUE(l.bestLine);
    EXPECT_EQ(l.bestLine->at, (Segment{{1000, 4600}, {12000, 4600}}));
    EXPECT_EQ(l.bestLine->width, 10);
    // Eight divisions give seven labels: the plot's top edge, 8000 here, gets none.
    EXPECT_EQ(TextsOf(l.yLabels),
              (std::vector<std::string>{"1000", "2000", "3000", "4000", "5000", "6000", "7000"}));
    // Label d sits between the division lines d − 1 and d + 1.
    EXPECT_EQ(l.yLabels[0].box, (Rect{0, 8200 - 1800, 1000, 8200}));
    EXPECT_EQ(l.unitText.text, "   ml");
    EXPECT_EQ(l.title.text, "Personal best Value: 4000 ml");
    ASSERT_TRUE(l.seriesName);
    EXPECT_EQ(l.seriesName->text, "FEV1");
    ASSERT_TRUE(l.originMonth);
    EXPECT_EQ(l.originMonth->text, "2011   Mar.");
    // The best beyond the y range: the zones stay inside the plot and the line is not drawn.
    Trend high(TrendCases({{"2011-03-03 09:00", 12.0}}));
    // Two divisions show 0 to 2000 ml, while the zone limits of a best of 12000 are 9600 and 6000.
    // Both limits are held at the plot's top, which leaves green with no height.
    high.view.divisions = 2;
    const TrendLayout h = high.layout();
    EXPECT_EQ(h.green, (Rect{0, 1000, 12000, 1000}));
    EXPECT_EQ(h.yellow.top, 1000);
    EXPECT_FALSE(h.bestLine);
}

// One row of the table: a view's origin and length, and what its screen layout must contain.
struct DaysCase {
    const char* name;
    const char* origin;
    int days;
    // One number per slot, so 29 days give 30; from 30 days on there are none.
    std::size_t dayNumbers;
    // In day mode 8 divisions have 7 inner lines and 29 days have 28 inner borders; outside day
    // mode the grid is empty.
    std::size_t grid;
    int weekLines;    // 150 units on screen
    // January's line comes on top of its ordinary month line: 150 days from 20 November 2011
    // contain five month starts, December to April, and still five lines of 150 besides this one.
    int januaryLines; // 200
    // The month the view starts in gets no label here. In month mode January shows the year
    // instead of its number.
    std::vector<std::string> monthLabels;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in failure
// messages, so it has to stay in the same namespace as DaysCase.
void PrintTo(const DaysCase& c, std::ostream* os) {
    *os << c.name;
}

class TrendDays : public testing::TestWithParam<DaysCase> {};

TEST_P(TrendDays, DayNumbersGridAndMonthLabels) {
    const DaysCase& c = GetParam();
    Trend t(TrendCases({{"2011-03-03 09:00", 3.0}}), c.origin);
    t.setDays(c.days);
    const TrendLayout l = t.layout(ScreenTrendTarget());
    EXPECT_EQ(l.dayNumbers.size(), c.dayNumbers);
    EXPECT_EQ(l.grid.size(), c.grid);
    EXPECT_EQ(LinesOfWidth(l, 150), c.weekLines);
    EXPECT_EQ(LinesOfWidth(l, 200), c.januaryLines);
    EXPECT_EQ(TextsOf(l.monthLabels), c.monthLabels);
}

// The last argument names the instances after the rows, so a row's name has to be unique and
// consist of characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Trend, TrendDays,
    testing::Values(
        // 20 Feb … 20 Mar 2011: five Sundays, so five week lines; no month lines in day mode.
        DaysCase{"Days29", "2011-02-20 09:00", 29, 30, 7 + 28, 5, 0, {"March 2011"}},
        DaysCase{"Days30", "2011-02-20 09:00", 30, 0, 0, 1, 0, {"March 2011"}},
        DaysCase{"Days150",
                 "2011-02-20 09:00",
                 150,
                 0,
                 0,
                 5,
                 0,
                 {"3mo.", "4mo.", "5mo.", "6mo.", "7mo."}},
        DaysCase{"Days150OverNewYear",
                 "2011-11-20 09:00",
                 150,
                 0,
                 0,
                 5,
                 1,
                 {"12mo.", "2012", "2mo.", "3mo.", "4mo."}}),
    [](const testing::TestParamInfo<DaysCase>& info) { return std::string(info.param.name); });

TEST(TrendGeometry, DayNumbersAreRedAtWeekends) {
    Trend t(TrendCases({{"2011-03-03 09:00", 3.0}}), "2011-03-04 09:00"); // a Friday
    const TrendLayout l = t.layout();
    ASSERT_GE(l.dayNumbers.size(), 4u);
    EXPECT_EQ(l.dayNumbers[0].text, "4");
    EXPECT_EQ(l.dayNumbers[0].colour, 0x000000u);
    EXPECT_EQ(l.dayNumbers[1].colour, kTrendWeekendColour);
    EXPECT_EQ(l.dayNumbers[2].colour, kTrendWeekendColour);
    EXPECT_EQ(l.dayNumbers[3].colour, 0x000000u);
    EXPECT_EQ(l.dayNumbers[0].box, (Rect{1000, 8200, 2100, 9000}));
    // The week line follows the Sunday's slot.
    ASSERT_FALSE(l.calendarLines.empty());
    // Sunday the 6th is slot 2 and ends where slot 3 begins, at 1000 + 3 × 1100 = 4300.
    EXPECT_EQ(l.calendarLines[0].at, (Segment{{1000 + 3 * 1100, 1000}, {1000 + 3 * 1100, 8200}}));
}

TEST(TrendGeometry, HoverTextsOfFirstAndLaterPoints) {
    Trend t(TrendCases({{"2011-03-05 09:30", 3.2}, {"2011-03-07 18:05", 2.9051}}));
    TrendLayout l = t.layout(ScreenTrendTarget());
    ASSERT_EQ(l.hovers.size(), 2u);
    EXPECT_EQ(TrendHoverText(l.hovers[0], t.list), "3200 ml\n05.03.2011\n09:30");
    EXPECT_EQ(TrendHoverText(l.hovers[1], t.list), "2905 ml\n07.03.2011\n18:05");
    EXPECT_EQ(l.hovers[0].at, l.joins[0]);
    // The hit area reaches 2 units from the point along both axes, and 3 is already a miss. The
    // result points into the vector passed in, so it is valid while that vector is unchanged.
    EXPECT_EQ(FindHoverEntry(l.hovers, {l.joins[1].x + 2, l.joins[1].y - 2}), &l.hovers[1]);
    EXPECT_EQ(FindHoverEntry(l.hovers, {l.joins[1].x + 3, l.joins[1].y}), nullptr);
    t.view.series = kTrendPef;
    // The PEF value is 480, which would lie above the 0 to 400 shown at offset 0 with 8 divisions
    // of 50; then the point would have no hover entry.
    t.view.yOffset = 6; // 300 … 700 l/min
    l = t.layout(ScreenTrendTarget());
    ASSERT_EQ(l.hovers.size(), 2u);
    EXPECT_EQ(TrendHoverText(l.hovers[0], t.list), "480 l/min\n05.03.2011\n09:30");
}

TEST(TrendGeometry, YLabelsStopAt18000OnScreenAnd15000OnPaper) {
    Trend t(TrendCases({{"2011-03-03 09:00", 3.0}}));
    t.view.yOffset = 12; // 13000 … 19000
    EXPECT_EQ(TextsOf(t.layout(ScreenTrendTarget()).yLabels),
              (std::vector<std::string>{"13000", "14000", "15000", "16000", "17000", "18000"}));
    for (const TrendTarget* paper : {&PrinterTrendTarget(), &PdfTrendTarget()})
        EXPECT_EQ(TextsOf(t.layout(*paper).yLabels),
                  (std::vector<std::string>{"13000", "14000", "15000"}));
    // The flow series stop at 900, which is 18 steps of 50, on screen and printer alike; the lower
    // paper limit applies to the volume series.
    t.view.series = kTrendFef75;
    t.view.yOffset = 14; // 750 … 1050 l/min
    for (const TrendTarget* any : {&ScreenTrendTarget(), &PrinterTrendTarget()})
        EXPECT_EQ(TextsOf(t.layout(*any).yLabels),
                  (std::vector<std::string>{"750", "800", "850", "900"}));
}

TEST(TrendDraw, PdfPageDrawsFromTheStoredView) {
    Trend t(TrendCases({{"2011-03-02 09:00", 3.0}, {"2011-03-04 15:00", 4.0}}));
    // DrawTrend receives no point list and takes the points from the view, so they are selected
    // again for the new origin. 11 is the slot count of 10 days.
    t.view.visiblePoints = SelectVisiblePoints(t.view, t.list, 11);
    SystemSettings settings;
    settings.trendBkColor = 0x123456;
    settings.fev1Color = 0x00AA00;
    RecordingCanvas canvas;
    DrawTrend(canvas, kBand, t.view, PdfTrendTarget(), settings, t.texts);

    const auto fills = canvas.ops("FillSolidRect");
    // The order matters: the background covers the whole band, so the zones have to be filled
    // after it.
    ASSERT_GE(fills.size(), 4u);
    EXPECT_EQ(fills[0].rect, kBand);
    EXPECT_EQ(fills[0].colour, 0x123456u);
    EXPECT_EQ(fills[1].colour, kTrendGreen);
    EXPECT_EQ(fills[2].colour, kTrendYellow);
    EXPECT_EQ(fills[3].colour, kTrendRed);
    const auto poly = canvas.ops("Polyline");
    ASSERT_EQ(poly.size(), 1u);
    EXPECT_EQ(poly[0].pen, (Pen{PenStyle::Solid, 1, 0x00AA00}));
    EXPECT_TRUE(poly[0].smooth);
    EXPECT_TRUE(poly[0].clipped);
    EXPECT_EQ(poly[0].clip, (Rect{1000, 1000, 12001, 8201}));
    const auto squares = canvas.ops("Rectangle");
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[1].rect.width(), 20);
    EXPECT_EQ(squares[1].brush, Brush::Solid(0x000000));
    EXPECT_EQ(squares[1].pen.colour, 0x000000u);
    // The squares come in the order of the line's points, so square 1 is centred on vertex 1.
    const Point centre = poly[0].points[1];
    EXPECT_EQ(squares[1].rect, (Rect{centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10}));
    // The canvas' own font: none selected.
    EXPECT_EQ(canvas.ops("DrawText")[0].font, Font{});
    EXPECT_TRUE(canvas.ops("DrawSmoothPolyline").empty());
    // Drawing has to leave the canvas as it found it, with its saved states restored and the
    // default pen in place.
    EXPECT_EQ(canvas.depth(), 0);
    EXPECT_EQ(canvas.state().pen, Pen{});
}

TEST(TrendDraw, PrinterPageUsesItsOwnSizes) {
    Trend t(TrendCases({{"2011-03-02 09:00", 3.0}, {"2011-03-04 15:00", 4.0}}),
            "2011-02-25 00:00"); // a Sunday inside the days shown
    t.view.visiblePoints = SelectVisiblePoints(t.view, t.list, 11);
    SystemSettings settings;
    RecordingCanvas canvas;
    DrawTrend(canvas, kBand, t.view, PrinterTrendTarget(), settings, t.texts);
    const auto smooth = canvas.ops("DrawSmoothPolyline");
    ASSERT_EQ(smooth.size(), 1u);
    EXPECT_EQ(smooth[0].colour, settings.fev1Color);
    std::vector<Rect> squares;
    // On the printer the point squares are plain fills, so colour and size pick them out from the
    // background and zone fills.
    for (const CanvasCall& c : canvas.ops("FillSolidRect"))
        if (c.colour == 0x000000 && c.rect.width() == 100 && c.rect.height() == 100)
            squares.push_back(c.rect);
    EXPECT_EQ(squares.size(), 2u);
    std::vector<int> widths;
    for (const CanvasCall& c : canvas.ops("LineTo"))
        widths.push_back(c.pen.width);
    EXPECT_NE(std::find(widths.begin(), widths.end(), 10), widths.end()); // best line
    EXPECT_NE(std::find(widths.begin(), widths.end(), 30), widths.end()); // week line
    const auto texts = canvas.ops("DrawText");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].font.height, 200);
    EXPECT_EQ(texts[0].colour, kTrendTitleColour);
}

TEST(TrendDraw, ScreenAppliesThePendingScrollAndWritesTheCopy) {
    Trend t(TrendCases({{"2011-03-02 09:00", 3.0}, {"2011-03-06 15:00", 4.0}}));
    TrendScreenState screen{TrendScroll::Forward, 3};
    TrendView copy;
    SystemSettings settings;
    RecordingCanvas canvas;
    const TrendFrame frame = TrendFrameOf(kBand);
    const auto hovers =
        DrawTrendOnScreen(canvas, frame, t.view, screen, t.list, copy, settings, t.texts);
    // Drawing uses up the pending scroll but keeps the step. If pending stayed set, each repaint
    // would move the view another 3 days.
    EXPECT_EQ(screen.pending, TrendScroll::None);
    EXPECT_EQ(screen.stepDays, 3);
    EXPECT_EQ(LocalDayOf(t.view.origin), (CalendarDay{2011, 3, 4, 5}));
    EXPECT_TRUE(copy.written);
    EXPECT_EQ(copy.origin, t.view.origin);
    ASSERT_EQ(copy.visiblePoints.size(), 1u); // the 2nd of March scrolled out
    EXPECT_EQ(copy.visiblePoints[0].dateTime, "2011-03-06 15:00");
    ASSERT_EQ(hovers.size(), 1u);
    const auto fills = canvas.ops("FillSolidRect");
    EXPECT_EQ(fills[0].colour, kTrendWindowColour);
    // With zones present they cover the plot's height across the full width, so the background
    // colour is needed just for the strip below. Without cases it starts at the plot's top
    // instead.
    EXPECT_EQ(fills[1].rect, (Rect{0, 8200, 12000, 9000}));
    EXPECT_EQ(fills[1].colour, settings.trendBkColor);
    EXPECT_EQ(canvas.ops("DrawText")[0].font, (Font{"宋体", 700, 400, 0, kFontWeightNormal}));
    // The first point inside the plot: its square is drawn without clipping.
    std::vector<CanvasCall> squares;
    for (const CanvasCall& c : fills)
        if (c.rect.width() == 200)
            squares.push_back(c);
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_FALSE(squares[0].clipped);
    // Once more without a scroll: the view stays.
    const std::int64_t before = t.view.origin;
    DrawTrendOnScreen(canvas, frame, t.view, screen, t.list, copy, settings, t.texts);
    EXPECT_EQ(t.view.origin, before);
}

TEST(TrendDraw, AUserWithoutCasesGetsBackgroundTitleAndNoPoints) {
    ScopedTimeZone zone("Europe/Berlin");
    TrendPointList empty = BuildTrendPoints({});
    TrendView view = InitialTrendView(empty);
    TrendScreenState screen;
    TrendView copy;
    SystemSettings settings;
    RecordingCanvas canvas;
    const TrendFrame frame = TrendFrameOf(kBand);
    EXPECT_TRUE(DrawTrendOnScreen(canvas, frame, view, screen, empty, copy, settings, TrendTexts{})
                    .empty());
    const auto fills = canvas.ops("FillSolidRect");
    ASSERT_EQ(fills.size(), 2u); // the window and the background from the plot top down
    EXPECT_EQ(fills[1].rect, (Rect{0, 1000, 12000, 9000}));
    EXPECT_EQ(canvas.ops("DrawText")[0].text, "Personal best Value: 0   ml");
    EXPECT_TRUE(canvas.ops("DrawSmoothPolyline").empty());
    EXPECT_TRUE(copy.written);
    // written and hasPoints are independent: the copy is a valid view of a user without cases, and
    // this flag lets the page below leave out the zones without seeing the list.
    EXPECT_FALSE(copy.hasPoints);
    // The page of the same view: the band and no zones.
    RecordingCanvas page;
    DrawTrend(page, kBand, copy, PrinterTrendTarget(), settings, TrendTexts{});
    EXPECT_EQ(page.ops("FillSolidRect").size(), 1u);
}

TEST(TrendDraw, TheTitleFollowsTheLanguage) {
    // Reads the language files from the source tree, so the test needs that directory at run time.
    LanguageTable language(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    language.SetLanguage("Chinese");
    Trend t(TrendCases({{"2011-03-03 09:00", 3.0}}));
    t.texts = TrendTextsOf(language);
    // The screen title puts three spaces before the unit, the printed one a single space.
    EXPECT_EQ(t.layout(ScreenTrendTarget()).title.text, "个人最佳值： 3000   ml");
    EXPECT_EQ(TrendTextsOf(LanguageTable{}).personalBest, "Personal best Value:");
}

// The months of 150 days and more are numbered in the language of the picture; a language
// file's suffix is text, never a format.
TEST(TrendDraw, MonthNumbersFollowTheLanguage) {
    LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    chinese.SetLanguage("Chinese");
    Trend t(TrendCases({{"2011-03-03 09:00", 3.0}}), "2011-11-20 09:00");
    t.setDays(150);
    t.texts = TrendTextsOf(chinese);
    EXPECT_EQ(TextsOf(t.layout(ScreenTrendTarget()).monthLabels),
              (std::vector<std::string>{"12月", "2012", "2月", "3月", "4月"}));
    t.texts = TrendTextsOf(LanguageTable());
    EXPECT_EQ(t.layout(ScreenTrendTarget()).monthLabels[0].text, "12mo.");
    // As a printf format this suffix would read and write through arguments that were not passed;
    // here it has to come out unchanged after the month number.
    t.texts.monthNumberSuffix = "%s%n";
    EXPECT_EQ(t.layout(ScreenTrendTarget()).monthLabels[0].text, "12%s%n");
}

// The printed and PDF trend: month names in the report's language, the extra last slot's day
// number inside the band, and the first month's name clear of a month label below it.
TEST(TrendGeometry, PageLabelsInTheReportsLanguageInsideTheBandAndApart) {
    // From 25 March the 1st of April is slot 7, so the picture holds both the origin's month name
    // and a month label.
    Trend t(TrendCases({{"2011-03-03 09:00", 4.0}}), "2011-03-25 00:00");
    LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    chinese.SetLanguage("Chinese");
    t.texts = TrendTextsOf(chinese);
    for (const TrendTarget* target : {&PrinterTrendTarget(), &PdfTrendTarget()}) {
        const TrendLayout l = t.layout(*target);
        ASSERT_TRUE(l.originMonth);
        EXPECT_EQ(l.originMonth->text, "2011   3月");
        ASSERT_FALSE(l.monthLabels.empty());
        // Chinese writes the year first: 2011年4月, not the month's name before the year.
        EXPECT_EQ(l.monthLabels[0].text, "2011年4月");
        EXPECT_LT(l.originMonth->box.bottom, l.monthLabels[0].box.top);
        ASSERT_FALSE(l.dayNumbers.empty());
        // The eleventh slot starts at x 12000, the band's right edge; a box of the usual 1100
        // width there would end at 13100.
        for (const TrendText& d : l.dayNumbers)
            EXPECT_LE(d.box.right, kBand.right) << d.text;
    }
    // The built-in table is English, the abbreviation as it always was.
    t.texts = TrendTextsOf(LanguageTable());
    EXPECT_EQ(t.layout().originMonth->text, "2011   Mar.");
    EXPECT_EQ(t.layout().monthLabels[0].text, "April 2011");
}
