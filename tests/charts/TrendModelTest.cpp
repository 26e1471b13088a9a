// The trend's numbers apart from the drawing: the series table, the points of a case list, the
// personal bests, the initial view and the calendar arithmetic in local time.
#include "charts/TrendModel.h"

#include "TrendFixture.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace {

std::int64_t Local(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string LocalText(std::int64_t t) {
    const auto tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

} // namespace

TEST(TrendModel, SeriesTableAndValues) {
    const auto& table = TrendSeriesTable();
    const char* labels[] = {"FVC", "FEV1", "FEF25", "FEF75", "FEF2575", "PEF"};
    const char* keys[] = {"FVCCOLOR",   "FEV1COLOR",    "FEF50COLOR",
                          "FEF75COLOR", "FEF2575COLOR", "REFCOLOR"};
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        EXPECT_STREQ(table[s].label, labels[s]);
        EXPECT_EQ(table[s].colourKey, keys[s]);
        EXPECT_EQ(table[s].step, s < 2 ? 1000 : 50);
        EXPECT_EQ(IsVolumeSeries(s), s < 2);
    }
    CaseResults r;
    r.fvc = 4.5;
    r.fev1 = 3.25;
    r.pef = 8.0;
    r.fef25 = 6.5;
    r.fef50 = 0; // stored as 0 by the device: series 2 must not show it
    r.fef75 = 1.5;
    r.fef2575 = 3.0;
    const TrendPoint p = MakeTrendPoint(r, "2011-03-05 09:30");
    const std::array<double, 6> expected{4500, 3250, 390, 90, 180, 480};
    for (int s = 0; s < kTrendSeriesCount; ++s)
        EXPECT_DOUBLE_EQ(p.values[s], expected[s]) << labels[s];
    EXPECT_EQ(p.date, (TrendDate{2011, 3, 5, 9, 30}));
}

TEST(TrendModel, PointsAreOldestFirstAndFoundByDay) {
    const CaseList cases = TrendCases(
        {{"2011-03-01 09:10", 2.0}, {"2011-03-01 09:50", 2.5}, {"2011-03-04 18:00", 3.0}});
    ASSERT_EQ(FieldText(cases.front().header.dateTime), "2011-03-04 18:00"); // newest first
    const TrendPointList list = BuildTrendPoints(cases);
    ASSERT_EQ(list.points.size(), 3u);
    EXPECT_EQ(list.points[0].dateTime, "2011-03-01 09:10");
    EXPECT_EQ(list.points[2].dateTime, "2011-03-04 18:00");
    const auto first = list.pointsOfDay(TrendDayKey(2011, 3, 1));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], 0u);
    EXPECT_EQ(first[1], 1u);
    EXPECT_TRUE(list.pointsOfDay(TrendDayKey(2011, 3, 2)).empty());
    EXPECT_TRUE(BuildTrendPoints({}).points.empty());
}

TEST(TrendModel, PersonalBestsTruncateAndSurviveDamagedValues) {
    CaseList cases = TrendCases({{"2011-03-01 09:00", 3.9999}, {"2011-03-02 09:00", 2.0}});
    EXPECT_EQ(ComputePersonalBests(BuildTrendPoints(cases).points)[kTrendFev1], 3999);
    EXPECT_EQ(ComputePersonalBests({}), PersonalBests{});
    // A damaged results block: NaN in the oldest case (the first point), values past the int
    // range in the newest.
    cases[1].results.fev1 = std::numeric_limits<double>::quiet_NaN();
    cases[0].results.fvc = 1e300;
    cases[0].results.pef = -1e300;
    const PersonalBests best = ComputePersonalBests(BuildTrendPoints(cases).points);
    EXPECT_EQ(best[kTrendFev1], 2000);
    EXPECT_EQ(best[kTrendFvc], std::numeric_limits<int>::max());
    EXPECT_EQ(best[kTrendPef], 599); // 3.9999 × 2.5 l/s × 60
}

TEST(TrendModel, InitialViewEndsOnTheNewestCasesDay) {
    ScopedTimeZone zone("Europe/Berlin");
    const CaseList cases = TrendCases(
        {{"2011-03-01 09:30", 3.2}, {"2011-03-05 09:30", 4.0}, {"2011-03-20 10:00", 3.5}});
    const TrendView v = InitialTrendView(cases);
    EXPECT_EQ(LocalText(v.origin), "2011-03-11 10:00");
    // The time slider still counts from five days before the oldest case.
    EXPECT_EQ(LocalText(TrendSliderOrigin(BuildTrendPoints(cases))), "2011-02-24 09:30");
    EXPECT_EQ(v.divisions, 8);
    EXPECT_EQ(v.daysShown, 10);
    EXPECT_EQ(v.yOffset, 0);
    EXPECT_EQ(v.series, kTrendFev1);
    EXPECT_TRUE(v.dayMode);
    EXPECT_FALSE(v.monthMode);
    EXPECT_TRUE(v.hasPoints);
    EXPECT_FALSE(v.written);
    EXPECT_EQ(v.personalBest[kTrendFev1], 4000);
    // Days 03-11 … 03-21 (eleven slots): the newest case only.
    ASSERT_EQ(v.visiblePoints.size(), 1u);
    EXPECT_EQ(v.visiblePoints[0].dateTime, "2011-03-20 10:00");
    EXPECT_EQ(TrendSpanDays(BuildTrendPoints(cases)), 19);
    const TrendDateRange range = TrendDateRangeOf(v);
    EXPECT_EQ(range.first, "2011-03-11");
    EXPECT_EQ(range.last, "2011-03-20");
    // Across a change of clock (27 March 2011 in Berlin) the newest day is still the last one.
    const CaseList spring = TrendCases({{"2011-03-20 09:00", 3.0}, {"2011-03-29 23:30", 3.1}});
    EXPECT_EQ(TrendDateRangeOf(InitialTrendView(spring)).last, "2011-03-29");
}

TEST(TrendModel, AUserWithoutCasesGetsTheDefaultOriginAndNoBest) {
    ScopedTimeZone zone("Europe/Berlin");
    const TrendView v = InitialTrendView(CaseList{});
    EXPECT_EQ(v.origin, Local(2010, 1, 1, 8, 2));
    EXPECT_EQ(v.personalBest, PersonalBests{});
    EXPECT_TRUE(v.visiblePoints.empty());
    EXPECT_FALSE(v.hasPoints);
}

TEST(TrendModel, ReportDrawsTheInitialViewUntilTheScreenWroteOne) {
    const CaseList cases = TrendCases({{"2011-03-01 09:30", 3.2}});
    TrendView stored; // never written in this run
    const TrendView initial = ReportTrendView(stored, cases);
    EXPECT_EQ(initial.origin, InitialTrendView(cases).origin);
    EXPECT_EQ(initial.personalBest[kTrendFev1], 3200);
    ASSERT_EQ(initial.visiblePoints.size(), 1u);
    stored = initial;
    stored.written = true;
    stored.daysShown = 30;
    EXPECT_EQ(ReportTrendView(stored, cases).daysShown, 30);
}

// Around both clock changes of 2011 in Berlin (27 March forward, 30 October back) the day steps
// keep the wall-clock time, and consecutive slots are consecutive days: none skipped or repeated.
TEST(TrendModel, CalendarArithmeticAcrossClockChanges) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Step {
        const char* from;
        int days;
        const char* to;
    } steps[] = {
        {"2011-03-26 00:30", 1, "2011-03-27 00:30"},  {"2011-03-27 00:30", 1, "2011-03-28 00:30"},
        {"2011-03-26 23:30", 1, "2011-03-27 23:30"},  {"2011-10-30 00:30", 1, "2011-10-31 00:30"},
        {"2011-10-31 00:30", -1, "2011-10-30 00:30"}, {"2011-10-29 23:30", 2, "2011-10-31 23:30"},
        {"2011-03-01 09:00", -5, "2011-02-24 09:00"}, {"2012-02-28 12:00", 1, "2012-02-29 12:00"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(LocalText(AddLocalDays(TrendTimeOf(s.from), s.days)), s.to) << s.from;

    // 00:30 on the long day of October: 86400 s later is still the 30th, the next slot is not.
    const std::int64_t origin = TrendTimeOf("2011-10-29 00:30");
    const CalendarDay first = LocalDayOf(origin);
    EXPECT_EQ(first, (CalendarDay{2011, 10, 29, 6}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(CalendarDayAfter(first, k).day, 29 + k);
    EXPECT_EQ(CalendarDayAfter(first, 3), (CalendarDay{2011, 11, 1, 2}));
    EXPECT_EQ(CalendarDayAfter(first, 1).weekday, 0); // a Sunday
    // A view across the change keeps one slot per day.
    const CaseList cases = TrendCases(
        {{"2011-10-29 23:00"}, {"2011-10-30 00:10"}, {"2011-10-30 23:50"}, {"2011-10-31 00:05"}});
    TrendView v;
    v.origin = origin;
    const auto visible = SelectVisiblePoints(v, BuildTrendPoints(cases), 4);
    ASSERT_EQ(visible.size(), 4u);
    EXPECT_EQ(visible[3].dateTime, "2011-10-31 00:05");
}
