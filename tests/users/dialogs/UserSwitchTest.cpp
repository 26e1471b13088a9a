// Changing the user in the main window with the real password dialog and user management: a
// real database file and case folders in a temporary program folder, a scripted Prompter.
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "UserDialogWorld.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "session/Session.h"
#include "users/PasswordDialog.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserManagementDialog.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {
// One case file, as a download leaves it.
void WriteCase(const fs::path& folder, int number, const char* date) {
    // The same name goes into the header and to AppendCaseResults, so header and results meet in
    // one case file: number 2 gives "2.dt".
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    SetFieldText(h.dateTime, date);
    const std::string name = std::to_string(number) + ".dt";
    SetFieldText(h.fileName, name);
    // A failed QVERIFY marks the test as failed and returns from this helper only, so the results
    // below are not appended to a case without a header.
    QVERIFY(WriteCaseHeader(folder, h));
    CaseResults r;
    r.fvc = 4.0;
    QVERIFY(AppendCaseResults(folder, name, r));
}

// Pads the id with zeros to eight decimal digits, as the window shows it: 7 becomes "00000007".
QString Id8(int id) {
    return QString("%1").arg(id, 8, 10, QChar('0'));
}
} // namespace

// Each test builds its own World, so accounts, case files and counts never carry over from one
// test to the next.
class UserSwitchTest : public QObject {
    Q_OBJECT

private:
    // ann: remembered, two cases; bob: password "pw", one case.
    struct World {
        // The order of these members matters. The paths come from the folder, the database takes
        // the prompter and the session takes the paths, so each must be declared after what it
        // uses. Destruction runs backwards: the window goes first and the temporary folder last.
        TempFolder folder;
        AppPaths paths = AppPaths::FromProgramFolder(folder.path());
        SystemSettings settings;
        LanguageTable language;
        ScriptedPrompter prompter;
        UserDatabase users{prompter};
        Session session{paths.defaultCaseFolder};
        int ann = -1, bob = -1;
        MainWindowDialogs dialogs; // the password dialog and user management, for real
        // Pointers, because both are built at the end of the constructor, when the accounts and
        // case files already exist. The window is made from the context that run supplies, so it
        // must be destroyed before run.
        std::unique_ptr<RunObjects> run;
        std::unique_ptr<MainWindow> panel;
        // Counts modal dialogs met by chooseUser over the life of the World; dialogs opened with
        // the User button are not counted.
        int dialogsSeen = 0;

        World() {
            fs::create_directories(paths.defaultCaseFolder);
            users.Open(paths.userDatabase);
            const std::string base = paths.defaultCaseFolder.string();
            // The third argument sets whether the password is remembered: with 1 ann is switched
            // to without a dialog, with 0 bob's password is asked.
            ann = users.AddUser("ann", HashPassword("a").value(), 1, base);
            bob = users.AddUser("bob", HashPassword("pw").value(), 0, base);
            // Both users have a case number 1, kept apart by their own folders. The row counts
            // (ann 2, bob 1) and bob's 2021 date let the tests tell whose list is shown.
            WriteCase(UserCaseFolder(base, ann), 1, "2020-01-01 10:00");
            WriteCase(UserCaseFolder(base, ann), 2, "2020-01-02 10:00");
            WriteCase(UserCaseFolder(base, bob), 1, "2021-05-05 10:00");
            run =
                std::make_unique<RunObjects>(settings, paths, language, &users, session, prompter);
            panel = std::make_unique<MainWindow>(run->WindowContext(dialogs));
            panel->resize(1280, 800);
            panel->show();
            QCoreApplication::processEvents();
        }

        // Chooses the entry; `onDialog` handles the modal dialog the switch opens, if any.
        void chooseUser(const QString& name, std::function<void(QWidget*)> onDialog = {}) {
            // Queued before the switch, because a modal dialog blocks the activated signal below
            // in its own event loop, and the timer fires inside that loop. If no dialog opens, it
            // fires in the processEvents call at the end, finds no modal widget and counts
            // nothing.
            QTimer::singleShot(0, [this, onDialog] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal)
                    return;
                ++dialogsSeen;
                // Without a handler the dialog is closed, otherwise its event loop would go on and
                // the test would hang.
                if (onDialog)
                    onDialog(modal);
                else
                    modal->close();
            });
            QComboBox* box = panel->userList();
            const int entry = box->findText(name);
            QVERIFY(entry >= 0);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand. This also works when the entry is already the
            // current one.
            box->setCurrentIndex(entry);
            emit box->activated(entry);
            QCoreApplication::processEvents();
        }
    };

private slots:
    void cancelledPasswordKeepsThePreviousUser();
    void rememberedPasswordIsNotAskedAgain();
    void userButtonOpensTheRightMode();
    void userAddedFromThePasswordDialogStaysCurrent();
    void userAddedThenPasswordConfirmedShowsOneUser();
    void deletingTheCurrentUserLeavesNoneCurrent();
    void choosingTheShownUserAsksNothing();
    void usersAddedByKx30ctlAppearWhenTheListOpens();
};

void UserSwitchTest::cancelledPasswordKeepsThePreviousUser() {
    World w;
    w.chooseUser("ann");
    QCOMPARE(w.dialogsSeen, 0); // remembered
    QCOMPARE(w.session.userName(), std::string("ann"));
    QCOMPARE(w.panel->idValue()->text(), Id8(w.ann));
    QCOMPARE(w.panel->caseList()->rowCount(), 2);
    const fs::path annFolder = w.session.caseFolder();

    w.chooseUser("bob", [&](QWidget* modal) {
        auto* dlg = qobject_cast<PasswordDialog*>(modal);
        QVERIFY(dlg);
        QCOMPARE(dlg->parentWidget(), w.panel.get());
        QCOMPARE(dlg->nameEdit()->text(), QString("bob"));
        QTest::keyClicks(dlg->passwordEdit(), "PW"); // wrong: letter case counts
        // OK with the wrong password gives message 169 through the prompter; Cancel then gives up
        // the switch.
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(w.dialogsSeen, 1);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{169});
    QCOMPARE(w.session.userName(), std::string("ann"));
    // chooseUser had already moved the list to bob, so the window itself must have put it back to
    // ann.
    QCOMPARE(w.panel->userList()->currentText(), QString("ann"));
    QCOMPARE(w.session.caseFolder(), annFolder);
    QCOMPARE(w.panel->idValue()->text(), Id8(w.ann));
    QCOMPARE(w.panel->caseList()->rowCount(), 2);
    QCOMPARE(w.panel->userList()->count(), 2);
}

void UserSwitchTest::rememberedPasswordIsNotAskedAgain() {
    World w;
    w.chooseUser("bob", [](QWidget* modal) {
        auto* dlg = qobject_cast<PasswordDialog*>(modal);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->passwordEdit(), "pw");
        Tick(dlg->rememberBox());
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    QCOMPARE(w.dialogsSeen, 1);
    QCOMPARE(w.session.userName(), std::string("bob"));
    QCOMPARE(w.panel->idValue()->text(), Id8(w.bob));
    QCOMPARE(w.panel->caseList()->rowCount(), 1);
    // The tick is stored in the account: bob started with 0.
    QCOMPARE(w.users.FindUserByName("bob")->passWordFlag, 1);

    // Going to ann first makes the second choice of bob a real switch; choosing the user already
    // shown would ask nothing in any case.
    w.chooseUser("ann");
    w.chooseUser("bob");
    QCOMPARE(w.dialogsSeen, 1);
    QCOMPARE(w.session.userName(), std::string("bob"));
    QVERIFY(w.prompter.shown().empty());
}

void UserSwitchTest::userButtonOpensTheRightMode() {
    World w;
    std::vector<UserManagementDialog::Mode> modes;
    auto press = [&] {
        // Queued before the click, which does not return until the management dialog is closed.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<UserManagementDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->parentWidget(), w.panel.get());
            modes.push_back(dlg->mode());
            dlg->reject();
        });
        QTest::mouseClick(w.panel->button(MainWindowId::User), Qt::LeftButton);
    };
    // With no user chosen yet the button opens the dialog for a new user; once ann is current, it
    // opens for editing.
    press();
    w.chooseUser("ann");
    press();
    QCOMPARE(modes,
             (std::vector{UserManagementDialog::Mode::New, UserManagementDialog::Mode::Edit}));
}

void UserSwitchTest::userAddedFromThePasswordDialogStaysCurrent() {
    World w;
    w.chooseUser("ann");
    w.chooseUser("bob", [](QWidget* modal) {
        auto* dlg = qobject_cast<PasswordDialog*>(modal);
        QVERIFY(dlg);
        // A second timer for a second, nested dialog: the click on New User blocks until user
        // management closes, so its input must be queued beforehand. Control then returns to the
        // password dialog, still open for bob.
        QTimer::singleShot(0, [] {
            auto* manage = qobject_cast<UserManagementDialog*>(QApplication::activeModalWidget());
            QVERIFY(manage);
            QTest::keyClicks(manage->nameEdit(), "cy");
            QTest::keyClicks(manage->passwordEdit(), "c");
            QTest::keyClicks(manage->confirmEdit(), "c");
            QTest::mouseClick(manage->saveButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->newUserButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    });
    // The addition made cy current; cancelling the switch to bob does not undo it halfway.
    const UserAccount cy = w.users.FindUserByName("cy").value();
    QCOMPARE(w.session.userName(), std::string("cy"));
    QCOMPARE(w.panel->userList()->currentText(), QString("cy"));
    QCOMPARE(w.session.caseFolder(), UserCaseFolder(cy.casePath, cy.id));
    QCOMPARE(w.panel->idValue()->text(), Id8(cy.id));
    // A new account has no cases, so rows left over from ann would show here.
    QCOMPARE(w.panel->caseList()->rowCount(), 0);
    QCOMPARE(w.panel->userList()->count(), 3);
}

// New User in the password dialog adds cy; then bob's password is confirmed: everything shown
// belongs to bob, the user switched to.
void UserSwitchTest::userAddedThenPasswordConfirmedShowsOneUser() {
    World w;
    w.chooseUser("ann");
    w.chooseUser("bob", [](QWidget* modal) {
        auto* dlg = qobject_cast<PasswordDialog*>(modal);
        QVERIFY(dlg);
        QTimer::singleShot(0, [] {
            auto* manage = qobject_cast<UserManagementDialog*>(QApplication::activeModalWidget());
            QVERIFY(manage);
            QTest::keyClicks(manage->nameEdit(), "cy");
            QTest::keyClicks(manage->passwordEdit(), "c");
            QTest::keyClicks(manage->confirmEdit(), "c");
            QTest::mouseClick(manage->saveButton(), Qt::LeftButton);
        });
        // By the time this click returns, cy has been saved; the password typed next is still
        // meant for bob.
        QTest::mouseClick(dlg->newUserButton(), Qt::LeftButton);
        QTest::keyClicks(dlg->passwordEdit(), "pw");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    QVERIFY(w.users.FindUserByName("cy"));
    const UserAccount bob = w.users.FindUserByName("bob").value();
    QCOMPARE(w.session.userName(), std::string("bob"));
    QCOMPARE(w.session.userId(), bob.id);
    QCOMPARE(w.panel->userList()->currentText(), QString("bob"));
    QCOMPARE(w.session.caseFolder(), UserCaseFolder(bob.casePath, bob.id));
    QCOMPARE(w.panel->idValue()->text(), Id8(bob.id));
    // One row rules out ann with two and cy with none; the date then identifies bob's own case.
    QCOMPARE(w.panel->caseList()->rowCount(), 1);
    QCOMPARE(w.panel->caseList()->model()->index(0, 0).data().toString(),
             QString("2021-05-05 10:00"));
}

void UserSwitchTest::deletingTheCurrentUserLeavesNoneCurrent() {
    World w;
    w.chooseUser("ann");
    // Kept now, because after the deletion the session has no user to take the folder from.
    const fs::path annFolder = w.session.caseFolder();
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<UserManagementDialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        // The answer must be waiting before the click, since the deletion asks its question during
        // it.
        w.prompter.answer(true);
        QTest::mouseClick(dlg->deleteUserButton(), Qt::LeftButton);
        dlg->reject();
    });
    QTest::mouseClick(w.panel->button(MainWindowId::User), Qt::LeftButton);
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, 142})); // the question, then done
    QVERIFY(!fs::exists(annFolder));
    QVERIFY(!w.users.FindUserByName("ann"));
    QVERIFY(!w.session.hasUser());
    QCOMPARE(w.panel->userList()->count(), 1);
    // Index -1 means no entry is selected: bob is still listed but does not take ann's place.
    QCOMPARE(w.panel->userList()->currentIndex(), -1);
    QVERIFY(w.panel->idValue()->text().isEmpty());
    QCOMPARE(w.panel->caseList()->rowCount(), 0);
}

// The user shown, chosen again (with an edit pending): no password, no question to save.
void UserSwitchTest::choosingTheShownUserAsksNothing() {
    World w;
    w.chooseUser("bob", [](QWidget* modal) {
        auto* dlg = qobject_cast<PasswordDialog*>(modal);
        QVERIFY(dlg);
        QTest::keyClicks(dlg->passwordEdit(), "pw");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    QCOMPARE(w.dialogsSeen, 1);
    w.panel->ageEdit()->setText("55");
    // Cleared so that the check below sees only what the second choice brings up.
    w.prompter.clear();
    w.chooseUser("bob");
    // The remember box was not ticked, so a real switch to bob would have asked again and made
    // this 2.
    QCOMPARE(w.dialogsSeen, 1);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(w.session.userName(), std::string("bob"));
    QCOMPARE(w.panel->ageEdit()->text(), QString("55")); // the edit is still there to save
}

// kx30ctl adds a user to the same database while the window is open: the list has the user
// the next time it opens, and still shows the current one.
void UserSwitchTest::usersAddedByKx30ctlAppearWhenTheListOpens() {
    World w;
    w.chooseUser("ann");
    QProcess ctl;
    ctl.start(QStringLiteral(KX30_BINARY_DIR "/tools/ctl/kx30ctl"),
              {"--program-folder", QString::fromStdString(w.paths.programFolder.string()), "users",
               "add", "dora", "--remember", "--password-stdin"});
    // The password goes in through standard input; closing the channel tells the tool that no more
    // follows. The wait below allows it 30 seconds.
    ctl.write("secret\n");
    ctl.closeWriteChannel();
    QVERIFY(ctl.waitForFinished(30000));
    QCOMPARE(ctl.exitCode(), 0);
    QComboBox* list = w.panel->userList();
    // Still absent here, which shows that opening the list, and not some earlier refresh, brings
    // dora in.
    QCOMPARE(list->findText("dora"), -1);
    list->showPopup();
    QVERIFY(list->findText("dora") >= 0);
    QCOMPARE(list->currentText(), QString("ann"));
    list->hidePopup();
    // Added with --remember, dora needs no password. If a dialog did open, chooseUser would close
    // it and the name check would fail.
    w.chooseUser("dora");
    QCOMPARE(w.session.userName(), std::string("dora"));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(UserSwitchTest)
#include "UserSwitchTest.moc"
