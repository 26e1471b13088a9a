/*
 * Turns slider moves and button clicks into changes of the view. Moves in time do not touch the
 * view's origin here: they leave a direction and a number of days in the screen state, which the
 * next composition of the chart applies. A second move before that composition replaces the first,
 * so the caller redraws after each one. Vertical moves and zooms change the view's offset,
 * divisions and days directly.
 */
#include "charts/TrendControls.h"

#include <algorithm>

void TrendSlider::setRange(int lo, int hi) {
    minimum = lo;
    maximum = std::max(lo, hi);
    setPosition(position);
}

void TrendSlider::setPosition(int p) {
    position = std::clamp(p, minimum, maximum);
}

TrendControls::TrendControls(const CaseList& cases) : TrendControls(cases, TrendView{}) {}

TrendControls::TrendControls(const CaseList& cases, const TrendView& left)
    : points(BuildTrendPoints(cases)) {
    view = InitialTrendView(points, kTrendFev1);
    if (left.written) {
        view.origin = left.origin;
        view.yOffset = left.yOffset;
        view.divisions = left.divisions;
        view.daysShown = left.daysShown;
        view.series = std::clamp(left.series, 0, kTrendSeriesCount - 1);
    }
    view.visiblePoints.clear(); // the chart fills the application's copy when it paints
    updateDayModes();
    horizontal.setRange(0, TrendSpanDays(points) + kTrendSliderLeadDays);
    // The slider counts days from 5 days before the oldest case; it stands where the view is.
    const int position =
        CalendarDaysBetween(LocalDayOf(TrendSliderOrigin(points)), LocalDayOf(view.origin));
    horizontal.setPosition(position);
    // Taken after clamping, so that the first move is measured from where the slider really
    // stands.
    lastPosition = horizontal.position;
    vertical.lineStep = 1;
    vertical.pageStep = 1;
    updateVerticalRange();
}

void TrendControls::chooseSeries(int series, const CaseList& cases) {
    points = BuildTrendPoints(cases);
    view.series = std::clamp(series, 0, kTrendSeriesCount - 1);
}

void TrendControls::horizontalMoved(int p) {
    p = std::max(0, p);
    const int q = lastPosition;
    if (p > q) {
        screen.pending = TrendScroll::Forward;
        screen.stepDays = p - q;
    } else if (p < q) {
        screen.pending = TrendScroll::Back;
        screen.stepDays = q - p;
    } else {
        screen.pending = TrendScroll::None;
        screen.stepDays = 1;
    }
    // With the last position at 40, a move to 47 asks for 7 days forward; without this update the
    // next move would count those days again.
    lastPosition = p;
}

void TrendControls::oneDayBack() {
    horizontal.setPosition(std::max(0, horizontal.position - horizontal.lineStep));
    horizontalMoved(horizontal.position);
}

void TrendControls::oneDayForward() {
    horizontal.setPosition(horizontal.position + horizontal.lineStep);
    horizontalMoved(horizontal.position);
}

void TrendControls::verticalMoved(int p) {
    p = std::max(0, p);
    view.yOffset = std::max(0, vertical.maximum - p);
    screen.pending = TrendScroll::None;
}

void TrendControls::yUp() {
    vertical.setPosition(std::max(0, vertical.position - vertical.lineStep));
    verticalMoved(vertical.position);
}

void TrendControls::yDown() {
    vertical.setPosition(vertical.position + vertical.lineStep);
    verticalMoved(vertical.position);
}

void TrendControls::updateDayModes() {
    // Below 30 days the chart is in day mode, from 150 in month mode, and from 30 to 149 in
    // neither.
    if (view.daysShown < 30) {
        horizontal.lineStep = 1;
        horizontal.pageStep = 7;
        view.dayMode = true;
        view.monthMode = false;
    } else {
        horizontal.lineStep = 7;
        horizontal.pageStep = 30;
        view.dayMode = false;
        view.monthMode = view.daysShown >= 150;
    }
}

void TrendControls::fewerDays() {
    if (view.daysShown <= 2) {
        view.daysShown = 2;
        return;
    }
    view.daysShown -= 2;
    screen.pending = TrendScroll::Forward; // by StepDays: centred while that is 1
    updateDayModes();
}

void TrendControls::moreDays(int chartWidthPx) {
    // A 700-pixel chart loses 35 pixels at each side; 630 / 315 is 2 and lets the view grow, 630 /
    // 317 is 1 and stops it.
    if ((chartWidthPx - 2 * (chartWidthPx / 20)) / view.daysShown <= 1)
        return;
    view.daysShown += 2;
    screen.pending = TrendScroll::Back;
    updateDayModes();
}

void TrendControls::updateVerticalRange() {
    // With 5 divisions and an offset of 3 the range is 0 to 14 and the position 11.
    vertical.setRange(0, kTrendDivisionRange - view.divisions);
    vertical.setPosition(vertical.maximum - view.yOffset);
}

void TrendControls::fewerDivisions() {
    screen.pending = TrendScroll::None;
    const bool even = view.divisions % 2 == 0;
    // Steps of two keep the parity, so even counts end at 2 and odd ones at 3. Seven divisions
    // from offset 2 become five from offset 3: one goes at each end.
    if ((even && view.divisions > 2) || (!even && view.divisions > 3)) {
        view.divisions -= 2;
        view.yOffset += 1;
    } else {
        view.divisions = even ? 2 : 3;
    }
    updateVerticalRange();
}

void TrendControls::moreDivisions() {
    screen.pending = TrendScroll::None;
    if (vertical.maximum > 0) {
        // At position 0 the view already touches the top of the range, so it grows by one,
        // downwards: 17 from offset 2 become 18 from offset 1.
        view.divisions += vertical.position != 0 ? 2 : 1;
        view.yOffset = std::max(0, view.yOffset - 1);
    }
    updateVerticalRange();
}
