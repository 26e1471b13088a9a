// Draws the volume-time ("L-T") and flow-volume ("V-L") chart of one case on a PageCanvas: the
// screen view composes it off screen, the report draws the same picture at its own place and
// scales.
#pragma once

#include "base/SystemSettings.h"
#include "canvas/PageCanvas.h"
#include "cases/CaseRecord.h"
#include "charts/CurveChartGeometry.h"

#include <span>

// What one chart shows. Without a case there is no overlay and no curve.
struct CurveChartContent {
    bool hasCase = false;
    CaseHeader header = DefaultCaseHeader();
    std::span<const CurveSample> samples; // empty when the case file could not be read
    PredictedValues predicted{};
};

// Everything of a chart at given scales, in chart units: the fills, axes, marks, overlay, grid,
// texts and curve. The report calls this with its own rectangles, scales and style.
void DrawChartAtScales(PageCanvas& canvas, CurveChartKind kind, const Rect& chart, const Rect& plot,
                       const ChartScales& scales, const CurveChartContent& content,
                       const SystemSettings& settings, const ChartStyle& style);

// Only the curve of a case, in `colour`, clipped or started in the plot as the style says: a
// second curve on a chart already drawn.
void DrawCaseCurve(PageCanvas& canvas, CurveChartKind kind, const Rect& plot,
                   const ChartScales& scales, const CurveChartContent& content, Colour colour,
                   const ChartStyle& style);

// The chart as the main window shows it, at 1440 units per inch on a device of the given scale,
// for a chart of clientWidthPx × clientHeightPx pixels. Sets the unit lengths on the first
// drawing, applies the axis drags, and keeps the axis maxima in the state.
void DrawCurveChart(PageCanvas& canvas, CurveChartState& state, CurveChartKind kind,
                    int clientWidthPx, int clientHeightPx, const ChartDeviceScale& device,
                    const CurveChartContent& content, const SystemSettings& settings);
