// The identity fields of user management (MRN, given and family name, birth date) on a real
// database file: shown, saved for a new and an edited user, refused when they cannot be kept, and
// reachable as the other fields are (labels with mnemonics as buddies, accessible names, Tab from
// top to bottom).
#include "UserDialogWorld.h"
#include "users/UserFields.h"
#include "users/UserManagementDialog.h"
#include "users/UserTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

PatientIdentity Ann() {
    return {.mrn = "MRN-0042",
            .givenName = "Ann Marie",
            .familyName = "王",
            .birthDate = PatientBirthDate{1974, 2, 28}};
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void Type(QLineEdit* edit, const QString& text) {
    edit->clear();
    // keyClicks types ASCII only; the Chinese name goes in as an input method would commit it.
    edit->insert(text);
}

} // namespace

class UserIdentityDialogTest : public QObject {
    Q_OBJECT

private slots:
    void editShowsAndSavesTheIdentity();
    void aNewUserKeepsTheIdentityTyped();
    void fieldsThatCannotBeKeptAreRefused_data();
    void fieldsThatCannotBeKeptAreRefused();
    void fieldsAreLabelledNamedAndInVisualTabOrder();
};

void UserIdentityDialogTest::editShowsAndSavesTheIdentity() {
    UserDialogWorld w;
    const int id = w.addUser("ann", "Secret", 1);
    QVERIFY(w.users.StoreIdentity(id, Ann()));
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    QCOMPARE(dlg.mrnEdit()->text(), QString("MRN-0042"));
    QCOMPARE(dlg.givenEdit()->text(), QString("Ann Marie"));
    QCOMPARE(dlg.familyEdit()->text(), QString("王"));
    QCOMPARE(dlg.birthDateEdit()->text(), QString("1974-02-28"));

    // Only the identity changed: asked as any change is, and the classic row stays as it was.
    const UserAccount before = w.row("ann");
    Type(dlg.birthDateEdit(), "1975-03-01");
    Type(dlg.mrnEdit(), "");
    w.prompter.answer(true);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{167});
    QVERIFY(!dlg.isVisible());
    PatientIdentity expected = Ann();
    expected.mrn.clear();
    expected.birthDate = PatientBirthDate{1975, 3, 1};
    QVERIFY(w.users.FindIdentity(id) == expected);
    // The GLI values shown from now on take their age from it.
    QVERIFY(w.session.userIdentity() == expected);
    const UserAccount after = w.row("ann");
    QCOMPARE(after.userPassWord, before.userPassWord);
    QCOMPARE(after.passWordFlag, before.passWordFlag);
}

void UserIdentityDialogTest::aNewUserKeepsTheIdentityTyped() {
    UserDialogWorld w;
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QTest::keyClicks(dlg.nameEdit(), "Cy");
    QTest::keyClicks(dlg.passwordEdit(), "pw");
    QTest::keyClicks(dlg.confirmEdit(), "pw");
    Type(dlg.mrnEdit(), Q(Ann().mrn));
    Type(dlg.givenEdit(), Q(Ann().givenName));
    Type(dlg.familyEdit(), "王");
    Type(dlg.birthDateEdit(), "1974-02-28");
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(w.users.FindIdentity(w.row("Cy").id) == Ann());
    QVERIFY(w.session.userIdentity() == Ann());

    // New User empties the fields again.
    UserManagementDialog again(w.context, UserManagementDialog::Mode::New);
    QVERIFY(again.mrnEdit()->text().isEmpty() && again.birthDateEdit()->text().isEmpty());
}

void UserIdentityDialogTest::fieldsThatCannotBeKeptAreRefused_data() {
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("mrn");
    QTest::addColumn<int>("message");
    QTest::newRow("no such day") << "2023-02-29"
                                 << "" << kTextBirthDateNoSuchDate;
    QTest::newRow("in the future") << "2999-01-01"
                                   << "" << kTextBirthDateInFuture;
    QTest::newRow("not YYYY-MM-DD") << "28.02.1974"
                                    << "" << kTextBirthDateNotWritten;
    QTest::newRow("before 1850") << "1849-12-31"
                                 << "" << kTextBirthDateTooEarly;
    QTest::newRow("a control character") << ""
                                         << "A\x01" << kTextIdentityTooLong;
}

void UserIdentityDialogTest::fieldsThatCannotBeKeptAreRefused() {
    QFETCH(QString, birthDate);
    QFETCH(QString, mrn);
    QFETCH(int, message);
    UserDialogWorld w;
    const int id = w.addUser("ann", "Secret");
    QVERIFY(w.users.StoreIdentity(id, Ann()));
    w.makeCurrent("ann");
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::Edit);
    dlg.show();
    Type(dlg.birthDateEdit(), birthDate);
    Type(dlg.mrnEdit(), mrn);
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{message});
    QVERIFY(dlg.isVisible());
    QVERIFY(w.users.FindIdentity(id) == Ann());
}

void UserIdentityDialogTest::fieldsAreLabelledNamedAndInVisualTabOrder() {
    UserDialogWorld w;
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.show();
    QLineEdit* fields[] = {dlg.mrnEdit(), dlg.givenEdit(), dlg.familyEdit(), dlg.birthDateEdit()};
    const char* names[] = {"MRN", "Given name", "Family name", "Birth date"};
    for (int i = 0; i < 4; ++i) {
        QLabel* label = nullptr;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            if (l->buddy() == fields[i])
                label = l;
        QVERIFY2(label, names[i]);
        QVERIFY2(label->text().contains('&'), names[i]); // a mnemonic reaches the field
        QCOMPARE(fields[i]->accessibleName(), QString(names[i]));
    }
    // Tab goes top to bottom: the name, the case folder and its button, the identity, the
    // password.
    QWidget* order[] = {dlg.nameEdit(),      dlg.casePathEdit(), dlg.browseButton(),
                        dlg.mrnEdit(),       dlg.givenEdit(),    dlg.familyEdit(),
                        dlg.birthDateEdit(), dlg.passwordEdit()};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = order[i - 1]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i]);
        QVERIFY(order[i]->y() >= order[i - 1]->y());
    }
}

QTEST_MAIN(UserIdentityDialogTest)
#include "UserIdentityDialogTest.moc"
