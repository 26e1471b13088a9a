/*
 * Wires the real database and session to the scripted Prompter and the recording panel, and gives
 * tests short ways to add, switch and read users. The constructor creates the folders before
 * opening the database, then subscribes to the session to record its changes.
 */
#include "UserDialogWorld.h"

#include "users/PasswordHash.h"
#include "users/UserFields.h"

#include <QCheckBox>
#include <QTest>

namespace fs = std::filesystem;

UserDialogWorld::UserDialogWorld()
    : paths(AppPaths::FromProgramFolder(tmp / "program")), session(paths.defaultCaseFolder),
      context{users, language, prompter, paths, session, panel, [this](QWidget*, const QString&) {
                  ++chooserCalls;
                  return chosenFolder;
              }} {
    fs::create_directories(paths.defaultCaseFolder);
    users.Open(paths.userDatabase);
    // The changes are bit flags, so one notice can count as both a user change and a case reload.
    session.Subscribe([this](unsigned changes) {
        if (changes & Session::UserChanged)
            userIds.push_back(session.userId());
        if (changes & Session::CasesChanged)
            ++caseReloads;
    });
}

int UserDialogWorld::addUser(const std::string& name, const std::string& passWord, int flag,
                             const fs::path& base) {
    const fs::path folder = base.empty() ? paths.defaultCaseFolder : base;
    const int id = users.AddUser(name, HashPassword(passWord).value(), flag, folder.string());
    if (id < 0)
        qFatal("the test user could not be added");
    return id;
}

void UserDialogWorld::makeCurrent(const std::string& name) {
    session.SwitchUser(row(name));
    // Forgets the notices of this switch, so a test sees only what the dialog causes.
    userIds.clear();
    caseReloads = 0;
}

void UserDialogWorld::makeCurrentWithoutRow(const std::string& name) {
    session.SwitchUser(UserAccount{9999, name, {}, 0, paths.defaultCaseFolder.string()});
    userIds.clear();
    caseReloads = 0;
}

// An unknown name gives a default UserAccount, not a failure.
UserAccount UserDialogWorld::row(const std::string& name) {
    return users.FindUserByName(name).value_or(UserAccount{});
}

void Tick(QCheckBox* box) {
    // Near the left edge at half height: a box 20 high is clicked at (6, 10).
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
