/*
 * Wraps the application's style and adds a focus mark to push buttons and to the frames of scroll
 * areas. The base style draws first and the mark goes on top, since the base would otherwise paint
 * over it.
 */
#include "widgets/FocusStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

namespace {

// A mouse click sets State_HasFocus as well; the second flag limits the mark to windows where the
// keyboard has moved the focus.
bool KeyboardFocus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) &&
           (option->state & QStyle::State_KeyboardFocusChange);
}

class FocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (!KeyboardFocus(option))
            return;
        if (element == CE_PushButton && qobject_cast<const QPushButton*>(widget)) {
            // Inside the bevel, as the base style's own focus frame sits on other buttons.
            QStyleOptionFocusRect focus;
            // Copies the part that both option types share, such as state and palette; the
            // rectangle is then replaced.
            focus.QStyleOption::operator=(*option);
            focus.rect = option->rect.adjusted(3, 3, -3, -3);
            QProxyStyle::drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        } else if (element == CE_ShapedFrame && qobject_cast<const QAbstractScrollArea*>(widget)) {
            outline(option->rect, option->palette, painter);
        }
    }

private:
    static void outline(const QRect& r, const QPalette& palette, QPainter* painter) {
        painter->save();
        // The pen is centred on its path, so the inset of 1 keeps both pixels within the frame.
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

} // namespace

void InstallFocusStyle(QApplication& app) {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The base is given by name, so the proxy creates its own instance instead of taking over the
    // one the application still holds.
    app.setStyle(new FocusStyle(app.style()->name())); // the application owns it
}
