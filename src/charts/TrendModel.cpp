/*
 * Turns the case list into trend points and does the date arithmetic behind the time axis.
 * BuildTrendPoints makes one point per case, oldest first, and TrendPointListOf adds an index
 * sorted by day; InitialTrendView derives the first view, the bests and the visible points from
 * that list. A view's origin is a time in seconds, while slots are calendar days, and LocalDayOf
 * leads from one to the other. The index refers to positions in the points, so the two must change
 * together.
 */
#include "charts/TrendModel.h"

#include "cases/CaseDate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

// A row's position is the series number, which also indexes a point's values and the personal
// bests, so rows must not be reordered alone. The scale converts the stored result to the unit
// shown: 3.25 becomes 3250 ml, and a flow of 8.5 becomes 510 l/min. Colour keys do not follow the
// labels: FEF25 uses FEF50COLOR and PEF uses REFCOLOR.
constexpr std::array<TrendSeries, kTrendSeriesCount> kSeries{{
    {"FVC", &CaseResults::fvc, 1000.0, TrendUnit::Millilitres, 1000, "FVCCOLOR",
     &SystemSettings::fvcColor},
    {"FEV1", &CaseResults::fev1, 1000.0, TrendUnit::Millilitres, 1000, "FEV1COLOR",
     &SystemSettings::fev1Color},
    {"FEF25", &CaseResults::fef25, 60.0, TrendUnit::LitresPerMinute, 50, "FEF50COLOR",
     &SystemSettings::fef50Color},
    {"FEF75", &CaseResults::fef75, 60.0, TrendUnit::LitresPerMinute, 50, "FEF75COLOR",
     &SystemSettings::fef75Color},
    {"FEF2575", &CaseResults::fef2575, 60.0, TrendUnit::LitresPerMinute, 50, "FEF2575COLOR",
     &SystemSettings::fef2575Color},
    {"PEF", &CaseResults::pef, 60.0, TrendUnit::LitresPerMinute, 50, "REFCOLOR",
     &SystemSettings::refColor},
}};

CalendarDay CivilFromDays(std::int64_t z) {
    const CivilDate c = CivilDateFromDays(z);
    return {c.year, c.month, c.day, c.weekday};
}

bool LocalTime(std::int64_t time, std::tm& out) {
    const auto t = static_cast<std::time_t>(time);
#ifdef _WIN32
    // The two platform functions take their arguments in opposite order and report success
    // differently. Both fill the caller's struct instead of a shared one.
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Local time of calendar fields (rolled over by the calendar); UTC on the proleptic calendar
// when the system cannot represent it.
std::int64_t LocalTimeOfFields(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1; // the system decides whether daylight saving applies
    const std::time_t t = std::mktime(&tm);
    if (t != static_cast<std::time_t>(-1))
        return static_cast<std::int64_t>(t);
    // Counting from the first of the month lets a day outside it roll over as mktime does: day 35
    // of January becomes 4 February.
    return (DaysFromCivil(year, month, 1) + day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace

const std::array<TrendSeries, kTrendSeriesCount>& TrendSeriesTable() {
    return kSeries;
}

// A number out of range gets the FEV1 row, so the reference is valid for whatever is passed.
const TrendSeries& TrendSeriesOf(int series) {
    if (series < 0 || series >= kTrendSeriesCount)
        return kSeries[kTrendFev1];
    return kSeries[static_cast<std::size_t>(series)];
}

// Reads fixed positions of "2011-04-05 09:30"; the separators are skipped without being checked.
TrendDate ParseTrendDate(std::string_view text) {
    return {LeadingNumber(text, 0, 4), LeadingNumber(text, 5, 2), LeadingNumber(text, 8, 2),
            LeadingNumber(text, 11, 2), LeadingNumber(text, 14, 2)};
}

// The offset of 256 keeps month and day positive and below 1024, so keys sort like dates.
// 2011-04-05 gives 2108952837; from the year 2048 on, keys no longer fit 32 bits. Keys are for
// comparing only: neighbouring days across a month's end differ by more than 1.
std::int64_t TrendDayKey(int year, int month, int day) {
    // Months and days read from two characters lie in -9..99.
    return (static_cast<std::int64_t>(year) * 1024 + (month + 256)) * 1024 + (day + 256);
}

TrendPoint MakeTrendPoint(const CaseResults& results, std::string_view dateTime) {
    TrendPoint p;
    // All series are converted at once, so one list serves whichever series is shown.
    for (std::size_t s = 0; s < kSeries.size(); ++s)
        p.values[s] = results.*kSeries[s].field * kSeries[s].scale;
    p.dateTime = std::string(dateTime);
    p.date = ParseTrendDate(dateTime);
    p.dayKey = TrendDayKey(p.date.year, p.date.month, p.date.day);
    return p;
}

// Two binary searches over the sorted index; a day without tests gives an empty span. The span
// refers into byDay and must not outlive it.
std::span<const std::uint32_t> TrendPointList::pointsOfDay(std::int64_t dayKey) const {
    const auto first = std::lower_bound(
        byDay.begin(), byDay.end(), dayKey,
        [this](std::uint32_t i, std::int64_t key) { return points[i].dayKey < key; });
    const auto last =
        std::upper_bound(first, byDay.end(), dayKey, [this](std::int64_t key, std::uint32_t i) {
            return key < points[i].dayKey;
        });
    return {byDay.data() + (first - byDay.begin()), static_cast<std::size_t>(last - first)};
}

TrendPointList TrendPointListOf(std::vector<TrendPoint> points) {
    TrendPointList list;
    list.points = std::move(points);
    list.byDay.resize(list.points.size());
    for (std::size_t i = 0; i < list.byDay.size(); ++i)
        list.byDay[i] = static_cast<std::uint32_t>(i);
    // The sort is stable, so tests of one day keep their order in the list.
    std::stable_sort(list.byDay.begin(), list.byDay.end(), [&](std::uint32_t a, std::uint32_t b) {
        return list.points[a].dayKey < list.points[b].dayKey;
    });
    return list;
}

TrendPointList BuildTrendPoints(const CaseList& cases) {
    std::vector<TrendPoint> points;
    points.reserve(cases.size());
    // The case list is newest first. Walking it backwards puts the oldest point in front and the
    // newest at the back, which the slider origin, the span and the first view rely on.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
        points.push_back(MakeTrendPoint(it->results, FieldText(it->header.dateTime)));
    return TrendPointListOf(std::move(points));
}

// Converting a double outside the range of int is undefined, so it is clamped first. NaN gives 0,
// and 3210.9 gives 3210.
int TruncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lo, hi));
}

PersonalBests ComputePersonalBests(std::span<const TrendPoint> points) {
    PersonalBests best{};
    if (points.empty())
        return best;
    for (std::size_t s = 0; s < best.size(); ++s) {
        // Starts from the first point, not from 0, so a series of negative values keeps its real
        // maximum.
        best[s] = TruncateToInt(points[0].values[s]);
        for (const TrendPoint& p : points.subspan(1))
            best[s] = std::max(best[s], TruncateToInt(p.values[s]));
    }
    return best;
}

std::int64_t TrendDefaultOrigin() {
    return LocalTimeOfFields(2010, 1, 1, 8, 2, 0);
}

std::int64_t TrendTimeOf(std::string_view dateTime) {
    const TrendDate d = ParseTrendDate(dateTime);
    return LocalTimeOfFields(d.year, d.month, d.day, d.hour, d.minute, 0);
}

// Goes through the calendar fields so that the local time of day stays the same when daylight
// saving begins or ends in between; adding 86400 seconds per day would shift it by an hour.
std::int64_t AddLocalDays(std::int64_t time, int days) {
    std::tm tm{};
    if (!LocalTime(time, tm))
        return time + static_cast<std::int64_t>(days) * 86400;
    return LocalTimeOfFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday + days, tm.tm_hour,
                             tm.tm_min, tm.tm_sec);
}

CalendarDay LocalDayOf(std::int64_t time) {
    std::tm tm{};
    // Rounds down for times before 1970: -1 gives day -1, 31 December 1969, where plain division
    // would give day 0.
    if (!LocalTime(time, tm))
        return CivilFromDays(time >= 0 ? time / 86400 : (time - 86399) / 86400);
    return CivilFromDays(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

CalendarDay CalendarDayAfter(const CalendarDay& day, int days) {
    return CivilFromDays(DaysFromCivil(day.year, day.month, day.day) + days);
}

std::string FormatIsoDay(const CalendarDay& day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buf;
}

TrendDateRange TrendDateRangeOf(const TrendView& view) {
    const CalendarDay first = LocalDayOf(view.origin);
    // Both ends are included: 30 days from 2011-04-01 end on 2011-04-30.
    return {FormatIsoDay(first), FormatIsoDay(CalendarDayAfter(first, view.daysShown - 1))};
}

// Goes through the same days in the same order as the layout's slots and copies the points, so the
// result does not depend on the list afterwards.
std::vector<TrendPoint> SelectVisiblePoints(const TrendView& view, const TrendPointList& list,
                                            int slotCount) {
    std::vector<TrendPoint> out;
    const CalendarDay originDay = LocalDayOf(view.origin);
    for (int k = 0; k < slotCount; ++k) {
        const CalendarDay d = CalendarDayAfter(originDay, k);
        for (std::uint32_t i : list.pointsOfDay(TrendDayKey(d.year, d.month, d.day)))
            out.push_back(list.points[i]);
    }
    return out;
}

std::int64_t TrendSliderOrigin(const TrendPointList& list) {
    return list.points.empty()
               ? TrendDefaultOrigin()
               : AddLocalDays(TrendTimeOf(list.points.front().dateTime), -kTrendOriginLeadDays);
}

int CalendarDaysBetween(const CalendarDay& from, const CalendarDay& to) {
    const std::int64_t d =
        DaysFromCivil(to.year, to.month, to.day) - DaysFromCivil(from.year, from.month, from.day);
    return static_cast<int>(std::clamp<std::int64_t>(d, -1000000, 1000000));
}

int TrendSpanDays(const TrendPointList& list) {
    if (list.points.empty())
        return 0;
    const auto minutes = [](const TrendDate& d) {
        return (DaysFromCivil(d.year, d.month, 1) + d.day - 1) * 1440 + d.hour * 60 + d.minute;
    };
    // Counts full 24-hour periods, not dates: from 5 April 18:00 to 7 April 09:00 is 39 hours and
    // gives 1. A last point earlier than the first gives 0.
    const std::int64_t span =
        (minutes(list.points.back().date) - minutes(list.points.front().date)) / 1440;
    return static_cast<int>(std::clamp<std::int64_t>(span, 0, 1000000));
}

TrendView InitialTrendView(const TrendPointList& list, int series) {
    TrendView view;
    view.series = series;
    if (list.points.empty()) {
        view.origin = TrendDefaultOrigin();
        return view;
    }
    view.hasPoints = true;
    // The newest tests are what a clinic looks at first: the newest day fills the last whole slot.
    view.origin = AddLocalDays(TrendTimeOf(list.points.back().dateTime), 1 - view.daysShown);
    view.personalBest = ComputePersonalBests(list.points);
    // One slot more than the days shown, for the partly visible one at the right edge.
    view.visiblePoints = SelectVisiblePoints(view, list, view.daysShown + 1);
    return view;
}

TrendView InitialTrendView(const CaseList& cases, int series) {
    return InitialTrendView(BuildTrendPoints(cases), series);
}

// Until a view has been written, one is made from the cases, so a report can draw a trend without
// the chart having been opened.
TrendView ReportTrendView(const TrendView& stored, const CaseList& cases) {
    return stored.written ? stored : InitialTrendView(cases);
}
