// What the password dialog and user management work on: the user database, the texts, the run's
// current user and case folder (the Session) and the main window they are modal over.
#pragma once

#include <QString>
#include <functional>
#include <string>

class LanguageTable;
class Prompter;
class QWidget;
class CurrentUser;
class UserDatabase;
struct AppPaths;

// The parts of the main window that the user dialogs change directly; the current user, the
// case folder and the cases reach it through the Session.
class UserPanel {
public:
    virtual ~UserPanel() = default;
    // The window the dialogs are modal over.
    virtual QWidget* window() = 0;
    // Redraw the charts and apply every text again (the redraw message with both parameters 0).
    virtual void PostRedraw() = 0;
    // Fills the user-name list again from the database and selects the current user's entry
    // (none when no user is current).
    virtual void RefillUserList() = 0;
};

// The platform's folder chooser: the chosen folder, or an empty text when it was cancelled.
using FolderChooser = std::function<QString(QWidget* owner, const QString& start)>;

struct UserDialogContext {
    UserDatabase& users;
    const LanguageTable& language;
    Prompter& prompter;
    const AppPaths& paths;
    CurrentUser& currentUser; // the run's current user; user management switches and clears it
    UserPanel& panel;
    FolderChooser chooseFolder; // empty: the platform's own dialog
};
