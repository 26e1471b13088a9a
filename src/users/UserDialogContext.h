// What the password dialog and user management work on: the user database, the texts, the
// process-wide current user and case folder, and the main window they change.
#pragma once

#include <QString>
#include <functional>
#include <string>

class LanguageTable;
class Prompter;
class QWidget;
class UserDatabase;
struct AppPaths;

// The parts of the main window that the user dialogs change directly.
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
    // The user number in the ID field, "%08d"; -1 empties the field.
    virtual void ShowUserId(int id) = 0;
    // Rescans the current case folder into the case list; then shows the current case, or no
    // case at all when showCurrent is false.
    virtual void ReloadCases(bool showCurrent) = 0;
};

// The platform's folder chooser: the chosen folder, or an empty text when it was cancelled.
using FolderChooser = std::function<QString(QWidget* owner, const QString& start)>;

struct UserDialogContext {
    UserDatabase& users;
    const LanguageTable& language;
    Prompter& prompter;
    AppPaths& paths;              // currentCaseFolder follows the current user
    std::string& currentUserName; // empty when no user is current
    UserPanel& panel;
    FolderChooser chooseFolder; // empty: the platform's own dialog
};
