#include "app/MainWindowUsers.h"

#include "app/MainWindow.h"
#include "app/MainWindowEvents.h"
#include "session/Session.h"
#include "users/PasswordDialog.h"
#include "users/UserDatabase.h"
#include "users/UserManagementDialog.h"

#include <memory>

QWidget* MainWindowUsers::window() {
    return &panel_;
}

void MainWindowUsers::PostRedraw() {
    PostPanelMessage(&panel_, kRedrawMessage, 0, 0);
}

void MainWindowUsers::RefillUserList() {
    panel_.FillUserList();
}

void InstallUserDialogs(MainWindow& panel, UserDatabase& users, const LanguageTable& language,
                        Prompter& prompter, const AppPaths& paths, Session& session) {
    // Shared by both hooks, which live as long as the window.
    auto bridge = std::make_shared<MainWindowUsers>(panel);
    const UserDialogContext context{users, language, prompter, paths, session, *bridge, {}};
    panel.hooks().confirmPassword = [bridge, context](const UserAccount& user) {
        PasswordDialog dialog(context, user.userName, bridge->window());
        dialog.exec();
        return dialog.succeeded();
    };
    panel.hooks().userManage = [bridge, context](bool noCurrentUser) {
        UserManagementDialog dialog(context,
                                    noCurrentUser ? UserManagementDialog::Mode::New
                                                  : UserManagementDialog::Mode::Edit,
                                    bridge->window());
        dialog.exec();
    };
}
