// The trend of a user's cases: the six series it can show, one point per case, the personal
// bests, the view state the screen writes and the report draws from, and the calendar arithmetic
// of the x axis (local time, whole calendar days). Pure computation; TrendChart.h draws it.
#pragma once

#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "charts/TrendView.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TrendUnit { Millilitres, LitresPerMinute };

struct TrendSeries {
    const char* label;
    double CaseResults::*field; // litres or litres per second
    double scale;               // to ml or l/min
    TrendUnit unit;
    int step; // value per division
    std::string_view colourKey;
    Colour SystemSettings::*colour;
};

// The table of the six series, in series order. Series 2 ("FEF25") shows the FEF25 flow the
// main window shows: FEF50 is stored as 0 by every downloaded case. Its colour keeps the key
// FEF50COLOR that settings files already carry.
const std::array<TrendSeries, kTrendSeriesCount>& TrendSeriesTable();
const TrendSeries& TrendSeriesOf(int series); // an index outside 0..5 gives series 1 (FEV1)
inline bool IsVolumeSeries(int series) {
    return TrendSeriesOf(series).unit == TrendUnit::Millilitres;
}

// The fields of a date-time text at their fixed positions (TrendDate).
TrendDate ParseTrendDate(std::string_view text);
// A key equal for equal (year, month, day) and ordered like them.
std::int64_t TrendDayKey(int year, int month, int day);

TrendPoint MakeTrendPoint(const CaseResults& results, std::string_view dateTime);

// The points of a case list, oldest first, and an index that finds a day's points without
// walking the whole list.
struct TrendPointList {
    std::vector<TrendPoint> points;
    // Indices into points, ordered by day and, within a day, by list position.
    std::vector<std::uint32_t> byDay;

    // The points of one day in list order, as indices into points.
    std::span<const std::uint32_t> pointsOfDay(std::int64_t dayKey) const;
};
// The case list is newest first, so it is read from its end.
TrendPointList BuildTrendPoints(const CaseList& cases);
// The same for points already in order (the report's stored visible points).
TrendPointList TrendPointListOf(std::vector<TrendPoint> points);

// A value truncated to an integer; NaN and values beyond the int range are held at 0 and at the
// range's ends (a damaged case file must not make the conversion undefined).
int TruncateToInt(double value);

// Per series the largest truncated value over the points; all 0 without points.
PersonalBests ComputePersonalBests(std::span<const TrendPoint> points);

inline constexpr int kTrendInitialDivisions = 8;
inline constexpr int kTrendInitialDaysShown = 10;
inline constexpr int kTrendOriginLeadDays = 5;

// The left edge of the axis when there are no cases: 2010-01-01 08:02:00 local time.
std::int64_t TrendDefaultOrigin();
// The local calendar time of a date-time text's fields (seconds 0). A time the system calendar
// cannot represent reads as the fields on the proleptic calendar in UTC.
std::int64_t TrendTimeOf(std::string_view dateTime);

// Whole days from the oldest point to the newest, by their wall-clock fields (0 without points).
int TrendSpanDays(const TrendPointList& list);

// Where the time slider's position 0 puts the axis' left edge: 5 days before the oldest case (the
// default origin without cases).
std::int64_t TrendSliderOrigin(const TrendPointList& list);

// The view the trend dialog opens with for this case list: the initial values, the Origin so
// that the newest case's day is the last whole day shown (the right edge), the personal bests of
// all cases, and the visible points of that view. The report draws this when the trend was never
// shown on screen in the run.
TrendView InitialTrendView(const CaseList& cases, int series = kTrendFev1);
TrendView InitialTrendView(const TrendPointList& points, int series = kTrendFev1);
// What the report's trend slot draws: the stored view once the screen has written it, else the
// initial view of the case list.
TrendView ReportTrendView(const TrendView& stored, const CaseList& cases);

// Calendar arithmetic in local time. A day step keeps the wall-clock time and moves the date by
// whole calendar days, so a change of clock never skips or repeats a day.
std::int64_t AddLocalDays(std::int64_t time, int days);
struct CalendarDay {
    int year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4; // 0 Sunday … 6 Saturday
    bool operator==(const CalendarDay&) const = default;
};
// The local calendar day of a time, and the day `days` later on the calendar.
CalendarDay LocalDayOf(std::int64_t time);
CalendarDay CalendarDayAfter(const CalendarDay& day, int days);
// Calendar days from `from` to `to` (negative when `to` is earlier).
int CalendarDaysBetween(const CalendarDay& from, const CalendarDay& to);
// "%Y-%m-%d" of a day.
std::string FormatIsoDay(const CalendarDay& day);

// The first and the last day the view shows, "%Y-%m-%d", for the report settings dialog.
struct TrendDateRange {
    std::string first;
    std::string last;
};
TrendDateRange TrendDateRangeOf(const TrendView& view);

// The points of the first slotCount days the view shows, in drawing order (day by day, list
// order within a day). The screen lays its slots by its plot width; without one (the initial
// view) DaysShown + 1 slots are taken, as on any plot wider than DaysShown squared units.
std::vector<TrendPoint> SelectVisiblePoints(const TrendView& view, const TrendPointList& list,
                                            int slotCount);
