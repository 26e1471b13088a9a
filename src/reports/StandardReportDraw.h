// The pictures of the standard page: the z-score scale of one set's rows and the two charts of a
// session's acceptable manoeuvres. Inside the reports folder only; StandardReport.cpp lays them
// out.
#pragma once

#include "canvas/PageCanvas.h"
#include "reports/StandardSession.h"

#include <array>

// The sets' colours on the page, baseline first, in the curves, the legend and the picture.
inline constexpr std::array<Colour, 2> kStandardSetColours{0xB45014,  // RGB(20, 80, 180)
                                                           0x1E1EC8}; // RGB(200, 30, 30)

// The scale's numbers −5 .. +3 over `picture` (one text row high).
void DrawStandardZScale(PageCanvas& canvas, const Rect& numbers, const Rect& picture);
// The LLN shading and line over rows of `rowHeight` from `top` and one marker a measure.
void DrawStandardZRows(PageCanvas& canvas, const Rect& picture, int top, int rowHeight,
                       const SetGli& gli, Colour colour, int lineWidth);

// The flow-volume chart (2 l/s to 1 l) and the volume-time chart (from 1 s before time zero) of
// every acceptable manoeuvre of each set, each set in its colour.
void DrawStandardFlowVolume(PageCanvas& canvas, const Rect& chart, const ReportData& data,
                            const StandardSession& session, int lineWidth);
void DrawStandardVolumeTime(PageCanvas& canvas, const Rect& chart, const ReportData& data,
                            const StandardSession& session, int lineWidth);
