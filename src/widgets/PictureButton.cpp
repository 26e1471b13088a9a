#include "widgets/PictureButton.h"

#include <QFile>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

// The resources live in a static library: referencing their initialiser keeps the linker from
// dropping them.
static void InitWidgetResources() {
    Q_INIT_RESOURCE(widgets);
}

QIcon KitIcon(const QString& name) {
    static const bool initialised = (InitWidgetResources(), true);
    (void)initialised;
    const QString file = QStringLiteral(":/widgets/icons/%1.svg").arg(name);
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

PictureButton::PictureButton(const QString& iconName, QWidget* parent) : QToolButton(parent) {
    setIcon(KitIcon(iconName));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Like any push button of the window: a click or Tab gives it the focus, Space presses it.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fitIcon();
}

void PictureButton::setTexts(const QString& caption, const QString& tooltip) {
    setText(caption);
    setToolTip(tooltip);
    fitIcon();
}

void PictureButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    fitIcon();
}

// A long caption gets a smaller font rather than being cut; the icon takes what the caption's
// line leaves of the height, square, never under 12 pixels.
qreal PictureButton::fittingPointSize() const {
    QFont f = parentWidget() ? parentWidget()->font() : QFont();
    const int room = width() - 6;
    while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(text()) > room)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    return f.pointSizeF();
}

void PictureButton::setPointSizeCeiling(qreal size) {
    ceiling_ = size;
    fitIcon();
}

void PictureButton::fitIcon() {
    QFont f = parentWidget() ? parentWidget()->font() : QFont();
    const qreal fits = fittingPointSize();
    f.setPointSizeF(ceiling_ > 0 ? std::min(fits, ceiling_) : fits);
    setFont(f);
    const int textHeight = text().isEmpty() ? 0 : QFontMetrics(font()).height();
    const int side = std::max(12, std::min(width() - 8, height() - textHeight - 10));
    setIconSize(QSize(side, side));
}
