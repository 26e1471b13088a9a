// The numbers behind the volume-time and flow-volume charts of one case: plot rectangle, axis
// unit lengths and their dragging, scale marks, grid, labels, the predicted overlay and the
// curve's points. Everything here is pure computation; CurveChart.h draws it on a PageCanvas.
// Chart coordinates are 1440 units per inch, origin at the chart's top-left, y downwards.
#pragma once

#include "canvas/PageCanvas.h"
#include "cases/CaseRecord.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class CurveChartKind { VolumeTime = 1024, FlowVolume = 1025 };

inline constexpr int kChartUnitsPerInch = 1440;

// A predicted set in the shared slot order.
enum PredictedSlot {
    kPredFvc,
    kPredFev1,
    kPredPef,
    kPredFev1Pct,
    kPredFef25,
    kPredFef50,
    kPredFef75,
    kPredFef2575,
    kPredictedSlotCount
};
using PredictedValues = std::array<double, kPredictedSlotCount>;

// One axis of one chart: unit lengths are chart units per axis unit (second, litre, l/s).
struct AxisRule {
    int initialDivisor; // initial unit = plot extent / divisor
    int minUnit;
    int maxUnit;
    int fineDivisor; // fine marks every unit / divisor
    int fineFrom;    // fine marks only while the unit lies in [fineFrom, fineTo]
    int fineTo;
    int majorStep; // major marks and numbers every majorStep axis units
};

struct ChartRules {
    AxisRule x;
    AxisRule y;
    const char* title;
    const char* xUnitText;
    const char* yUnitText;
};
const ChartRules& RulesOf(CurveChartKind kind);

// Pixel to chart-unit conversion of the device the chart is shown on.
struct ChartDeviceScale {
    double unitsPerPixelX = 15.0; // 1440 / 96 dpi
    double unitsPerPixelY = 15.0;
    static ChartDeviceScale ForDpi(double dpiX, double dpiY);
    int toUnitsX(int px) const;
    int toUnitsY(int py) const;
};

// The plot inside a chart of the given client size, in pixels: inset on every side by a 25th of
// the client width.
Rect PlotRectPixels(int clientWidthPx, int clientHeightPx);
Rect ToChartUnits(const Rect& pixels, const ChartDeviceScale& scale);

struct AxisUnits {
    int x = 0;
    int y = 0;
    bool operator==(const AxisUnits&) const = default;
};

// Visible range of each axis in its own quantity, kept for the report.
struct AxisMaxima {
    double x = 0;
    double y = 0;
};

// Handle positions in pixels relative to the chart.
struct AxisDrag {
    bool active = false;
    Point previous;
    Point current;
};

// What a chart keeps between drawings for the whole run.
struct CurveChartState {
    bool initialised = false;
    bool userScaled = false; // a drag has changed a unit length
    // "Fit to the test": the axis ranges the initial units show instead of the rule's divisions
    // (0: the rule's), and whether the next drawing must take them up.
    AxisMaxima fit;
    bool refit = false;
    Rect initialPlot;
    AxisUnits units;
    AxisDrag dragX;
    AxisDrag dragY;
    AxisMaxima maxima;
};

// The scales one drawing uses.
struct ChartScales {
    int ux = 0;
    int uy = 0;
    bool fineX = false;
    bool fineY = false;
    int xMaxValue = 0; // highest x number and major mark, in axis units
    int yMaxValue = 0;
};

AxisUnits InitialUnits(CurveChartKind kind, const Rect& plot);
// u · (current − origin) / (previous − origin), rounded and clamped to the rule's range. A
// previous position on or behind the origin leaves the unit as it is.
int RescaleUnit(const AxisRule& rule, int unit, int originToCurrent, int originToPrevious);
// The unit lengths of the next drawing: initial ones on the first drawing (and, until the user
// has dragged, whenever the plot size changes), otherwise rescaled by active drags. Makes each
// handle's current position its previous one.
ChartScales PrepareChartScales(CurveChartState& state, CurveChartKind kind, const Rect& plot,
                               const ChartDeviceScale& device);
AxisMaxima ComputeAxisMaxima(const Rect& plot, AxisUnits units);
// The axis ranges that hold one case ("Fit to the test"): seconds and litres of the curve, or
// litres and l/s, with the predicted overlay (FVC and PEF; the volume-time FVC circle stands at
// 6 s) kept in view. Each is a tenth above the largest value, rounded up to the axis' number step,
// at least one step.
AxisMaxima FitAxisMaxima(CurveChartKind kind, std::span<const CurveSample> samples, int stepVolume,
                         const PredictedValues& predicted);
// Unit lengths showing `maxima` on `plot`, held in the rule's range.
AxisUnits FitUnits(CurveChartKind kind, const Rect& plot, const AxisMaxima& maxima);
// Scales of a chart drawn elsewhere (a report page) showing the same axis ranges as the screen:
// plot extent ÷ maximum and the maxima themselves, truncated; no fine marks.
ChartScales ScalesFromMaxima(const Rect& plot, const AxisMaxima& maxima);

// Axis dragging by the handle strips: 20 pixels left of the plot (y) and below it (x).
enum class ChartAxis { None, X, Y };
enum class ChartCursor { Normal, XHandle, YHandle, Hover };
ChartAxis HandleStripAt(const Rect& plotPx, Point px);
void ChartButtonDown(CurveChartState& state, const Rect& plotPx, Point px);
// Returns true when the chart must be redrawn.
bool ChartMouseMove(CurveChartState& state, const Rect& plotPx, Point px, bool leftButtonOnly);
ChartCursor ChartCursorAt(const CurveChartState& state, const Rect& plotPx, Point px,
                          bool leftButtonHeld);

// Sizes and colours that differ between the screen and the report pages.
struct ChartStyle {
    int tickLength = 50;
    int yNumberGap = 15; // right edge of the y numbers, left of the y axis
    // Left edge of the y unit label ("[ l ]"), right of the y axis. The pages set it: there the
    // top y number ends at the axis and would run into the unit.
    int yUnitInset = 0;
    Font labelFont{"宋体", 200, 90, 0, kFontWeightNormal};
    bool fillChart = true;      // the whole chart area in chartColour
    bool titleFromPlot = false; // title at L + (R − L)/2 instead of (R − L)/2
    Colour chartColour = 0xF2DED5;
    Colour axisColour = 0xB57160;
    Colour gridColour = 0xC0C0C0;
    Colour warningColour = 0x0000FF;
    bool smoothCurve = true;  // anti-aliased and clipped; else plain segments starting in the plot
    bool blackCurve = false;  // paper prints the curve black instead of the curve colour setting
    bool circlesOnly = false; // predicted overlay always as circles
    int circleRadius = 60;
    int circlePenWidth = 30;
    Colour circleColour = 0x00FF00;
    Colour areaColour = 0xE1E1C8;
    std::string title; // the chart's title when not empty ("L-T", "V-L" otherwise)
};

struct Segment {
    Point a;
    Point b;
    bool operator==(const Segment&) const = default;
};

struct ChartText {
    std::string text;
    Rect box;
    unsigned format = 0;
};

struct ChartLayout {
    Segment yAxis;
    Segment xAxis;
    std::vector<Segment> fineMarks;
    std::vector<Segment> grid;
    std::vector<Segment> majorMarks;
    Point titleAt;
    std::string title;
    bool titleWarning = false;
    std::vector<ChartText> xNumbers;
    std::vector<ChartText> yNumbers;
    ChartText xUnit;
    ChartText yUnit;
};

ChartLayout ComputeChartLayout(CurveChartKind kind, const Rect& chart, const Rect& plot,
                               const ChartScales& scales, bool plausible, const ChartStyle& style);

// The measured curve from the origin (L, B); step volume in 0.1 ml.
std::vector<Point> VolumeTimePoints(const Rect& plot, int ux, int uy,
                                    std::span<const CurveSample> samples, int stepVolume);
std::vector<Point> FlowVolumePoints(const Rect& plot, int ux, int uy,
                                    std::span<const CurveSample> samples, int stepVolume);
std::vector<Point> CurvePoints(CurveChartKind kind, const Rect& plot, int ux, int uy,
                               std::span<const CurveSample> samples, int stepVolume);
// Flow in l/s over a sample whose neighbours' time stamps are given; false for a zero interval.
bool SampleFlow(int stepVolume, std::int64_t timeBefore, std::int64_t timeAfter, double& flow);

struct PredictedOverlay {
    std::vector<Point> points;  // P1 … Pn
    std::vector<Point> circles; // the points whose circle is drawn
    std::vector<Point> area;    // the shaded polygon, empty when circles are shown
};
// predictedSetting: 1 = points, 0 = area (flow-volume only; volume-time always shows points).
PredictedOverlay ComputePredictedOverlay(CurveChartKind kind, const Rect& plot, int ux, int uy,
                                         const PredictedValues& predicted, int predictedSetting,
                                         const ChartStyle& style);
