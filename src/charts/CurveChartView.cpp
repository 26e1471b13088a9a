/*
 * Keeps a ready picture of the chart in image_ and answers paint events by copying it. A new case,
 * a resize or an axis drag only marks the picture stale, and the next paint recomposes it through
 * DrawCurveChart. Mouse events act on state_, which belongs to the caller and carries the unit
 * lengths from one drawing to the next.
 */
#include "charts/CurveChartView.h"

#include "canvas/PainterCanvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The casts cut the fraction off towards zero, so a pointer at 12.9 counts as pixel 12.
Point ToPoint(const QPointF& p) {
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

} // namespace

CurveChartView::CurveChartView(CurveChartKind kind, const SystemSettings& settings,
                               CurveChartState& state, QWidget* parent)
    : QWidget(parent), kind_(kind), settings_(settings), state_(state) {
    setMouseTracking(true); // the hover cursor near the axes
    // Qt no longer erases the widget before a paint, so paintEvent has to cover all of it; the
    // picture does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CurveChartView::setCase(const CaseHeader& header, std::vector<CurveSample> samples,
                             const PredictedValues& predicted) {
    hasCase_ = true;
    header_ = header;
    samples_ = std::move(samples);
    predicted_ = predicted;
    // Must read the member: the parameter samples has been moved from.
    caseFit_ = FitAxisMaxima(kind_, samples_, header_.stepVolume, predicted_);
    redraw();
}

void CurveChartView::clearCase() {
    hasCase_ = false;
    header_ = DefaultCaseHeader();
    samples_.clear();
    predicted_ = {};
    caseFit_ = {};
    redraw();
}

void CurveChartView::redraw() {
    dirty_ = true;
    update();
}

ChartDeviceScale CurveChartView::deviceScale() const {
    return ChartDeviceScale::ForDpi(logicalDpiX(), logicalDpiY());
}

Rect CurveChartView::plotRectPixels() const {
    return PlotRectPixels(width(), height());
}

const QImage& CurveChartView::composeNow() {
    const qreal dpr = devicePixelRatioF();
    const QSize px = size() * dpr;
    if (image_.size() != px)
        image_ = QImage(px, QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    dirty_ = false;
    if (width() <= 0 || height() <= 0)
        return image_;
    // Each case, and each change of the setting, starts from the fitted (or the rule's) axes.
    const AxisMaxima fit = settings_.curveFit == 1 && hasCase_ ? caseFit_ : AxisMaxima{};
    // Compared with the fit held in the shared state, so recomposing with unchanged ranges leaves
    // a dragged axis as the user set it.
    if (fit.x != state_.fit.x || fit.y != state_.fit.y) {
        state_.fit = fit;
        state_.userScaled = false;
        state_.refit = true;
    }
    const ChartDeviceScale device = deviceScale();
    QPainter painter(&image_);
    PainterCanvas canvas(
        painter, CanvasMapping::ForUnitsPerInch(logicalDpiX(), logicalDpiY(), kChartUnitsPerInch));
    CurveChartContent content;
    content.hasCase = hasCase_;
    content.header = header_;
    content.samples = samples_;
    content.predicted = predicted_;
    DrawCurveChart(canvas, state_, kind_, width(), height(), device, content, settings_);
    return image_;
}

void CurveChartView::paintEvent(QPaintEvent*) {
    // The size test also catches a changed device pixel ratio, which does not set dirty_.
    if (dirty_ || image_.size() != size() * devicePixelRatioF())
        composeNow();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void CurveChartView::resizeEvent(QResizeEvent* event) {
    dirty_ = true;
    QWidget::resizeEvent(event);
}

void CurveChartView::updateCursor(Point at, bool leftHeld) {
    switch (ChartCursorAt(state_, plotRectPixels(), at, leftHeld)) {
    case ChartCursor::XHandle:
        setCursor(Qt::SizeHorCursor);
        break;
    case ChartCursor::YHandle:
        setCursor(Qt::SizeVerCursor);
        break;
    case ChartCursor::Hover:
        setCursor(Qt::PointingHandCursor);
        break;
    case ChartCursor::Normal:
        unsetCursor();
        break;
    }
}

void CurveChartView::mousePressEvent(QMouseEvent* event) {
    const Point at = ToPoint(event->position());
    if (event->button() == Qt::LeftButton)
        ChartButtonDown(state_, plotRectPixels(), at);
    updateCursor(at, event->buttons() & Qt::LeftButton);
    QWidget::mousePressEvent(event);
}

void CurveChartView::mouseMoveEvent(QMouseEvent* event) {
    const Point at = ToPoint(event->position());
    // Equality, not a mask: with a second button held as well, the move does not count as left
    // only.
    const bool leftOnly = event->buttons() == Qt::LeftButton;
    if (ChartMouseMove(state_, plotRectPixels(), at, leftOnly)) {
        // This only schedules a paint, so during the signal below axisMaxima() still gives the
        // previous drawing's ranges unless composeNow() is called first.
        redraw();
        emit axisDragged(kind_);
    }
    updateCursor(at, event->buttons() & Qt::LeftButton);
}

void CurveChartView::mouseReleaseEvent(QMouseEvent* event) {
    // On release, buttons() no longer contains the button let go, so the cursor falls back to its
    // unpressed form.
    updateCursor(ToPoint(event->position()), event->buttons() & Qt::LeftButton);
    QWidget::mouseReleaseEvent(event);
}
