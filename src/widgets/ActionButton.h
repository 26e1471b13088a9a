// A push button that stands for a QAction: it shows the action's text (with its Alt+letter
// mnemonic) and enabled state and triggers the action when clicked, so that a window can keep
// its commands as actions and still lay them out as a dialog's buttons.
#pragma once

#include <QPushButton>

class QAction;

class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(QAction* action, QWidget* parent);

    QAction* action() const { return action_; }

private:
    void showAction();

    QAction* action_;
};
