// The exports' save dialog (where it opens, the suggested name, the folder remembered) and the
// question whose default button is No, on the real dialogs.
#include "OtherAccount.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "widgets/MessageBoxPrompter.h"
#include "widgets/SaveFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Runs `act` on the modal dialog as soon as it is open.
void OnModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        QVERIFY(w);
        act(w);
    });
}

struct Seen {
    QString folder;
    QString file;
    QStringList filters;
};

// Opens the dialog, notes what it shows, and accepts `answer` (a file name, or a whole path)
// or, when empty, cancels.
QString Choose(SystemSettings& settings, const fs::path& ini, Seen& seen, const QString& answer) {
    OnModal([&seen, answer](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        seen.folder = dialog->directory().absolutePath();
        seen.file = dialog->selectedFiles().value(0);
        seen.filters = dialog->nameFilters();
        if (answer.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(answer);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button
    });
    return ChooseSaveFile(nullptr, settings, ini,
                          {.title = "Save the report as PDF",
                           .fileName = "Bob Li 2011-03-01.pdf",
                           .filter = "PDF-Dateien (*.pdf)",
                           .suffix = "pdf"});
}

} // namespace

class ExportDialogsTest : public QObject {
    Q_OBJECT
    // Qt keeps the file dialog's own settings in the configuration folder it found first, for
    // the whole process: one that outlives every test function, or the second function's dialog
    // would make the first function's folder again after it was removed.
    TempFolder settings_;
private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settings_.path().string()));
    }
    void opensInTheDocumentsFolderThenInTheOneLastUsed();
    void withoutADocumentsFolderItOpensAtHome();
    void suggestsNoNameOfAnotherAccount();
    void deleteQuestionDefaultsToNo();
};

void ExportDialogsTest::opensInTheDocumentsFolderThenInTheOneLastUsed() {
    TempFolder tmp;
    fs::create_directories(tmp / "home" / "Dokumente");
    fs::create_directories(tmp / "config");
    fs::create_directories(tmp / "elsewhere");
    tmp.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    ScopedEnv home("HOME", (tmp / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());
    const fs::path ini = tmp / "System.ini";
    SystemSettings settings;

    // The first time: the documents folder, the suggested name, the filter text given.
    Seen seen;
    const QString first = Choose(settings, ini, seen, "Bob Li 2011-03-01.pdf");
    QCOMPARE(seen.folder, Q(tmp / "home" / "Dokumente"));
    QCOMPARE(seen.file, Q(tmp / "home" / "Dokumente" / "Bob Li 2011-03-01.pdf"));
    QCOMPARE(seen.filters, QStringList{"PDF-Dateien (*.pdf)"});
    QCOMPARE(first, Q(tmp / "home" / "Dokumente" / "Bob Li 2011-03-01.pdf"));

    // Saved somewhere else: that folder is remembered, in System.ini too, for the next time.
    Choose(settings, ini, seen, Q(tmp / "elsewhere" / "report"));
    QCOMPARE(seen.folder, Q(tmp / "home" / "Dokumente"));
    SystemSettings restarted;
    ReadSystemSettings(restarted, ini);
    QCOMPARE(QString::fromStdString(restarted.exportFolder), Q(tmp / "elsewhere"));
    QCOMPARE(Choose(restarted, ini, seen, QString()), QString());
    QCOMPARE(seen.folder, Q(tmp / "elsewhere"));

    // A remembered folder that is gone: the documents folder again.
    fs::remove_all(tmp / "elsewhere");
    Choose(restarted, ini, seen, QString());
    QCOMPARE(seen.folder, Q(tmp / "home" / "Dokumente"));
}

void ExportDialogsTest::withoutADocumentsFolderItOpensAtHome() {
    TempFolder tmp;
    fs::create_directories(tmp / "home");
    fs::create_directories(tmp / "config");
    tmp.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");
    ScopedEnv home("HOME", (tmp / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (tmp / "config").string());
    SystemSettings settings;
    QCOMPARE(SaveDialogFolder(settings), Q(tmp / "home"));
    // Cancelled: nothing remembered, nothing written.
    Seen seen;
    QCOMPARE(Choose(settings, tmp / "System.ini", seen, QString()), QString());
    QCOMPARE(seen.folder, Q(tmp / "home"));
    QVERIFY(!fs::exists(tmp / "System.ini"));
}

// The last export folder is shared with a colleague who made the suggested name a link of theirs
// to the user's file: the dialog suggests the next free name instead.
void ExportDialogsTest::suggestsNoNameOfAnotherAccount() {
    const auto other = MakeOtherAccount();
    if (!other)
        QSKIP(kNeedsRoot);
    TempFolder tmp;
    QCOMPARE(::chmod(tmp.path().c_str(), 0711), 0);
    const fs::path shared = tmp / "shared";
    QVERIFY(MakeGroupFolder(shared, other->gid));
    const fs::path mine = tmp.write("private.txt", "mine");
    const fs::path planted = shared / "Bob Li 2011-03-01.pdf";
    QCOMPARE(RunAs(*other, [&] { return ::symlink(mine.c_str(), planted.c_str()); }), 0);
    SystemSettings settings;
    settings.exportFolder = shared.string();
    Seen seen;
    QCOMPARE(Choose(settings, tmp / "System.ini", seen, QString()), QString());
    QCOMPARE(seen.folder, Q(shared));
    QCOMPARE(seen.file, Q(shared / "Bob Li 2011-03-01 (2).pdf"));
}

void ExportDialogsTest::deleteQuestionDefaultsToNo() {
    const LanguageTable texts;
    MessageBoxPrompter prompter(texts, nullptr);
    bool defaultIsNo = false;
    OnModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!prompter.askYesNoDefaultNo(UiText::Literal("Delete 3 tests of Bob Li?"),
                                        UiText::Literal("Prompt")));
    QVERIFY(defaultIsNo);
}

QTEST_MAIN(ExportDialogsTest)
#include "ExportDialogsTest.moc"
