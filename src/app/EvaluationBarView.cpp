/*
 * Draws a percent as a segmented bar and offers the same percent to screen readers. draw stores
 * the value and has compose paint the layout from LayoutEvaluationBar into picture_; a resize
 * composes again from the stored value, and paintEvent copies the picture. The accessible side
 * reads the percent from the view when asked, so it needs no update of its own.
 */
#include "app/EvaluationBarView.h"

#include "eval/DisplayValues.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace {
// Colours are 0x00BBGGRR.
QColor FromColour(Colour c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Right and bottom are exclusive; a one-pixel pen draws on the first and last pixel inside.
QRect Inside(const BarRect& r) {
    // With a one-pixel pen drawRect covers one pixel more than the width: left 1 and right 11 give
    // a width of 9, drawn on pixels 1 to 10. The limit of 0 keeps tiny boxes from getting a
    // negative size.
    return QRect(r.left, r.top, std::max(0, r.right - r.left - 1),
                 std::max(0, r.bottom - r.top - 1));
}
} // namespace

namespace {

// The bar as a progress bar of 0 to the largest percent it draws, valued at its percent.
class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleBar(EvaluationBarView* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The caller gets a void pointer, so it must be cast to the exact base first; with two
        // base classes their addresses can differ.
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(qRound(bar()->percent())) + QStringLiteral(" %");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return qRound(bar()->percent()); }
    void setCurrentValue(const QVariant&) override {}      // shows, never sets
    QVariant maximumValue() const override { return 100; } // the bar is full at 100 %
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    EvaluationBarView* bar() const { return static_cast<EvaluationBarView*>(widget()); }
};

QAccessibleInterface* BarFactory(const QString& className, QObject* object) {
    // Returning null for other classes leaves them to the other factories and to Qt's own.
    if (className == QLatin1String("EvaluationBarView"))
        if (auto* bar = qobject_cast<EvaluationBarView*>(object))
            return new AccessibleBar(bar);
    return nullptr;
}

} // namespace

void InstallEvaluationBarAccessibility() {
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(BarFactory);
    installed = true;
}

EvaluationBarView::EvaluationBarView(QWidget* parent) : QWidget(parent) {
    // The picture covers the whole control, so nothing behind it needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EvaluationBarView::draw(double percent) {
    percent_ = percent;
    compose();
    update();
}

void EvaluationBarView::resizeEvent(QResizeEvent*) {
    compose();
}

void EvaluationBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void EvaluationBarView::compose() {
    // A pixmap of zero width or height is null and cannot be painted on, so a collapsed control
    // still gets one pixel.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    const EvaluationBar bar = LayoutEvaluationBar(w, h, percent_);
    // Stored before the early return below, so the count is current even when the control is too
    // narrow to draw segments.
    segments_ = bar.count;
    picture_ = QPixmap(w, h);
    picture_.fill(FromColour(kBarFieldColour));
    QPainter p(&picture_);
    p.setPen(FromColour(kBarOutlineColour));
    p.setBrush(FromColour(kBarFieldColour));
    p.drawRect(Inside(bar.box));
    if (bar.segmentWidth <= 0)
        return;
    p.setPen(FromColour(kSegmentOutlineColour));
    // drawRoundedRect takes radii, while the constant gives the full corner size.
    const qreal corner = kSegmentCornerSize / 2.0;
    for (int k = 0; k < bar.count; ++k) {
        p.setBrush(FromColour(bar.segments[k].fill));
        p.drawRoundedRect(Inside(bar.segments[k].rect), corner, corner);
    }
}
