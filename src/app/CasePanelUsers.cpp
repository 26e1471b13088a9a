#include "app/CasePanelUsers.h"

#include "app/CCasePanel.h"
#include "app/CCasePanelEvents.h"
#include "users/CPassWordDlg.h"
#include "users/CUserManageDlg.h"
#include "users/UserDatabase.h"

#include <QLabel>
#include <cstdio>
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

void CasePanelUsers::ShowUserId(int id) {
    char text[16] = "";
    if (id >= 0)
        std::snprintf(text, sizeof text, "%08d", id);
    panel_.idValue()->setText(QString::fromLatin1(text));
}

void CasePanelUsers::ReloadCases(bool showCurrent) {
    panel_.Reload();
    panel_.ShowCase(showCurrent ? panel_.CurrentCaseIndex() : -1);
}

void InstallUserDialogs(CCasePanel& panel, UserDatabase& users, const LanguageTable& language,
                        Prompter& prompter, AppPaths& paths, std::string& currentUserName) {
    // Shared by both hooks, which live as long as the window.
    auto bridge = std::make_shared<CasePanelUsers>(panel);
    const UserDialogContext context{users, language, prompter, paths, currentUserName, *bridge, {}};
    panel.hooks().confirmPassword = [bridge, context](const UserAccount& user) {
        CPassWordDlg dialog(context, user.userName, bridge->window());
        dialog.exec();
        return dialog.succeeded();
    };
    panel.hooks().userManage = [bridge, context](bool noCurrentUser) {
        CUserManageDlg dialog(
            context, noCurrentUser ? CUserManageDlg::Mode::New : CUserManageDlg::Mode::Edit,
            bridge->window());
        dialog.exec();
    };
}
