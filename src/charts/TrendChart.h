// Draws the trend of a user's cases on a PageCanvas. One renderer serves the screen, the printer
// and preview, and the PDF: the targets differ only in their TrendTarget record, so the report
// draws the stored view on its page with DrawTrend and no drawing code of its own.
#pragma once

#include "base/SystemSettings.h"
#include "canvas/PageCanvas.h"
#include "charts/TrendGeometry.h"
#include "charts/TrendModel.h"

#include <vector>

// The chart window's own state, set by the trend dialog and applied at the next paint.
enum class TrendScroll { None, Back, Forward };
struct TrendScreenState {
    TrendScroll pending = TrendScroll::None;
    int stepDays = 1; // days per pending scroll; keeps its last value
};

// Moves the view's Origin stepDays calendar days back or forward and clears the pending scroll.
void ApplyPendingScroll(TrendView& view, TrendScreenState& screen);

// The trend on a report page, from the stored view and its visible points, in the band's
// rectangle: no scroll, no hover entries, nothing written.
void DrawTrend(PageCanvas& canvas, const Rect& band, const TrendView& view,
               const TrendTarget& target, const SystemSettings& settings, const TrendTexts& texts);

// The trend on screen (units of ScreenTrendTarget, 5000 per inch): applies the pending scroll to
// `view`, writes it with the points drawn into `copy` (the application's view), draws, and
// returns the hover entries in units.
std::vector<TrendHoverEntry> DrawTrendOnScreen(PageCanvas& canvas, const TrendFrame& frame,
                                               TrendView& view, TrendScreenState& screen,
                                               const TrendPointList& points, TrendView& copy,
                                               const SystemSettings& settings,
                                               const TrendTexts& texts);

// The drawing itself, for a layout computed for `target`.
void DrawTrendLayout(PageCanvas& canvas, const TrendFrame& frame, const TrendLayout& layout,
                     int series, const TrendTarget& target, const SystemSettings& settings);
