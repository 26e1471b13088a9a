// The password dialog on real database files, with a scripted Prompter.
#include "users/PasswordDialog.h"

#include "UserDialogWorld.h"
#include "users/PasswordHash.h"
#include "users/UserManagementDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <sodium.h>

namespace fs = std::filesystem;

// Drives the dialog through simulated keys and clicks, then checks three places: the dialog's own
// state, the user's row read back from the database, and what the panel and the Prompter recorded.
// Each test builds its own UserDialogWorld, so no rows or counters carry over between tests. Users
// must be added before the dialog is built for them. A refused login shows as message 169 in the
// Prompter.
class PasswordDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheNameReadOnlyAndTheBoxCleared();
    void wrongPasswordIsRefusedUntilTheRightOneIsTyped();
    void passwordFieldTakesNineteenCharacters();
    void rememberBoxIsStored_data();
    void rememberBoxIsStored();
    void oldHashIsRenewedOnALogin();
    void aClearPasswordOfAnOlderTableLogsInAsBefore();
    void cancelFails();
    void newUserAddsAUserAndTheDialogStaysOpen();
};

void PasswordDialogTest::opensWithTheNameReadOnlyAndTheBoxCleared() {
    UserDialogWorld w;
    w.addUser("ann", "Secret", 1);
    PasswordDialog dlg(w.context, "ann");
    QCOMPARE(dlg.windowTitle(), QString("Input PassWord"));
    QCOMPARE(dlg.nameEdit()->text(), QString("ann"));
    QVERIFY(dlg.nameEdit()->isReadOnly());
    QCOMPARE(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg.rememberBox()->isChecked()); // even though the stored flag is 1
    QVERIFY(dlg.newUserButton()->isEnabled());
    QVERIFY(!dlg.succeeded());
}

void PasswordDialogTest::wrongPasswordIsRefusedUntilTheRightOneIsTyped() {
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    // Letter case counts, and there is no limit on the attempts.
    for (const char* wrong : {"secret", "SECRET", "", "Secret "}) {
        // Cleared on each round, so that the list compared below holds the message of this attempt
        // alone.
        w.prompter.clear();
        QTest::keyClicks(dlg.passwordEdit(), wrong);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
        QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
        // The next round relies on this too: keyClicks adds to what is in the field, so leftover
        // text would become part of the next attempt.
        QVERIFY(dlg.passwordEdit()->text().isEmpty());
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.succeeded());
    }
    // The panel is redrawn for a login that succeeds, not for the four refusals; the count goes to
    // 1 at the end of the test.
    QCOMPARE(w.panel.redraws, 0);

    w.prompter.clear();
    QTest::keyClicks(dlg.passwordEdit(), "Secret");
    QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return); // OK is the default button
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(dlg.succeeded());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(w.panel.redraws, 1);
}

void PasswordDialogTest::passwordFieldTakesNineteenCharacters() {
    UserDialogWorld w;
    // The longest password a record of the classic program holds, so that users brought over
    // from it can type theirs.
    w.addUser("ann", "abcdefghijklmnopqrs");
    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    // Types 20 characters; the last one, t, is dropped, and the 19 that remain are the stored
    // password, so the login goes through.
    QTest::keyClicks(dlg.passwordEdit(), "abcdefghijklmnopqrst");
    QCOMPARE(dlg.passwordEdit()->text(), QString("abcdefghijklmnopqrs"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
}

// Qt Test pairs this with rememberBoxIsStored by the _data suffix and runs that test once for each
// row. The second row starts from a stored 1 and leaves the box alone, which shows that an
// unticked box writes 0 instead of keeping the old flag.
void PasswordDialogTest::rememberBoxIsStored_data() {
    QTest::addColumn<int>("storedFlag");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << 0 << true;
    QTest::newRow("not ticked clears a stored 1") << 1 << false;
}

void PasswordDialogTest::rememberBoxIsStored() {
    QFETCH(int, storedFlag);
    QFETCH(bool, ticked);
    UserDialogWorld w;
    w.addUser("ann", "Secret", storedFlag);
    const UserAccount before = w.row("ann");
    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    QTest::keyClicks(dlg.passwordEdit(), "Secret");
    if (ticked)
        Tick(dlg.rememberBox());
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
    const UserAccount after = w.row("ann");
    QCOMPARE(after.passWordFlag, ticked ? 1 : 0);
    QCOMPARE(after.userName, before.userName);
    QCOMPARE(after.casePath, before.casePath);
    // Checked by verifying rather than by comparing hash text, so the test holds even if the login
    // stores a new hash of the same password.
    QVERIFY(VerifyPassword(after.userPassWord, "Secret"));
}

void PasswordDialogTest::oldHashIsRenewedOnALogin() {
    UserDialogWorld w;
    // A hash made with parameters weaker than today's.
    char old[crypto_pwhash_STRBYTES];
    // The 6 is the length of the password without its terminating zero, and a return of 0 means
    // success. The minimum limits are what make PasswordNeedsRehash answer true below.
    QCOMPARE(crypto_pwhash_str_alg(old, "Secret", 6, crypto_pwhash_OPSLIMIT_MIN,
                                   crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
             0);
    QVERIFY(PasswordNeedsRehash(old));
    // Goes to AddUser directly, because the world's addUser would hash the password with
    // HashPassword and the old hash would never reach the table.
    QVERIFY(w.users.AddUser("ann", old, 0, w.paths.defaultCaseFolder.string()) > 0);

    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    QTest::keyClicks(dlg.passwordEdit(), "Secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
    const std::string renewed = w.row("ann").userPassWord;
    // The std::string on the left makes this a comparison of text, not of addresses.
    QVERIFY(renewed != old);
    QVERIFY(!PasswordNeedsRehash(renewed));
    QVERIFY(VerifyPassword(renewed, "Secret"));
}

// Writes the row with plain SQL over a second connection, past UserDatabase, then opens the
// database again and expects a hash where the clear text was. The login after that must still tell
// secret from Secret.
void PasswordDialogTest::aClearPasswordOfAnOlderTableLogsInAsBefore() {
    UserDialogWorld w;
    {
        // A row as an older program stored it: the password as typed.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "older-program");
        raw.setDatabaseName(QString::fromStdString(w.paths.userDatabase.string()));
        QVERIFY(raw.open());
        QSqlQuery q(raw);
        QVERIFY(q.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, "
                       "name_key) VALUES('ann', 'Secret', 0, '/c', 'ann')"));
        // The query has to let go of its statement before the connection closes. The inner block
        // then destroys both objects, since Qt warns about a connection still in use if
        // removeDatabase runs while a copy or a query of it exists.
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase("older-program");
    w.users.Open(w.paths.userDatabase); // the next start
    QVERIFY(IsPasswordHash(w.row("ann").userPassWord));

    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    QTest::keyClicks(dlg.passwordEdit(), "secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
    w.prompter.clear();
    QTest::keyClicks(dlg.passwordEdit(), "Secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(dlg.succeeded());
}

void PasswordDialogTest::cancelFails() {
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    const UserAccount before = w.row("ann");
    PasswordDialog dlg(w.context, "ann");
    dlg.show();
    // The right password and a ticked box, so that anything Cancel stored by mistake would show up
    // in the row.
    QTest::keyClicks(dlg.passwordEdit(), "Secret");
    Tick(dlg.rememberBox());
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    QVERIFY(!dlg.succeeded());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(w.row("ann").passWordFlag, before.passWordFlag);
    // Here the hash text itself must be the same, as a cancelled dialog may not even renew it.
    QCOMPARE(w.row("ann").userPassWord, before.userPassWord);
    QCOMPARE(w.panel.redraws, 0);
    QVERIFY(w.prompter.shown().empty());
}

void PasswordDialogTest::newUserAddsAUserAndTheDialogStaysOpen() {
    UserDialogWorld w;
    w.addUser("ann", "Secret");
    PasswordDialog dlg(w.context, "ann");
    dlg.show();

    bool sawManage = false;
    // Queued before the click, because the click on New User returns only once the modal dialog it
    // opens has closed. The lambda runs inside that dialog's event loop, fills in the new user and
    // saves.
    QTimer::singleShot(0, [&] {
        auto* manage = qobject_cast<UserManagementDialog*>(QApplication::activeModalWidget());
        // Some other modal window came up: it is closed so that the click can return, and
        // sawManage stays false, which fails the test below.
        if (!manage) {
            QApplication::activeModalWidget()->close();
            return;
        }
        sawManage = true;
        QCOMPARE(manage->parentWidget(), &dlg);
        QCOMPARE(manage->mode(), UserManagementDialog::Mode::New);
        QVERIFY(!manage->newUserButton()->isEnabled());
        QTest::keyClicks(manage->nameEdit(), "bea");
        QTest::keyClicks(manage->passwordEdit(), "pw");
        QTest::keyClicks(manage->confirmEdit(), "pw");
        QTest::mouseClick(manage->saveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dlg.newUserButton(), Qt::LeftButton);

    QVERIFY(sawManage);
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.succeeded());
    // Saving made the new user current, and the user list was refilled once, with bea already
    // current at that moment.
    QCOMPARE(w.session.userName(), std::string("bea"));
    QCOMPARE(w.panel.refills, std::vector<std::string>{"bea"});
    QVERIFY(w.prompter.shown().empty());

    // The switch to ann still needs ann's password.
    QTest::keyClicks(dlg.passwordEdit(), "pw");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PasswordDialogTest)
#include "PasswordDialogTest.moc"
