// "Import users..." in user management: the file chooser, the question with the plan, the
// progress while passwords are hashed, the summary, and the imported users logging in with their
// old passwords in the password dialog; into a clinic with users of its own, under new IDs.
#include "JetFileWriter.h"
#include "UserDialogWorld.h"
#include "users/PasswordDialog.h"
#include "users/UserFields.h"
#include "users/UserImport.h"
#include "users/UserManagementDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

namespace fs = std::filesystem;

namespace {
const std::vector<std::pair<std::string, std::string>> kLogins = {
    {"alice", "pw-alice"}, {"张伟", "Nineteen-chars-pw19"}, {"Bob", "B0b's-pass"}};

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    void hashingShowsAProgressDialog();
    void newIdsIntoAClinicWithUsers();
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

// The passwords' hashing is shown in a progress dialog over the main window, counting up.
void UserImportDialogTest::hashingShowsAProgressDialog() {
    UserDialogWorld w;
    w.prompter.answer(true);
    std::vector<std::string> labels;
    QWidget* parent = nullptr;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(top); p && p->isVisible()) {
                const std::string label = p->labelText().toStdString();
                if (labels.empty() || labels.back() != label)
                    labels.push_back(label);
                parent = p->parentWidget();
            }
    });
    watch.start();
    ClickImport(w, ClinicFile(w));
    watch.stop();
    QCOMPARE(w.users.ListUserNames().size(), std::size_t(3));
    QVERIFY(!labels.empty());
    QCOMPARE(labels.front(), std::string("Hashing passwords: 0 of 3"));
    QCOMPARE(labels.back(), std::string("Hashing passwords: 3 of 3"));
    QCOMPARE(parent, w.panel.window());
}

// A clinic with users 1 and 2: the question offers new IDs, the old case folders are copied to
// the new IDs' folders (Anna Berg's folder 1 is not alice's), the old passwords log in, and a
// second import finds them there.
void UserImportDialogTest::newIdsIntoAClinicWithUsers() {
    UserDialogWorld w;
    w.addUser("Anna Berg", "anna");
    w.addUser("Carl", "carl");
    const fs::path base = w.paths.defaultCaseFolder;
    std::ofstream(base / "1" / "1.dt") << "Anna's case";
    fs::create_directories(base / "3");
    std::ofstream(base / "3" / "1.dt") << "Zhang Wei's old case";
    w.prompter.answer(true);
    const fs::path file = ClinicFile(w);
    ClickImport(w, file);
    const auto& shown = w.prompter.shown();
    QCOMPARE(shown.size(), std::size_t(2));
    QCOMPARE(shown[0].text.id, kTextImportAskNewIds);
    const std::string& plan = shown[0].text.suffix;
    QVERIFY(plan.find("ID 1 alice: the ID belongs to the user Anna Berg.") != std::string::npos);
    const std::string b = base.string();
    for (const std::string& line :
         {"ID 1 alice → ID 4: case folder " + b + "/4, 0 cases copied from " + b + "/1",
          "ID 3 张伟 → ID 5: case folder " + b + "/5, 1 cases copied from " + b + "/3",
          "ID 7 Bob → ID 6: case folder " + b + "/6, 0 cases copied from " + b + "/7",
          "ID 1 alice: the folder " + b +
              "/1 holds the cases of the user Anna Berg; they are not "
              "copied."})
        QVERIFY2(plan.find(line) != std::string::npos, line.c_str());
    QCOMPARE(shown[1].text.literal.substr(0, 26), std::string("These users were imported:"));
    QCOMPARE(shown[1].caption, PromptCaption());
    QCOMPARE(w.users.ListUserNames(),
             (std::vector<std::string>{"Anna Berg", "Carl", "alice", "张伟", "Bob"}));
    QCOMPARE(w.row("张伟").id, 5);
    QCOMPARE(ReadBytes(base / "5" / "1.dt"), std::string("Zhang Wei's old case"));
    QCOMPARE(ReadBytes(base / "3" / "1.dt"), std::string("Zhang Wei's old case"));
    QVERIFY(fs::is_empty(base / "4"));

    for (const auto& [name, passWord] : kLogins) {
        w.prompter.clear();
        PasswordDialog dlg(w.context, name);
        dlg.show();
        QTest::keyClicks(dlg.passwordEdit(), QString::fromStdString(passWord));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QVERIFY2(dlg.succeeded(), name.c_str());
    }

    w.prompter.clear();
    ClickImport(w, file);
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].text.literal,
             std::string("There is no user to import.\n"
                         "ID 1 alice: imported before as ID 4; left as it is.\n"
                         "ID 3 张伟: imported before as ID 5; left as it is.\n"
                         "ID 7 Bob: imported before as ID 6; left as it is."));
    QCOMPARE(w.users.ListUserNames().size(), std::size_t(5));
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
