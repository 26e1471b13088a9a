// The password dialog on real database files, with a scripted Prompter.
#include "UserDlgWorld.h"
#include "users/CPassWordDlg.h"
#include "users/CUserManageDlg.h"
#include "users/PasswordHash.h"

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

// Each test builds its own UserDlgWorld and adds its accounts to it. The dialog is given the name
// of the user to log in, and the tests read the result from the dialog, the stored row, the
// prompter and the panel.
class PassWordDlgTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheNameReadOnlyAndTheBoxCleared();
    void wrongPasswordIsRefusedUntilTheRightOneIsTyped();
    void passwordFieldTakesSixteenCharacters();
    void rememberBoxIsStored_data();
    void rememberBoxIsStored();
    void oldHashIsRenewedOnALogin();
    void aClearPasswordOfAnOlderTableLogsInAsBefore();
    void cancelFails();
    void newUserAddsAUserAndTheDialogStaysOpen();
};

void PassWordDlgTest::opensWithTheNameReadOnlyAndTheBoxCleared() {
    UserDlgWorld w;
    w.addUser("ann", "Secret", 1);
    CPassWordDlg dlg(w.context, "ann");
    QCOMPARE(dlg.windowTitle(), QString("Input PassWord"));
    QCOMPARE(dlg.nameEdit()->text(), QString("ann"));
    QVERIFY(dlg.nameEdit()->isReadOnly());
    QCOMPARE(dlg.passWordEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg.rememberBox()->isChecked()); // even though the stored flag is 1
    QVERIFY(dlg.newUserButton()->isEnabled());
    QVERIFY(!dlg.succeeded());
}

void PassWordDlgTest::wrongPasswordIsRefusedUntilTheRightOneIsTyped() {
    UserDlgWorld w;
    w.addUser("ann", "Secret");
    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    // Letter case counts, and there is no limit on the attempts.
    for (const char* wrong : {"secret", "SECRET", "", "Secret "}) {
        // Clears the last round's message, so exactly one refusal is expected for each attempt.
        // The four attempts differ from the password in case, in being empty and in a trailing
        // space, which must not be trimmed.
        w.prompter.clear();
        QTest::keyClicks(dlg.passWordEdit(), wrong);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
        QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
        // The next round types into the same field, so a leftover text would be joined to the next
        // attempt.
        QVERIFY(dlg.passWordEdit()->text().isEmpty());
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.succeeded());
    }
    // Four refusals must leave the panel alone; the one redraw comes with the login.
    QCOMPARE(w.panel.redraws, 0);

    w.prompter.clear();
    QTest::keyClicks(dlg.passWordEdit(), "Secret");
    QTest::keyClick(dlg.passWordEdit(), Qt::Key_Return); // OK is the default button
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(dlg.succeeded());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(w.panel.redraws, 1);
}

void PassWordDlgTest::passwordFieldTakesSixteenCharacters() {
    UserDlgWorld w;
    w.addUser("ann", "abcdefghijklmnop");
    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    // Seventeen letters are typed and the last, q, is dropped. The stored password is exactly the
    // first sixteen, so the login also shows that the field doesn't cut earlier.
    QTest::keyClicks(dlg.passWordEdit(), "abcdefghijklmnopq");
    QCOMPARE(dlg.passWordEdit()->text(), QString("abcdefghijklmnop"));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
}

void PassWordDlgTest::rememberBoxIsStored_data() {
    QTest::addColumn<int>("storedFlag");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << 0 << true;
    // Starts from a stored 1, so a dialog that saved only a ticked box would fail here.
    QTest::newRow("not ticked clears a stored 1") << 1 << false;
}

void PassWordDlgTest::rememberBoxIsStored() {
    QFETCH(int, storedFlag);
    QFETCH(bool, ticked);
    UserDlgWorld w;
    w.addUser("ann", "Secret", storedFlag);
    // Taken before the login, to show that saving the flag leaves the name and the case path as
    // they were.
    const UserAccount before = w.row("ann");
    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    QTest::keyClicks(dlg.passWordEdit(), "Secret");
    if (ticked)
        Tick(dlg.rememberBox());
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
    const UserAccount after = w.row("ann");
    QCOMPARE(after.passWordFlag, ticked ? 1 : 0);
    QCOMPARE(after.userName, before.userName);
    QCOMPARE(after.casePath, before.casePath);
    // Checks the password against the hash instead of comparing two hash strings, since a login
    // may replace the hash.
    QVERIFY(VerifyPassword(after.userPassWord, "Secret"));
}

void PassWordDlgTest::oldHashIsRenewedOnALogin() {
    UserDlgWorld w;
    // A hash made with parameters weaker than today's.
    char old[crypto_pwhash_STRBYTES];
    // The 6 is the length of "Secret". The resulting string carries its own cost parameters, so a
    // hash made with the lowest limits can be recognised later.
    QCOMPARE(crypto_pwhash_str_alg(old, "Secret", 6, crypto_pwhash_OPSLIMIT_MIN,
                                   crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
             0);
    // Makes sure the hash really counts as old; otherwise the test would prove nothing.
    QVERIFY(PasswordNeedsRehash(old));
    QVERIFY(w.users.AddUser("ann", old, 0, w.paths.defaultCaseFolder.string()) > 0);

    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    QTest::keyClicks(dlg.passWordEdit(), "Secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(dlg.succeeded());
    const std::string renewed = w.row("ann").userPassWord;
    // A hash can't be strengthened on its own. The login is the moment when the clear password is
    // at hand to make a new one.
    QVERIFY(renewed != old);
    QVERIFY(!PasswordNeedsRehash(renewed));
    QVERIFY(VerifyPassword(renewed, "Secret"));
}

void PassWordDlgTest::aClearPasswordOfAnOlderTableLogsInAsBefore() {
    UserDlgWorld w;
    {
        // A row as an older program stored it: the password as typed.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "older-program");
        raw.setDatabaseName(QString::fromStdString(w.paths.userDatabase.string()));
        QVERIFY(raw.open());
        QSqlQuery q(raw);
        QVERIFY(q.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, "
                       "name_key) VALUES('ann', 'Secret', 0, '/c', 'ann')"));
        // The query and the connection object must both be gone before removeDatabase, which is
        // why they live in an inner block.
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase("older-program");
    w.users.Open(w.paths.userDatabase); // the next start
    // Opening the database replaced the clear text with a hash, before anyone logged in.
    QVERIFY(IsPasswordHash(w.row("ann").userPassWord));

    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    // Letter case still counts after the conversion, so this attempt is refused and the next one
    // is accepted.
    QTest::keyClicks(dlg.passWordEdit(), "secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
    w.prompter.clear();
    QTest::keyClicks(dlg.passWordEdit(), "Secret");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(dlg.succeeded());
}

void PassWordDlgTest::cancelFails() {
    UserDlgWorld w;
    w.addUser("ann", "Secret");
    const UserAccount before = w.row("ann");
    CPassWordDlg dlg(w.context, "ann");
    dlg.show();
    // The right password and a ticked box are both in place, so only the choice of Cancel can keep
    // the login and the flag from going through.
    QTest::keyClicks(dlg.passWordEdit(), "Secret");
    Tick(dlg.rememberBox());
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    QVERIFY(!dlg.succeeded());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(w.row("ann").passWordFlag, before.passWordFlag);
    QCOMPARE(w.row("ann").userPassWord, before.userPassWord);
    QCOMPARE(w.panel.redraws, 0);
    QVERIFY(w.prompter.shown().empty());
}

void PassWordDlgTest::newUserAddsAUserAndTheDialogStaysOpen() {
    UserDlgWorld w;
    w.addUser("ann", "Secret");
    CPassWordDlg dlg(w.context, "ann");
    dlg.show();

    bool sawManage = false;
    // The click on the new user button blocks while the second dialog is open, so the steps inside
    // that dialog are queued first.
    QTimer::singleShot(0, [&] {
        auto* manage = qobject_cast<CUserManageDlg*>(QApplication::activeModalWidget());
        if (!manage) {
            // Closes whatever else has opened, or the click below would never return. sawManage
            // stays false and fails the test.
            QApplication::activeModalWidget()->close();
            return;
        }
        sawManage = true;
        QCOMPARE(manage->parentWidget(), &dlg);
        QCOMPARE(manage->mode(), CUserManageDlg::Mode::New);
        QVERIFY(!manage->newUserButton()->isEnabled());
        QTest::keyClicks(manage->nameEdit(), "bea");
        QTest::keyClicks(manage->passWordEdit(), "pw");
        QTest::mouseClick(manage->saveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dlg.newUserButton(), Qt::LeftButton);

    QVERIFY(sawManage);
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.succeeded());
    // Saving bea makes her the session's user, yet the password dialog is still open for ann and
    // hasn't succeeded.
    QCOMPARE(w.session.userName(), std::string("bea"));
    QCOMPARE(w.panel.refills, std::vector<std::string>{"bea"});
    QVERIFY(w.prompter.shown().empty());

    // The switch to ann still needs ann's password.
    QTest::keyClicks(dlg.passWordEdit(), "pw");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // "pw" is bea's password, so it is refused for ann.
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
}

QTEST_MAIN(PassWordDlgTest)
#include "PassWordDlgTest.moc"
