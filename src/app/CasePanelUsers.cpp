/*
 * Joins the main window and the user dialogs in both directions. The adapter passes the dialogs'
 * requests on to the panel, while the two hooks installed here let the panel open a dialog and
 * wait until it closes. Each call of a hook builds a new dialog, so no dialog object is reused
 * between calls.
 */
#include "app/CasePanelUsers.h"

#include "app/CCasePanel.h"
#include "app/CCasePanelEvents.h"
#include "users/CPassWordDlg.h"
#include "users/CUserManageDlg.h"
#include "users/UserDatabase.h"

#include <memory>

QWidget* CasePanelUsers::window() {
    return &panel_;
}

void CasePanelUsers::PostRedraw() {
    PostPanelMessage(&panel_, kRedrawMessage, 0, 0);
}

void CasePanelUsers::RefillUserList() {
    panel_.FillUserList();
}

void InstallUserDialogs(CCasePanel& panel, UserDatabase& users, const LanguageTable& language,
                        Prompter& prompter, const AppPaths& paths, Session& session) {
    // Shared by both hooks, which live as long as the window.
    auto bridge = std::make_shared<CasePanelUsers>(panel);
    const UserDialogContext context{users, language, prompter, paths, session, *bridge, {}};
    panel.hooks().confirmPassword = [bridge, context](const UserAccount& user) {
        CPassWordDlg dialog(context, user.userName, bridge->window());
        dialog.exec();
        // exec() returns once the dialog has closed, so the result is final here.
        return dialog.succeeded();
    };
    panel.hooks().userManage = [bridge, context](bool noCurrentUser) {
        CUserManageDlg dialog(
            context, noCurrentUser ? CUserManageDlg::Mode::New : CUserManageDlg::Mode::Edit,
            bridge->window());
        dialog.exec();
    };
}
