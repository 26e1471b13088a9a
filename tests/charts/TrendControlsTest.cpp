// The trend dialog's logic without a window: sliders, one-day buttons, zoom of both axes.
#include "charts/TrendControls.h"

#include "TrendFixture.h"

#include <gtest/gtest.h>

namespace {

// The oldest and newest case lie 19 days apart, the span behind the horizontal range that the
// tests below expect.
CaseList MarchCases() {
    return TrendCases(
        {{"2011-03-01 09:00", 3.0}, {"2011-03-10 09:00", 3.5}, {"2011-03-20 09:00", 3.2}});
}

} // namespace

TEST(TrendControls, OpeningSetsTheSlidersFromTheCases) {
    ScopedTimeZone zone("Europe/Berlin");
    const TrendControls c(MarchCases());
    // On the newest days: 15 days after 24 February, where position 0 would put the origin.
    EXPECT_EQ(c.horizontal, (TrendSlider{0, 69, 15, 1, 7}));
    EXPECT_EQ(c.lastPosition, 15);
    EXPECT_EQ(c.vertical, (TrendSlider{0, 11, 11, 1, 1}));
    EXPECT_EQ(c.view.yOffset, 0);
    EXPECT_EQ(FormatIsoDay(LocalDayOf(c.view.origin)), "2011-03-11");
    EXPECT_EQ(c.points.points.size(), 3u);
    const TrendControls none(CaseList{});
    EXPECT_EQ(none.horizontal.maximum, 50);
}

TEST(TrendControls, SliderMovesBecomePendingScrolls) {
    TrendControls c(MarchCases());
    for (int i = 0; i < 3; ++i) {
        c.oneDayForward();
        EXPECT_EQ(c.screen.pending, TrendScroll::Forward);
        EXPECT_EQ(c.screen.stepDays, 1);
        c.screen.pending = TrendScroll::None; // the paint applies it
    }
    EXPECT_EQ(c.horizontal.position, 18);
    c.horizontal.setPosition(25);
    c.horizontalMoved(25);
    EXPECT_EQ(c.screen.stepDays, 7);
    c.horizontalMoved(18);
    EXPECT_EQ(c.screen.pending, TrendScroll::Back);
    EXPECT_EQ(c.screen.stepDays, 7);
    c.horizontalMoved(18);
    EXPECT_EQ(c.screen.pending, TrendScroll::None);
    EXPECT_EQ(c.screen.stepDays, 1);
    c.horizontal.setPosition(0);
    c.horizontalMoved(0);
    c.oneDayBack(); // not below 0
    EXPECT_EQ(c.horizontal.position, 0);
    EXPECT_EQ(c.screen.pending, TrendScroll::None);
    c.horizontalMoved(-4); // counts as 0
    EXPECT_EQ(c.lastPosition, 0);
}

// Within a run the dialog reopens on the view the screen left: days, scroll, y range, series, with
// the sliders where that view puts them. A view no screen wrote is a fresh one.
TEST(TrendControls, ReopensOnTheViewTheScreenLeft) {
    ScopedTimeZone zone("Europe/Berlin");
    TrendView left = InitialTrendView(MarchCases());
    left.origin = TrendTimeOf("2011-03-02 08:00");
    left.daysShown = 30;
    left.divisions = 6;
    left.yOffset = 2;
    left.series = kTrendPef;
    left.written = true;
    const TrendControls c(MarchCases(), left);
    EXPECT_EQ(c.view.origin, left.origin);
    EXPECT_EQ(c.view.daysShown, 30);
    EXPECT_EQ(c.view.divisions, 6);
    EXPECT_EQ(c.view.yOffset, 2);
    EXPECT_EQ(c.view.series, kTrendPef);
    EXPECT_FALSE(c.view.dayMode); // 30 days: week steps
    EXPECT_EQ(c.horizontal, (TrendSlider{0, 69, 6, 7, 30}));
    EXPECT_EQ(c.lastPosition, 6);
    EXPECT_EQ(c.vertical, (TrendSlider{0, 13, 11, 1, 1}));

    left.written = false;
    EXPECT_EQ(TrendControls(MarchCases(), left).view.origin,
              TrendControls(MarchCases()).view.origin);
    // A view left further back than the slider reaches keeps its origin; the slider rests at 0.
    left.written = true;
    left.origin = TrendTimeOf("2010-12-01 08:00");
    const TrendControls early(MarchCases(), left);
    EXPECT_EQ(early.view.origin, left.origin);
    EXPECT_EQ(early.horizontal.position, 0);
}

TEST(TrendControls, FewerAndMoreDays) {
    TrendControls c(MarchCases());
    c.fewerDays();
    EXPECT_EQ(c.view.daysShown, 8);
    EXPECT_EQ(c.screen.pending, TrendScroll::Forward);
    EXPECT_EQ(c.screen.stepDays, 1);
    c.view.daysShown = 2;
    c.screen.pending = TrendScroll::None;
    c.fewerDays();
    EXPECT_EQ(c.view.daysShown, 2);
    EXPECT_EQ(c.screen.pending, TrendScroll::None);

    // Reaching 30 days leaves day mode and switches the slider steps from 1 and 7 to 7 and 30;
    // reaching 150 turns month mode on.
    c.view.daysShown = 28;
    c.moreDays(800);
    EXPECT_EQ(c.view.daysShown, 30);
    EXPECT_EQ(c.screen.pending, TrendScroll::Back);
    EXPECT_FALSE(c.view.dayMode);
    EXPECT_FALSE(c.view.monthMode);
    EXPECT_EQ(c.horizontal.lineStep, 7);
    EXPECT_EQ(c.horizontal.pageStep, 30);
    c.view.daysShown = 148;
    c.moreDays(800);
    EXPECT_TRUE(c.view.monthMode);
    // A day needs more than one pixel: 720 usable pixels stop at 362 days.
    c.view.daysShown = 358;
    c.moreDays(800);
    EXPECT_EQ(c.view.daysShown, 360);
    c.view.daysShown = 362;
    c.moreDays(800);
    EXPECT_EQ(c.view.daysShown, 362);
    c.view.daysShown = 30;
    c.fewerDays();
    EXPECT_TRUE(c.view.dayMode);
    EXPECT_EQ(c.horizontal.lineStep, 1);
    EXPECT_EQ(c.horizontal.pageStep, 7);
}

// Divisions and slider maximum add up to 19 throughout: 8 and 11 at the start, then 6 and 13, 10
// and 9, 11 and 8.
TEST(TrendControls, DivisionsAndTheYSlider) {
    TrendControls c(MarchCases());
    c.screen.pending = TrendScroll::Forward;
    c.fewerDivisions();
    EXPECT_EQ(c.view.divisions, 6);
    EXPECT_EQ(c.view.yOffset, 1);
    EXPECT_EQ(c.screen.pending, TrendScroll::None);
    EXPECT_EQ(c.vertical.maximum, 13);
    EXPECT_EQ(c.vertical.position, 12);
    // Divisions go down by two, so 3 already stays as it is; the step would leave only 1.
    c.view.divisions = 3;
    c.fewerDivisions();
    EXPECT_EQ(c.view.divisions, 3);
    c.view.divisions = 2;
    c.fewerDivisions();
    EXPECT_EQ(c.view.divisions, 2);

    TrendControls m(MarchCases());
    m.yUp();
    EXPECT_EQ(m.view.yOffset, 1);
    m.yDown();
    m.yDown(); // not past the bottom
    EXPECT_EQ(m.view.yOffset, 0);
    m.moreDivisions(); // slider not at the top: two more
    EXPECT_EQ(m.view.divisions, 10);
    // With 10 divisions the maximum is 9, so position 0 gives offset 9. One more division shrinks
    // the maximum to 8 and takes the offset down with it.
    m.vertical.setPosition(0);
    m.verticalMoved(0);
    EXPECT_EQ(m.view.yOffset, 9);
    m.moreDivisions(); // at the top: one more
    EXPECT_EQ(m.view.divisions, 11);
    EXPECT_EQ(m.view.yOffset, 8);
    EXPECT_EQ(m.vertical.maximum, 8);
}
