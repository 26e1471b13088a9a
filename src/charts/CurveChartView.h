// One curve chart of the main window (volume-time or flow-volume): composed off screen with
// DrawCurveChart and shown in one copy; dragging the handle strips next to the axes stretches or
// shrinks an axis. The chart's unit lengths, drags and axis maxima live in a state the view is
// given (the run's, so the report reads the same maxima); the view only draws it.
#pragma once

#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "charts/CurveChart.h"
#include "charts/CurveChartGeometry.h"

#include <QImage>
#include <QWidget>
#include <vector>

class CurveChartView : public QWidget {
    Q_OBJECT
public:
    // The settings are read at every drawing (background, curve colour, predicted overlay mode,
    // and CURVEFIT: the axes fitted to the case shown, until the user drags one).
    CurveChartView(CurveChartKind kind, const SystemSettings& settings, CurveChartState& state,
                   QWidget* parent = nullptr);

    // The case to show: its header, its curve samples (ReadCurveSamples of its file; empty when
    // the file could not be read) and its predicted set in slot order. Redraws.
    void setCase(const CaseHeader& header, std::vector<CurveSample> samples,
                 const PredictedValues& predicted);
    // No case selected: axes, grid and numbers only. Redraws.
    void clearCase();
    // Recompose on the next paint (the main window's redraw message).
    void redraw();
    // Composes now at the current size and returns the image (also what the next paint shows).
    const QImage& composeNow();

    CurveChartKind kind() const { return kind_; }
    // The predicted set the overlay draws (the shown case's).
    const PredictedValues& predicted() const { return predicted_; }
    // Visible range of the axes at the last drawing: seconds and litres (volume-time), litres and
    // litres per second (flow-volume). The report reads them.
    AxisMaxima axisMaxima() const { return state_.maxima; }
    const CurveChartState& chartState() const { return state_; }
    // The plot rectangle in pixels of this widget, where the handle strips are.
    Rect plotRectPixels() const;

signals:
    // An axis drag changed the chart; the main window redraws its evaluation bar after it.
    void axisDragged(CurveChartKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChartDeviceScale deviceScale() const;
    void updateCursor(Point at, bool leftHeld);

    CurveChartKind kind_;
    const SystemSettings& settings_;
    CurveChartState& state_;
    bool hasCase_ = false;
    CaseHeader header_ = DefaultCaseHeader();
    std::vector<CurveSample> samples_;
    PredictedValues predicted_{};
    AxisMaxima caseFit_; // the ranges that hold the case, for the "Fit to the test" setting
    QImage image_;
    bool dirty_ = true;
};
