/*
 * Sets up the surroundings a user dialog needs in a test: a program folder under a temporary
 * directory, an open user database, and a context whose folder chooser answers from a variable.
 * Tests add accounts first, then make one of them current, which fills in the user name and case
 * folder.
 */
#include "UserDlgWorld.h"

#include "users/PasswordHash.h"
#include "users/UserFields.h"

#include <QCheckBox>
#include <QTest>

namespace fs = std::filesystem;

UserDlgWorld::UserDlgWorld()
    : paths(AppPaths::FromProgramFolder(tmp / "program")), context{
                                                               users,
                                                               language,
                                                               prompter,
                                                               paths,
                                                               currentUserName,
                                                               panel,
                                                               [this](QWidget*, const QString&) {
                                                                   // Captured through this, so a test can change
                                                                   // chosenFolder after construction and the next call
                                                                   // returns the new value.
                                                                   ++chooserCalls;
                                                                   return chosenFolder;
                                                               }} {
    fs::create_directories(paths.defaultCaseFolder);
    users.Open(paths.userDatabase);
}

int UserDlgWorld::addUser(const std::string& name, const std::string& passWord, int flag,
                          const fs::path& base) {
    // An empty base means the default case folder, which the constructor has already made.
    const fs::path folder = base.empty() ? paths.defaultCaseFolder : base;
    const int id = users.AddUser(name, HashPassword(passWord).value(), flag, folder.string());
    if (id < 0)
        qFatal("the test user could not be added");
    return id;
}

void UserDlgWorld::makeCurrent(const std::string& name) {
    // An unknown name gives a default account here, so add the user first.
    const UserAccount u = row(name);
    currentUserName = u.userName;
    paths.currentCaseFolder = UserCaseFolder(u.casePath, u.id);
}

UserAccount UserDlgWorld::row(const std::string& name) {
    return users.FindUserByName(name).value_or(UserAccount{});
}

void Tick(QCheckBox* box) {
    // The click goes near the left edge at mid height, because a box stretched by its layout may
    // not react at its centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
