// The serial-number dialog's edit: takes only digits, ASCII letters and backspace as typed
// characters, at most 18 of them. Nothing can be pasted or dropped into it (keyboard, middle
// button, context menu, drag and drop, input method), so every serial number is typed.
#pragma once

#include <QLineEdit>

class SerialNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SerialNumberEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
