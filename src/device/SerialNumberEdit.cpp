#include "device/SerialNumberEdit.h"

#include "device/SerialNumberService.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

SerialNumberEdit::SerialNumberEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(static_cast<int>(kSerialMaxLength));
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A last guard for any way in that the handlers below do not see.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,%1}").arg(kSerialMaxLength)), this));
}

void SerialNumberEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier))) {
        event->accept();
        return;
    }
    switch (event->key()) {
    // Keys that are not characters: moving, deleting, and the dialog's own keys, which the
    // line edit passes on to the dialog (Enter presses OK, Escape cancels).
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool serialCharacter =
        text.size() == 1 && text[0].unicode() < 0x80 &&
        IsSerialCharacter(static_cast<char>(text[0].unicode())) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (serialCharacter || text.isEmpty()) {
        // A key without a character (Shift alone, a function key) goes on as usual.
        if (serialCharacter || event->modifiers() == Qt::NoModifier ||
            event->modifiers() == Qt::ShiftModifier || event->modifiers() == Qt::KeypadModifier) {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    // Any other character, and any shortcut of the edit (cut, undo, select all), is swallowed.
    event->accept();
}

void SerialNumberEdit::mousePressEvent(QMouseEvent* event) {
    // The middle button pastes the selection; the right one opens the context menu.
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void SerialNumberEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void SerialNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void SerialNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Composed text could carry any characters in one step.
    event->accept();
}
