// What the trend dialog's controls do to the view, without a window: opening, the series, the
// time slider and its one-day buttons, the y slider and its step buttons, the x and y zoom
// buttons. The dialog shows this state and repaints the chart after each operation.
#pragma once

#include "cases/CaseStore.h"
#include "charts/TrendChart.h"
#include "charts/TrendModel.h"

// A slider's range and position; a position is always held inside the range.
struct TrendSlider {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int lineStep = 1;
    int pageStep = 1;
    void setRange(int lo, int hi);
    void setPosition(int p);
    bool operator==(const TrendSlider&) const = default;
};

// The vertical slider's range is 0 to this minus Divisions.
inline constexpr int kTrendDivisionRange = 19;
// The horizontal slider reaches this many days past the span of the cases.
inline constexpr int kTrendSliderLeadDays = 50;

class TrendControls {
public:
    // A fresh view of the cases with FEV1 chosen, on the newest days.
    explicit TrendControls(const CaseList& cases);
    // The view the screen left in this run (`left.written`), or else a fresh one: the dialog
    // reopens where the user was, with the sliders where they were.
    TrendControls(const CaseList& cases, const TrendView& left);

    // Another series: the points are built again (the personal bests cover all six already).
    void chooseSeries(int series, const CaseList& cases);
    // The time slider moved to p: a pending scroll of the difference to the last position.
    void horizontalMoved(int p);
    void oneDayBack();
    void oneDayForward();
    // The y slider moved to p: the y offset is the slider's maximum minus p.
    void verticalMoved(int p);
    void yUp();
    void yDown();
    void fewerDays();
    // chartWidthPx: the chart window's width; more days only while a day keeps 2 pixels.
    void moreDays(int chartWidthPx);
    void fewerDivisions();
    void moreDivisions();

    TrendView view; // the dialog's own view; the chart writes the application's copy from it
    TrendScreenState screen;
    TrendPointList points;
    TrendSlider horizontal;
    TrendSlider vertical;
    int lastPosition = 0;

private:
    void updateDayModes();
    void updateVerticalRange();
};
