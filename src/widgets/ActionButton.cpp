#include "widgets/ActionButton.h"

#include <QAction>

ActionButton::ActionButton(QAction* action, QWidget* parent)
    : QPushButton(parent), action_(action) {
    showAction();
    connect(action_, &QAction::changed, this, [this] { showAction(); });
    // A disabled action ignores the trigger, as the button ignores the click.
    connect(this, &QPushButton::clicked, action_, &QAction::trigger);
}

void ActionButton::showAction() {
    setText(action_->text());
    setEnabled(action_->isEnabled());
}
