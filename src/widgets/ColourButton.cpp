/*
 * Paints a push button as a swatch of its colour and lets a click change that colour through a
 * picker. The popup's choice goes through setColour like a change made from code, so the repaint,
 * the description for screen readers and colourChanged stay in one place.
 */
#include "widgets/ColourButton.h"

#include "widgets/ColourPopup.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { openPicker(); });
}

void ColourButton::setColour(std::uint32_t colour) {
    // An unchanged colour sends no signal, so a listener that sets the same colour back starts no
    // loop.
    if (colour == colour_)
        return;
    colour_ = colour;
    // The face shows the colour; a screen reader reads it as its value.
    setAccessibleDescription(ColourToQColor(colour_).name(QColor::HexRgb).toUpper());
    update();
    emit colourChanged(colour_);
}

ColourPopup* ColourButton::openPicker() {
    auto* popup = new ColourPopup(colour_, othersText_, this); // deletes itself on close
    connect(popup, &ColourPopup::colourPicked, this, &ColourButton::setColour);
    popup->popup(mapToGlobal(QPoint(width() + kPickerGap, 0)));
    return popup;
}

void ColourButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // A sixth of the shorter side, but at least 3 pixels: a height of 24 gives 4, a height of 12
    // gives 3.
    const int inset = std::max(3, std::min(width(), height()) / 6);
    const QRect face = rect().adjusted(inset, inset, -inset, -inset);
    painter.fillRect(face, ColourToQColor(colour_));
    painter.setPen(isEnabled() ? QColor(64, 64, 64) : QColor(160, 160, 160));
    painter.drawRect(face.adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
