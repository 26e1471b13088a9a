// "Import users..." in user management: the file chooser, the question with the plan, the
// summary, and the imported users logging in with their old passwords in the password dialog.
#include "JetFileWriter.h"
#include "UserDialogWorld.h"
#include "users/PasswordDialog.h"
#include "users/UserFields.h"
#include "users/UserImport.h"
#include "users/UserManagementDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace fs = std::filesystem;

namespace {
const std::vector<std::pair<std::string, std::string>> kLogins = {
    {"alice", "pw-alice"}, {"张伟", "Nineteen-chars-pw19"}, {"Bob", "B0b's-pass"}};

fs::path ClinicFile(const UserDialogWorld& w) {
    const fs::path file = w.tmp / "ORB_KX30.mdb";
    if (!jet::WriteJet4File(file, {jet::UserTable(jet::ClinicRows())}))
        qFatal("the fixture could not be written");
    return file;
}

// Clicks "Import users..." with `file` chosen.
void ClickImport(UserDialogWorld& w, const fs::path& file) {
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    dlg.setImportFileChooser([&](QWidget*) { return QString::fromStdString(file.string()); });
    dlg.show();
    QTest::mouseClick(dlg.importButton(), Qt::LeftButton);
}
} // namespace

class UserImportDialogTest : public QObject {
    Q_OBJECT

private slots:
    void importedUsersLogInWithTheirOldPasswords();
    void answeringCancelWritesNothing();
    void conflictsAreShownAndNothingIsWritten();
    void anUnreadableFileIsSaid();
    void aDamagedFileIsSaidAndTheWindowStays();
    void cancellingTheFileChooserDoesNothing();
};

void UserImportDialogTest::importedUsersLogInWithTheirOldPasswords() {
    UserDialogWorld w;
    w.prompter.answer(true);
    ClickImport(w, ClinicFile(w));
    const auto& shown = w.prompter.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].text.id, kTextImportAsk);
    // The plan names each user's folder and says that the Windows folders were not mapped.
    const std::string folder = UserCaseFolder(w.paths.defaultCaseFolder.string(), 3).string();
    QVERIFY(shown[0].text.suffix.find("ID 3 张伟: case folder " + folder) != std::string::npos);
    QVERIFY(shown[0].text.suffix.find("Windows folder d:\\KX30\\诊所") != std::string::npos);
    QCOMPARE(shown[1].text.literal.substr(0, 26), std::string("These users were imported:"));
    QCOMPARE(shown[1].caption, PromptCaption());
    QCOMPARE(w.panel.refills.size(), std::size_t(1));
    QCOMPARE(w.users.ListUserNames(), (std::vector<std::string>{"alice", "张伟", "Bob"}));
    QVERIFY(fs::is_directory(folder));

    // The password dialog's own check.
    for (const auto& [name, passWord] : kLogins) {
        w.prompter.clear();
        PasswordDialog dlg(w.context, name);
        dlg.show();
        QTest::keyClicks(dlg.passwordEdit(), QString::fromStdString(passWord));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QVERIFY2(dlg.succeeded(), name.c_str());
        QVERIFY(w.prompter.shown().empty());
    }
}

void UserImportDialogTest::answeringCancelWritesNothing() {
    UserDialogWorld w;
    w.prompter.answer(false);
    ClickImport(w, ClinicFile(w));
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{kTextImportAsk});
    QVERIFY(w.users.ListUsers().empty());
    QVERIFY(w.panel.refills.empty());
}

void UserImportDialogTest::conflictsAreShownAndNothingIsWritten() {
    UserDialogWorld w;
    w.addUser("bob", "x"); // ID 1: alice's ID, and Bob's name
    ClickImport(w, ClinicFile(w));
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QCOMPARE(w.prompter.shown()[0].text.literal,
             std::string("Nothing was imported, because of these conflicts:\n"
                         "ID 1 alice: the ID belongs to the user bob.\n"
                         "ID 7 Bob: the name belongs to the user with ID 1."));
    QCOMPARE(w.users.ListUserNames(), std::vector<std::string>{"bob"});
    QVERIFY(w.panel.refills.empty());
}

void UserImportDialogTest::anUnreadableFileIsSaid() {
    UserDialogWorld w;
    ClickImport(w, w.tmp.write("users.mdb", "not a database"));
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{kTextImportUnreadable});
    QVERIFY(w.prompter.shown()[0].text.suffix.find("not an Access database") != std::string::npos);
}

// libmdb crashes on this file (tests/users/MdbReaderTest.cpp shows the reader's SIGSEGV); the
// window says the file is damaged and imports the good file afterwards.
void UserImportDialogTest::aDamagedFileIsSaidAndTheWindowStays() {
    UserDialogWorld w;
    const fs::path damaged = w.tmp / "damaged.mdb";
    QVERIFY(jet::WriteJet4File(damaged, {jet::UserTable(jet::ClinicRows())}));
    QVERIFY(jet::SetUsedPagesMap(damaged, 0, (1u << 8) | 6));
    UserManagementDialog dlg(w.context, UserManagementDialog::Mode::New);
    fs::path chosen = damaged;
    dlg.setImportFileChooser([&](QWidget*) { return QString::fromStdString(chosen.string()); });
    dlg.show();
    QTest::mouseClick(dlg.importButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{kTextImportUnreadable});
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QCOMPARE(w.prompter.shown()[0].text.suffix,
             damaged.string() + ": the file is damaged or not a user file");
    QVERIFY(w.users.ListUsers().empty());
    QVERIFY(dlg.isVisible());

    w.prompter.clear();
    w.prompter.answer(true);
    chosen = ClinicFile(w);
    QTest::mouseClick(dlg.importButton(), Qt::LeftButton);
    QCOMPARE(w.prompter.shown().size(), std::size_t(2));
    QCOMPARE(w.users.ListUserNames(), (std::vector<std::string>{"alice", "张伟", "Bob"}));
    QVERIFY(dlg.isVisible());
}

void UserImportDialogTest::cancellingTheFileChooserDoesNothing() {
    UserDialogWorld w;
    ClickImport(w, fs::path());
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(w.panel.refills.empty());
}

QTEST_MAIN(UserImportDialogTest)
#include "UserImportDialogTest.moc"
