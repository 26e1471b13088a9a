/*
 * Draws a percent as a row of 1 to 20 coloured segments, one for each full 5 percent. Both draw
 * and resizeEvent go through compose, which paints the whole control into picture_; paintEvent
 * just copies that pixmap.
 */
#include "app/CCasePanelBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Colours are 0x00BBGGRR.
QColor FromColour(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int BarSegments(double percent) {
    const double n = std::trunc(percent * 0.2);
    // Written as a negation so that NaN also gives one segment; 47 gives 9, and 4 gives 1.
    if (!(n >= 1))
        return 1;
    return n > 20 ? 20 : static_cast<int>(n);
}

QColor SegmentColour(int k) {
    const int d = 3825 - 255 * (k - 1);
    // Green rises up to k = 16, which is yellow; from 17 on red falls instead, from 192 down to 0
    // at k = 20.
    if (d > -255)
        return QColor(255, 255 * k / 16, 0);
    return QColor(255 + d / 4, 255, 0);
}
} // namespace

EvaluationBarView::EvaluationBarView(QWidget* parent) : QWidget(parent) {
    // The picture covers the whole control, so nothing behind it needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EvaluationBarView::draw(double percent) {
    percent_ = percent;
    compose();
    update();
}

void EvaluationBarView::resizeEvent(QResizeEvent*) { compose(); }

void EvaluationBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void EvaluationBarView::compose() {
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    picture_ = QPixmap(w, h);
    const QColor back = FromColour(0xF2DED5);
    picture_.fill(back);
    QPainter p(&picture_);
    // 20 segments need 21 single pixels around and between them: a width of 221 gives c = 10, and
    // below 41 no segment fits.
    const int c = (w - 21) / 20;
    // Rectangle edges are inclusive here: a box from x0 to x1 (exclusive) is x1 - x0 - 1 wide.
    p.setPen(Qt::white);
    p.setBrush(back);
    p.drawRect(0, 0, 20 * c + 21 - 1, h - 1);

    segments_ = BarSegments(percent_);
    if (c <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    for (int k = 1; k <= segments_; ++k) {
        const int x = 1 + (k - 1) * (c + 1);
        p.setBrush(SegmentColour(k));
        p.drawRoundedRect(QRect(x, 1, c - 1, h - 3), 2.5, 2.5);
    }
}
