// User management on real database files and folders, with a scripted Prompter and a recording
// stand-in for the main window.
#include "users/UserManagementDialog.h"

#include "UserDialogWorld.h"
#include "users/PasswordHash.h"
#include "users/UserFields.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <fstream>

namespace fs = std::filesystem;

namespace {
QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

void Touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// A new password as the user types it: once, and again in the confirmation field.
void TypePassword(UserManagementDialog& dlg, const QString& passWord) {
    QTest::keyClicks(dlg.passwordEdit(), passWord);
    QTest::keyClicks(dlg.confirmEdit(), passWord);
}
} // namespace

class UserManagementDialogTest : public QObject {
    Q_OBJECT

private slots:
    void newModeOpensEmptyWithTheDefaultFolder();
    void editModeShowsTheUserButNotThePassword();
    void fieldsTakeTheirRecordLimits();
    void saveNewRefuses_data();
    void saveNewRefuses();
    void saveNewMakesFoldersAndTheUserCurrent();
    void saveEditWithoutChangeAsksNothing_data();
    void saveEditWithoutChangeAsksNothing();
    void saveEditAsksFirstAndCancelWritesNothing();
    void saveEditPassword_data();
    void saveEditPassword();
    void passwordsTypedTwiceMustAgree_data();
    void passwordsTypedTwiceMustAgree();
    void renameToAnotherUsersNameIsRefused();
    void nameAddedMeanwhileElsewhereIsRefused();
    void namesWithControlCharactersAreRefused();
    void renameChangesTheCurrentUser();
    void newCaseFolderIsMadeAndLoaded();
    void browseChoosesAFolder();
    void newUserButtonLeavesEditMode();
    void deleteRemovesRowAndFolder();
    void deleteCancelledChangesNothing();
    void deleteKeepsAFolderThatHoldsAnotherUser();
};

void UserManagementDialogTest::newModeOpensEmptyWithTheDefaultFolder() {
    UserDialogWorld w;
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::New);
    QCOMPARE(dlg.windowTitle(), QString("User Manage"));
    QVERIFY(dlg.nameEdit()->text().isEmpty());
    QVERIFY(dlg.passwordEdit()->text().isEmpty());
    QVERIFY(dlg.idValue()->text().isEmpty());
    QVERIFY(!dlg.rememberBox()->isChecked());
    QCOMPARE(dlg.casePathEdit()->text(), Q(w.tmp / "program" / "Case"));
    QVERIFY(dlg.casePathEdit()->isReadOnly());
    QVERIFY(dlg.saveButton()->isEnabled());
    QVERIFY(!dlg.deleteUserButton()->isEnabled());
    QVERIFY(!dlg.newUserButton()->isEnabled());
    QCOMPARE(dlg.browseButton()->toolTip(), QString("Search Folder"));
}

void UserManagementDialogTest::editModeShowsTheUserButNotThePassword() {
    UserDialogWorld w;
    w.addUser("zed", "other");
    const int id = w.addUser("ann", "Secret", 1, w.tmp / "base");
    w.makeCurrent("ANN"); // the list's text is the stored name
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::Edit);
    QCOMPARE(dlg.nameEdit()->text(), QString("ann"));
    QCOMPARE(dlg.idValue()->text(), QString("%1").arg(id, 8, 10, QChar('0')));
    QCOMPARE(dlg.casePathEdit()->text(), Q(w.tmp / "base"));
    QVERIFY(dlg.rememberBox()->isChecked());
    QVERIFY(dlg.passwordEdit()->text().isEmpty());
    QVERIFY(!dlg.passwordEdit()->placeholderText().isEmpty());
    QVERIFY(dlg.saveButton()->isEnabled());
    QVERIFY(dlg.newUserButton()->isEnabled());
    QVERIFY(dlg.deleteUserButton()->isEnabled());

    // Without a row for the current name there is nothing to edit.
    w.makeCurrentWithoutRow("nobody");
    UserManagementDialog none(w.context, UserManagementDialog::Mode::Edit);
    QCOMPARE(none.mode(), UserManagementDialog::Mode::New);
}

void UserManagementDialogTest::fieldsTakeTheirRecordLimits() {
    UserDialogWorld w;
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QTest::keyClicks(dlg.nameEdit(), "abcdefghijklmnopqrstu");
    QCOMPARE(dlg.nameEdit()->text().size(), 19);
    // No more than the password dialog takes, so that every password set here can be typed there.
    QTest::keyClicks(dlg.passwordEdit(), "abcdefghijklmnopqrstu");
    QCOMPARE(dlg.passwordEdit()->text().size(), 16);
}

void UserManagementDialogTest::saveNewRefuses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("passWord");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("fieldsEmptied");
    QTest::newRow("no name") << ""
                             << "pw" << 163 << false;
    QTest::newRow("no name, no password") << ""
                                          << "" << 163 << false;
    QTest::newRow("no password") << "Bob"
                                 << "" << 164 << false;
    QTest::newRow("name in other letter case") << "Bob"
                                               << "pw" << 165 << true;
    QTest::newRow("same name") << "bob"
                               << "pw" << 165 << true;
}

void UserManagementDialogTest::saveNewRefuses() {
    QFETCH(QString, name);
    QFETCH(QString, passWord);
    QFETCH(int, message);
    QFETCH(bool, fieldsEmptied);
    UserDialogWorld w;
    w.addUser("bob", "x");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QTest::keyClicks(dlg.nameEdit(), name);
    TypePassword(dlg, passWord);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{message});
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.nameEdit()->text().isEmpty(), fieldsEmptied || name.isEmpty());
    QCOMPARE(dlg.passwordEdit()->text().isEmpty(), fieldsEmptied || passWord.isEmpty());
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"bob"});
    QVERIFY(!w.session.hasUser());
    QVERIFY(w.panel.refills.empty());
}

void UserManagementDialogTest::saveNewMakesFoldersAndTheUserCurrent() {
    UserDialogWorld w;
    w.addUser("bob", "x");
    const fs::path base = w.tmp / "missing";
    w.chosenFolder = Q(base);
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    QTest::keyClicks(dlg.nameEdit(), "Cy");
    TypePassword(dlg, "pw");
    Tick(dlg.rememberBox());
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);

    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const UserAccount cy = w.row("Cy");
    QVERIFY(cy.id > 0);
    QCOMPARE(cy.casePath, base.string());
    QCOMPARE(cy.passWordFlag, 1);
    QVERIFY(VerifyPassword(cy.userPassWord, "pw"));
    QVERIFY(fs::is_directory(base / std::to_string(cy.id)));
    // The new user is current, and the main window shows it with an empty case list.
    QCOMPARE(w.session.userName(), std::string("Cy"));
    QCOMPARE(w.session.caseFolder(), base / std::to_string(cy.id));
    QCOMPARE(w.panel.refills, std::vector<std::string>{"Cy"});
    QCOMPARE(w.userIds, std::vector<int>{cy.id});
    QVERIFY(w.caseReloads > 0);
}

void UserManagementDialogTest::saveEditWithoutChangeAsksNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("password field left empty") << "";
    QTest::newRow("stored password typed again") << "Secret";
}

void UserManagementDialogTest::saveEditWithoutChangeAsksNothing() {
    QFETCH(QString, typed);
    UserDialogWorld w;
    w.addUser("ann", "Secret", 1);
    w.makeCurrent("ann");
    const UserAccount before = w.row("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    TypePassword(dlg, typed);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(w.row("ann").userPassWord, before.userPassWord);
    QVERIFY(w.panel.refills.empty());
    QCOMPARE(w.caseReloads, 0);
}

void UserManagementDialogTest::saveEditAsksFirstAndCancelWritesNothing() {
    UserDialogWorld w;
    w.addUser("ann", "Secret", 1);
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    Tick(dlg.rememberBox());

    w.prompter.answer(false);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::OkCancel);
    QCOMPARE(w.prompter.shown()[0].caption, PromptCaption());
    QVERIFY(dlg.isVisible());
    QCOMPARE(w.row("ann").passWordFlag, 1);

    // User management can clear the remembered flag again.
    w.prompter.clear();
    w.prompter.answer(true);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QVERIFY(!dlg.isVisible());
    QCOMPARE(w.row("ann").passWordFlag, 0);
    QVERIFY(VerifyPassword(w.row("ann").userPassWord, "Secret"));
    QVERIFY(w.panel.refills.empty()); // the name did not change
    QCOMPARE(w.caseReloads, 0);       // nor did the folder
}

void UserManagementDialogTest::saveEditPassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("valid");
    QTest::newRow("empty keeps the stored one") << ""
                                                << "Secret";
    QTest::newRow("typed replaces it") << "NewOne"
                                       << "NewOne";
}

void UserManagementDialogTest::saveEditPassword() {
    QFETCH(QString, typed);
    QFETCH(QString, valid);
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    Tick(dlg.rememberBox()); // a change, so that Save writes
    TypePassword(dlg, typed);
    w.prompter.answer(true);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167}); // never MESSAGE/164 in Edit mode
    const std::string stored = w.row("ann").userPassWord;
    QVERIFY(VerifyPassword(stored, valid.toStdString()));
    QVERIFY(stored.find(typed.isEmpty() ? "Secret" : typed.toStdString()) == std::string::npos);
}

void UserManagementDialogTest::passwordsTypedTwiceMustAgree_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("passWord");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("new user, two passwords") << false << "pw"
                                             << "pW";
    QTest::newRow("new user, no confirmation") << false << "pw"
                                               << "";
    QTest::newRow("changed password, two") << true << "NewOne"
                                           << "NewOne1";
    QTest::newRow("changed password, confirmation only") << true << ""
                                                         << "NewOne";
}

// Save refuses a password and confirmation that differ: a message, both fields emptied, no
// user added and no password changed.
void UserManagementDialogTest::passwordsTypedTwiceMustAgree() {
    QFETCH(bool, edit);
    QFETCH(QString, passWord);
    QFETCH(QString, confirmation);
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    const UserAccount before = w.row("ann");
    UserManagementDialog dlg(w.context, edit ? UserManagementDialog::Mode::Edit
                                             : UserManagementDialog::Mode::New);
    dlg.show();
    if (!edit)
        QTest::keyClicks(dlg.nameEdit(), "Cy");
    QTest::keyClicks(dlg.passwordEdit(), passWord);
    QTest::keyClicks(dlg.confirmEdit(), confirmation);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{1702});
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.passwordEdit()->text().isEmpty());
    QVERIFY(dlg.confirmEdit()->text().isEmpty());
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"ann"});
    QCOMPARE(w.row("ann").userPassWord, before.userPassWord);

    // Typed the same twice, the password is taken.
    w.prompter.clear();
    w.prompter.answer(true);
    TypePassword(dlg, "Twice");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QVERIFY(VerifyPassword(w.row(edit ? "ann" : "Cy").userPassWord, "Twice"));
}

void UserManagementDialogTest::renameToAnotherUsersNameIsRefused() {
    UserDialogWorld w;
    w.addUser("bob", "x");
    w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    dlg.nameEdit()->clear();
    QTest::keyClicks(dlg.nameEdit(), "BOB");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{165});
    QVERIFY(dlg.nameEdit()->text().isEmpty());
    QVERIFY(dlg.isVisible());
    QCOMPARE(w.users.ListUserNames(), (std::vector<std::string>{"bob", "ann"}));
    QCOMPARE(w.session.userName(), std::string("ann"));

    // An empty name is refused first.
    w.prompter.clear();
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{163});
}

void UserManagementDialogTest::nameAddedMeanwhileElsewhereIsRefused() {
    UserDialogWorld w;
    {
        // Another program adds the same name between the dialog's look and its insert: a
        // trigger does it inside the insert itself.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        raw.setDatabaseName(Q(w.paths.userDatabase));
        QVERIFY(raw.open());
        QSqlQuery q(raw);
        QVERIFY(q.exec("CREATE TRIGGER other_program BEFORE INSERT ON ORB_KX30 BEGIN "
                       "INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, "
                       "name_key) VALUES('bob', 'x', 0, '/elsewhere', NEW.name_key); END"));
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QTest::keyClicks(dlg.nameEdit(), "Bob");
    TypePassword(dlg, "pw");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    // As for a name found by the look: MESSAGE/165, both fields emptied, the dialog stays.
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{165});
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.nameEdit()->text().isEmpty());
    QVERIFY(dlg.passwordEdit()->text().isEmpty());
    QVERIFY(w.panel.refills.empty()); // no user was made current
    QVERIFY(w.users.ListUserNames().empty());
}

void UserManagementDialogTest::namesWithControlCharactersAreRefused() {
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    for (const QString& name : {QString("Bo\tb"), QString("Bo\nb"), QString("Bo") + QChar(0x9B)}) {
        w.prompter.clear();
        UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
        dlg.show();
        dlg.nameEdit()->setText(name); // pasted: typing cannot enter them
        TypePassword(dlg, "pw");
        QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
        QCOMPARE(w.prompter.shown().size(), size_t(1));
        QVERIFY(w.prompter.shown()[0].text.literal.find("control character") != std::string::npos);
        QVERIFY(dlg.isVisible());
    }
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"ann"});

    // A rename is a new name too.
    w.prompter.clear();
    w.makeCurrent("ann");
    UserManagementDialog edit(w.context, UserManagementDialog::Mode::Edit);
    edit.show();
    edit.nameEdit()->setText("an\tn");
    QTest::mouseClick(edit.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shown().size(), size_t(1));
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"ann"});
}

void UserManagementDialogTest::renameChangesTheCurrentUser() {
    UserDialogWorld w;
    w.addUser("bob", "x");
    const int id = w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    const fs::path folder = w.session.caseFolder();
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    dlg.nameEdit()->clear();
    QTest::keyClicks(dlg.nameEdit(), "Anne");
    w.prompter.answer(true);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QCOMPARE(w.row("Anne").id, id);
    QCOMPARE(w.session.userName(), std::string("Anne"));
    QCOMPARE(w.panel.refills, std::vector<std::string>{"Anne"});
    QCOMPARE(w.session.caseFolder(), folder);
    QCOMPARE(w.caseReloads, 0);

    // Only the letter case of one's own name: not another user's name.
    w.prompter.clear();
    UserManagementDialog again(w.context, UserManagementDialog::Mode::Edit);
    again.show();
    again.nameEdit()->clear();
    QTest::keyClicks(again.nameEdit(), "ANNE");
    w.prompter.answer(true);
    QTest::mouseClick(again.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QCOMPARE(w.session.userName(), std::string("ANNE"));
}

void UserManagementDialogTest::newCaseFolderIsMadeAndLoaded() {
    UserDialogWorld w;
    const int id = w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    const fs::path old = w.session.caseFolder();
    Touch(old / "1.dt");
    const fs::path base = w.tmp / "elsewhere";
    w.chosenFolder = Q(base);
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    w.prompter.answer(true);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QCOMPARE(w.row("ann").casePath, base.string());
    QCOMPARE(w.session.caseFolder(), base / std::to_string(id));
    QVERIFY(fs::is_directory(base / std::to_string(id)));
    QVERIFY(w.caseReloads > 0);
    QVERIFY(fs::exists(old / "1.dt")); // cases are not moved
}

void UserManagementDialogTest::browseChoosesAFolder() {
    UserDialogWorld w;
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    const QString before = dlg.casePathEdit()->text();

    w.chosenFolder.clear(); // cancelled
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    QCOMPARE(dlg.casePathEdit()->text(), before);

    // A path longer than the record keeps is refused, not cut.
    w.chosenFolder = "/" + QString(kMaxCasePathChars, 'p');
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    QCOMPARE(dlg.casePathEdit()->text(), before);
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());

    w.chosenFolder = Q(w.tmp / "chosen");
    QTest::mouseClick(dlg.browseButton(), Qt::LeftButton);
    QCOMPARE(dlg.casePathEdit()->text(), Q(w.tmp / "chosen"));
    QCOMPARE(w.chooserCalls, 3);
}

void UserManagementDialogTest::newUserButtonLeavesEditMode() {
    UserDialogWorld w;
    w.addUser("ann", "Secret", 1, w.tmp / "base");
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    QTest::mouseClick(dlg.newUserButton(), Qt::LeftButton);
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::New);
    QVERIFY(dlg.nameEdit()->text().isEmpty());
    QVERIFY(dlg.idValue()->text().isEmpty());
    QVERIFY(!dlg.rememberBox()->isChecked());
    QCOMPARE(dlg.casePathEdit()->text(), Q(w.paths.defaultCaseFolder));
    QVERIFY(!dlg.deleteUserButton()->isEnabled());
    QVERIFY(dlg.saveButton()->isEnabled());
    // Save now adds, and so asks for a password.
    QTest::keyClicks(dlg.nameEdit(), "dan");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{164});
}

void UserManagementDialogTest::deleteRemovesRowAndFolder() {
    UserDialogWorld w;
    w.addUser("bob", "x");
    w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    const fs::path folder = w.session.caseFolder();
    Touch(folder / "1.dt");
    fs::create_directories(folder / "sub" / "deeper");
    Touch(folder / "sub" / "deeper" / "note.txt");

    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    w.prompter.answer(true);
    QTest::mouseClick(dlg.deleteUserButton(), Qt::LeftButton);

    // The question names the user, the one test and the folder; it is asked Yes/No, No first.
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, 142}));
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::YesNoDefaultNo);
    QCOMPARE(w.prompter.shown()[0].text.literal,
             "Delete the user ann and the 1 test in " + folder.string() +
                 "?\nThe folder goes with everything in it and cannot be restored.");
    QCOMPARE(w.prompter.shown()[0].caption, PromptCaption());
    QCOMPARE(w.prompter.shown()[1].caption, PromptCaption());
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"bob"});
    QVERIFY(!fs::exists(folder));
    QVERIFY(fs::is_directory(w.paths.defaultCaseFolder));
    // No user is current; the dialog stays open in New mode.
    QVERIFY(!w.session.hasUser());
    QCOMPARE(w.session.caseFolder(), w.paths.defaultCaseFolder);
    QCOMPARE(w.panel.refills, std::vector<std::string>{""});
    QCOMPARE(w.userIds, std::vector<int>{-1});
    QVERIFY(w.caseReloads > 0);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::New);
    QVERIFY(!dlg.deleteUserButton()->isEnabled());
    QVERIFY(dlg.nameEdit()->text().isEmpty());
}

void UserManagementDialogTest::deleteCancelledChangesNothing() {
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    w.prompter.answer(false);
    QTest::mouseClick(dlg.deleteUserButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{0});
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::YesNoDefaultNo);
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"ann"});
    QVERIFY(fs::is_directory(w.session.caseFolder()));
    QCOMPARE(w.session.userName(), std::string("ann"));
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::Edit);
}

void UserManagementDialogTest::deleteKeepsAFolderThatHoldsAnotherUser() {
    UserDialogWorld w;
    const int annId = w.addUser("ann", "Secret", 0, w.tmp / "shared");
    const fs::path annFolder = w.tmp / "shared" / std::to_string(annId);
    // bob's base folder is ann's case folder, so bob's cases lie inside it.
    const int bobId = w.addUser("bob", "x", 0, annFolder);
    Touch(annFolder / std::to_string(bobId) / "1.dt");
    w.makeCurrent("ann");

    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    w.prompter.answer(true);
    QTest::mouseClick(dlg.deleteUserButton(), Qt::LeftButton);
    // The question says the folder is kept; no "Delete success!" follows.
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{0});
    QVERIFY(w.prompter.shown()[0].text.literal.find("are kept") != std::string::npos);
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"bob"});
    QVERIFY(fs::exists(annFolder / std::to_string(bobId) / "1.dt"));
    QVERIFY(!w.session.hasUser());
}

QTEST_MAIN(UserManagementDialogTest)
#include "UserManagementDialogTest.moc"
