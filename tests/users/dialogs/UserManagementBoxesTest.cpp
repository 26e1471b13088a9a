// User management with the real message boxes (the Prompter on QMessageBox), answered with the
// keyboard as a user would: the delete question, the boxes' icons and the labels of the fields.
#include "UserDialogWorld.h"
#include "users/UserManagementDialog.h"
#include "widgets/MessageBoxPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {
// What a box showed before `act` answered it.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
};

// Runs `open` (which shows a message box and waits for it); the box is read and then answered by
// `act`. False when no box came.
bool AnswerBox(const std::function<void()>& open, const std::function<void(QMessageBox*)>& act,
               SeenBox& seen) {
    bool came = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || came)
            return;
        came = true;
        seen = {box->windowTitle(), box->text(), box->icon(),
                box->defaultButton() ? box->defaultButton()->text() : QString()};
        act(box);
    });
    poll.start();
    open();
    poll.stop();
    return came;
}

void Touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// The world's dialogs with the program's own message boxes in place of the script.
struct BoxWorld : UserDialogWorld {
    MessageBoxPrompter boxes{language, nullptr};
    UserDialogContext dialogContext() {
        return {users, language, boxes, paths, session, panel, context.chooseFolder};
    }
};
} // namespace

class UserManagementBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void deleteQuestionDefaultsToNoAndNamesWhatGoes();
    void errorBoxesShowTheErrorIcon();
    void everyFieldHasALabel();
};

// Return on the question keeps the user and the tests; Yes deletes both.
void UserManagementBoxesTest::deleteQuestionDefaultsToNoAndNamesWhatGoes() {
    BoxWorld w;
    w.addUser("Anna Berg", "Secret");
    w.makeCurrent("Anna Berg");
    const fs::path folder = w.session.caseFolder();
    for (const char* name : {"1.dt", "2.dt", "3.dt"})
        Touch(folder / name);

    UserManagementDialog dlg(w.dialogContext(), UserManagementDialog::Mode::Edit);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    SeenBox seen;
    QVERIFY(AnswerBox([&] { QTest::mouseClick(dlg.deleteUserButton(), Qt::LeftButton); },
                      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, seen));
    QCOMPARE(seen.title, QString("Prompt"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.defaultButton, QString("&No"));
    QCOMPARE(seen.text, "Delete the user Anna Berg and the 3 tests in " +
                            QString::fromStdString(folder.string()) +
                            "?\nThe folder goes with everything in it and cannot be restored.");
    QVERIFY(w.users.FindUserByName("Anna Berg"));
    QVERIFY(fs::exists(folder / "3.dt"));
    QCOMPARE(dlg.mode(), UserManagementDialog::Mode::Edit);

    // Yes, then OK on "The selected tests have been deleted.".
    QVERIFY(AnswerBox([&] { QTest::mouseClick(dlg.deleteUserButton(), Qt::LeftButton); },
                      [](QMessageBox* box) {
                          QTimer::singleShot(0, [] {
                              if (auto* done =
                                      qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                                  QTest::keyClick(done, Qt::Key_Return);
                          });
                          box->button(QMessageBox::Yes)->click();
                      },
                      seen));
    QVERIFY(!w.users.FindUserByName("Anna Berg"));
    QVERIFY(!fs::exists(folder));
    QVERIFY(!w.session.hasUser());
}

// "Error" boxes (a new user without a password, names that differ) carry the error icon; a
// question stays a question.
void UserManagementBoxesTest::errorBoxesShowTheErrorIcon() {
    BoxWorld w;
    UserManagementDialog dlg(w.dialogContext(), UserManagementDialog::Mode::New);
    dlg.show();
    QTest::keyClicks(dlg.nameEdit(), "Anna Berg");
    SeenBox seen;
    QVERIFY(AnswerBox([&] { QTest::mouseClick(dlg.saveButton(), Qt::LeftButton); },
                      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, seen));
    QCOMPARE(seen.title, QString("Error"));
    QCOMPARE(seen.text, QString::fromStdString(w.language.text("MESSAGE", 164)));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(w.users.ListUserNames().empty());

    // A message of any other caption keeps the information icon.
    QVERIFY(AnswerBox([&] { w.boxes.inform(UiText::Literal("done"), PromptCaption()); },
                      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, seen));
    QCOMPARE(seen.icon, QMessageBox::Information);
}

// Each text field of the dialog is the buddy of a label with a text, in both languages' layout:
// the first password field too.
void UserManagementBoxesTest::everyFieldHasALabel() {
    BoxWorld w;
    UserManagementDialog dlg(w.dialogContext(), UserManagementDialog::Mode::New);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto labels = dlg.findChildren<QLabel*>();
    for (QLineEdit* field : dlg.findChildren<QLineEdit*>()) {
        const auto label = std::find_if(labels.begin(), labels.end(),
                                        [&](QLabel* l) { return l->buddy() == field; });
        QVERIFY2(label != labels.end(), qPrintable(field->objectName()));
        QVERIFY(!(*label)->text().isEmpty());
        QVERIFY((*label)->isVisible());
        // The label stands on the field's row, left of it.
        QVERIFY((*label)->geometry().right() < field->geometry().left());
        QVERIFY(std::abs((*label)->geometry().center().y() - field->geometry().center().y()) <= 4);
    }
    // With its mnemonic: Alt+P moves to the password.
    QCOMPARE(dlg.passwordLabel()->text(), QString("&Password:"));
}

QTEST_MAIN(UserManagementBoxesTest)
#include "UserManagementBoxesTest.moc"
