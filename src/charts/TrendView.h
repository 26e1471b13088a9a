// The state of the trend view and the points it shows, as plain data: the application keeps
// one TrendView for the run (the screen writes it, the report draws from it), so this header
// needs nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kTrendSeriesCount = 6;
inline constexpr int kTrendFvc = 0, kTrendFev1 = 1, kTrendFef25 = 2, kTrendFef75 = 3,
                     kTrendFef2575 = 4, kTrendPef = 5;

// Year, month, day, hour and minute read from fixed positions of a date-time text (characters
// 0-3, 5-6, 8-9, 11-12, 14-15), each as a leading decimal number (0 when there is none).
struct TrendDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    bool operator==(const TrendDate&) const = default;
};

// One case of the trend.
struct TrendPoint {
    std::array<double, kTrendSeriesCount> values{}; // ml or l/min, in series order
    std::string dateTime;                           // the case's date-time text
    TrendDate date;                                 // read from dateTime
    std::int64_t dayKey = 0;                        // TrendDayKey of date (TrendModel.h)
    bool operator==(const TrendPoint&) const = default;
};

// Per series the largest value over all points, truncated to an integer.
using PersonalBests = std::array<int, kTrendSeriesCount>;

// The state of the view. The application keeps one copy for the run; the screen writes it at
// every paint and the report draws from it.
struct TrendView {
    std::int64_t origin = 0; // local calendar time of the x axis' left edge, seconds since 1970
    int yOffset = 0;         // divisions between 0 and the bottom of the y range
    int divisions = 8;
    int daysShown = 10;
    int series = kTrendFev1;
    bool dayMode = true;                   // while daysShown < 30: day numbers, grid and week lines
    bool monthMode = false;                // while daysShown >= 150: "%dmo." labels and years
    std::vector<TrendPoint> visiblePoints; // drawn by the last screen paint, in drawing order
    PersonalBests personalBest{};
    bool hasPoints = false; // the case list had at least one case
    bool written = false;   // a screen paint has written this copy
};
