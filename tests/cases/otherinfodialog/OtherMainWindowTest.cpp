// The other-information dialog opened by the main window's "Other >>" button: it works on the
// current case, and an age typed in the window but not saved stays out of the file.
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "cases/OtherInfoDialog.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Members are built from top to bottom and destroyed in reverse, and the order matters: paths
// needs folder, language and session need paths, and users needs prompter. panel comes after run,
// whose context it is built from, and so goes first.
struct Window {
    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    SystemSettings settings;
    LanguageTable language{paths.languageFolder};
    ScriptedPrompter prompter;
    UserDatabase users{prompter};
    Session session{paths.defaultCaseFolder};
    fs::path caseFolder;
    MainWindowDialogs dialogs;
    std::unique_ptr<RunObjects> run;
    std::unique_ptr<MainWindow> panel;

    Window() {
        fs::create_directories(paths.defaultCaseFolder);
        users.Open(paths.userDatabase);
        const std::string base = (folder.path() / "Users").string();
        // The case folder is named after the number AddUser returns, under the same base that is
        // passed to it.
        caseFolder = fs::path(base) / std::to_string(users.AddUser("Alice", "not-a-hash", 1, base));
        fs::create_directories(caseFolder);
        CaseHeader h = DefaultCaseHeader();
        h.plausible = 1;
        h.number = 1;
        h.age = 40;
        h.height = 175;
        h.weight = 70;
        h.standard = 1;
        h.smoke = 1;
        SetFieldText(h.dateTime, "2011-03-01 10:00");
        // This name must match the one given to AppendCaseResults below and the file the test
        // reads back.
        SetFieldText(h.fileName, "1.dt");
        SetFieldText(h.deviceSerial, "KX30-000123");
        WriteCaseHeader(caseFolder, h);
        CaseResults r;
        r.fvc = 4.0;
        r.sampleCount = 0;
        AppendCaseResults(caseFolder, "1.dt", r);

        run = std::make_unique<RunObjects>(settings, paths, language, &users, session, prompter);
        panel = std::make_unique<MainWindow>(run->WindowContext(dialogs));
        panel->resize(1280, 800);
        panel->show();
        QCoreApplication::processEvents();
        QComboBox* box = panel->userList();
        const int entry = box->findText("Alice");
        box->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand.
        emit box->activated(entry);
        QCoreApplication::processEvents();
    }
};

// A file that cannot be read gives nullopt, so the test stops at its QVERIFY instead of reading an
// empty optional.
std::optional<CaseHeader> StoredHeader(const fs::path& file) {
    const std::optional<CaseRecord> r = ReadCaseFile(file);
    return r ? std::optional<CaseHeader>(r->header) : std::nullopt;
}

} // namespace

class OtherMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void unsavedAgeStaysOutOfTheFile();
};

void OtherMainWindowTest::unsavedAgeStaysOutOfTheFile() {
    Window w;
    QCOMPARE(w.panel->CurrentCaseIndex(), 0);
    QCOMPARE(w.panel->ageEdit()->text(), QStringLiteral("40"));
    w.panel->ageEdit()->setFocus();
    // With the old text selected the keys replace it; otherwise 55 would be added to the 40.
    w.panel->ageEdit()->selectAll();
    QTest::keyClicks(w.panel->ageEdit(), "55");

    bool reached = false;
    // Queued before the click, because the click does not return until the modal dialog closes.
    // The timer fires in the dialog's own event loop; if no such dialog is active, reached stays
    // false.
    QTimer::singleShot(0, w.panel.get(), [&] {
        auto* dlg = qobject_cast<OtherInfoDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Both values come from the header written in Window, so a match shows that the dialog was
        // filled from the current case.
        reached = dlg->smokeList()->currentIndex() == 1 &&
                  dlg->serialField()->text() == QStringLiteral("KX30-000123");
        dlg->drugList()->setCurrentIndex(1);
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(w.panel->button(MainWindowId::Other), Qt::LeftButton);
    QVERIFY(reached);
    QCoreApplication::processEvents();

    // Read back from disk, so the checks on stored cover the file and those on w.session the copy
    // in memory. Both must hold the new drug and the old age.
    const std::optional<CaseHeader> stored = StoredHeader(w.caseFolder / "1.dt");
    QVERIFY(stored);
    QCOMPARE(stored->drug, 1);
    QCOMPARE(stored->smoke, 1);
    QCOMPARE(stored->age, 40);
    QCOMPARE(w.session.cases()[0].header.drug, 1);
    QCOMPARE(w.session.cases()[0].header.age, 40);
    QCOMPARE(w.panel->ageEdit()->text(), QStringLiteral("55"));
    QCOMPARE(w.prompter.unexpected(), 0);
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(OtherMainWindowTest)
#include "OtherMainWindowTest.moc"
