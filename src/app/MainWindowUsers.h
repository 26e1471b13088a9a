// The password dialog and user management joined to the main window: what they change in it,
// and the main window's hooks that open them.
#pragma once

#include "users/UserDialogContext.h"

#include <string>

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

// Fills the main window's password and user-management hooks; each dialog opens modal over the
// main window (user management opened from the password dialog, over that).
void InstallUserDialogs(MainWindow& panel, UserDatabase& users, const LanguageTable& language,
                        Prompter& prompter, const AppPaths& paths, Session& session);
