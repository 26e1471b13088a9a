// The password dialog and user management joined to the main window: what they change in it.
#pragma once

#include "users/UserDialogContext.h"

class MainWindow;
class Session;

// The main window as the user dialogs see it.
class MainWindowUsers : public UserPanel {
public:
    explicit MainWindowUsers(MainWindow& panel) : panel_(panel) {}

    QWidget* window() override;
    void PostRedraw() override;
    void RefillUserList() override;

private:
    MainWindow& panel_;
};
