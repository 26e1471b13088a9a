// A program folder of its own for the user-dialog tests: a real user database file, built-in
// texts, a scripted Prompter, and a stand-in for the main window that records what the dialogs
// change in it.
#pragma once

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "users/UserDialogContext.h"

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

class RecordingPanel : public UserPanel {
public:
    explicit RecordingPanel(const Session& session) : session_(session) {}
    QWidget* window() override { return &window_; }
    void PostRedraw() override { ++redraws; }
    void RefillUserList() override { refills.push_back(session_.userName()); }

    int redraws = 0;
    std::vector<std::string> refills; // the current user at each refill

private:
    const Session& session_;
    QWidget window_;
};

struct UserDialogWorld {
    UserDialogWorld();

    // Adds a user with a real hash of `passWord`; the base folder defaults to the program's
    // case folder. Returns the ID.
    int addUser(const std::string& name, const std::string& passWord, int flag = 0,
                const std::filesystem::path& base = {});
    // Makes that user current, as the main window does after a switch.
    void makeCurrent(const std::string& name);
    // Makes a user current that the database does not hold.
    void makeCurrentWithoutRow(const std::string& name);
    UserAccount row(const std::string& name);

    TempFolder tmp;
    AppPaths paths;
    LanguageTable language;
    ScriptedPrompter prompter;
    UserDatabase users{prompter};
    Session session;
    RecordingPanel panel{session};
    // What the Session told its observers since the world was made (or makeCurrent ran).
    std::vector<int> userIds; // the user's ID at each change of the user
    int caseReloads = 0;      // changes of the case list
    // The folder chooser answers from here; empty means cancelled. Counts its calls.
    QString chosenFolder;
    int chooserCalls = 0;
    UserDialogContext context;
};

class QCheckBox;
// A click on the box itself (a check box takes clicks on its box and text only).
void Tick(QCheckBox* box);
