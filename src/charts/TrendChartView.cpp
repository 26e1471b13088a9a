/*
 * Composes the trend chart into an image and serves paint events from it. A composition draws in
 * units of 5000 per inch, uses up the pending scroll held by the controls and turns the hover
 * entries into window pixels. A paint copies the finished image and composes again only when its
 * size no longer fits the widget.
 */
#include "charts/TrendChartView.h"

#include "base/LanguageTable.h"
#include "canvas/PainterCanvas.h"

#include <QLocale>
#include <QPainter>

TrendChartView::TrendChartView(TrendControls& controls, TrendView& copy,
                               const SystemSettings& settings, QWidget* parent)
    : QWidget(parent), controls_(controls), copy_(copy), settings_(settings) {
    setMouseTracking(true); // the dialog's hover callout follows the mouse over the chart
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrendChartView::redraw() {
    composeNow();
    update();
}

const QImage& TrendChartView::composeNow() {
    const qreal dpr = devicePixelRatioF();
    const QSize px = size() * dpr;
    if (image_.size() != px)
        image_ = QImage(px, QImage::Format_RGB32);
    image_.setDevicePixelRatio(dpr);
    // With no area no painter is opened, so a pending scroll stays pending and the earlier hover
    // entries are kept.
    if (width() <= 0 || height() <= 0)
        return image_;
    const double upx = double(kTrendUnitsPerInch) / logicalDpiX();
    const double upy = double(kTrendUnitsPerInch) / logicalDpiY();
    QPainter painter(&image_);
    PainterCanvas canvas(
        painter, CanvasMapping::ForUnitsPerInch(logicalDpiX(), logicalDpiY(), kTrendUnitsPerInch),
        false, &textCache_);
    hovers_ =
        DrawTrendOnScreen(canvas, TrendFrameOnScreen(width(), height(), upx, upy), controls_.view,
                          controls_.screen, controls_.points, copy_, settings_, texts_);
    // At 96 dpi a pixel is 5000 / 96 = 52.08 units, so an entry at x = 5300 lands on pixel 101,
    // the fraction dropped.
    for (TrendHoverEntry& e : hovers_)
        e.at = {static_cast<int>(e.at.x / upx), static_cast<int>(e.at.y / upy)};
    return image_;
}

void TrendChartView::paintEvent(QPaintEvent*) {
    if (image_.size() != size() * devicePixelRatioF())
        composeNow();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void TrendChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    composeNow();
}

TrendTexts TrendTextsFor(const LanguageTable& language) {
    TrendTexts t = TrendTextsOf(language);
    const QLocale locale = QLocale::system();
    for (int m = 1; m <= 12; ++m)
        t.monthNames[static_cast<std::size_t>(m - 1)] =
            locale.standaloneMonthName(m, QLocale::LongFormat).toStdString();
    return t;
}
