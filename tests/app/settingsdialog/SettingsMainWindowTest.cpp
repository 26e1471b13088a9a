// The settings dialog opened by the main window's Setting button: a language chosen with OK
// reaches the window's captions as soon as the dialog has closed; Cancel leaves them.
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "app/SettingsDialog.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "session/Session.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Member order matters: `paths` is built from `folder`, `language` and `session` from `paths`.
// Destruction runs in reverse, so `panel` and then `run` go before the objects they were built
// from.
struct Window {
    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    SystemSettings settings;
    LanguageTable language{paths.languageFolder};
    ScriptedPrompter prompter;
    Session session{paths.defaultCaseFolder};
    MainWindowDialogs dialogs;
    std::unique_ptr<RunObjects> run;
    std::unique_ptr<MainWindow> panel;

    Window() {
        fs::create_directories(paths.languageFolder);
        fs::create_directories(paths.defaultCaseFolder);
        // `language` was constructed before these files existed, so both must be in place before
        // `SetLanguage` below. `copy_file` throws if a source is missing, which ends the test at
        // once.
        for (const char* name : {"English.txt", "Chinese.txt"})
            fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
        language.SetLanguage("English");
        run = std::make_unique<RunObjects>(settings, paths, language, nullptr, session, prompter);
        panel = std::make_unique<MainWindow>(run->WindowContext(dialogs));
        panel->resize(1280, 800);
        panel->show();
        // Handles the events queued by `show()` before a test clicks or asks what is visible.
        QCoreApplication::processEvents();
    }

    // Presses Setting and lets `act` work on the open dialog.
    bool openSettings(const std::function<void(SettingsDialog&)>& act) {
        // The click does not return while the dialog runs its own event loop, so `act` is queued
        // first, as a zero timer that fires inside that loop. `act` must close the dialog, or the
        // click never returns. The result is false when no SettingsDialog was the active modal
        // widget at that moment, and `act` was then not run.
        bool reached = false;
        QTimer::singleShot(0, panel.get(), [&] {
            if (auto* dlg = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget())) {
                reached = true;
                act(*dlg);
            }
        });
        QTest::mouseClick(panel->button(MainWindowId::Setting), Qt::LeftButton);
        return reached;
    }
    // Looks the text up at the time of the call, so after a language change it gives the new
    // language's wording.
    QString caseText(int id) const { return QString::fromStdString(language.text("CASE", id)); }
};

} // namespace

class SettingsMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void okWithAnotherLanguageChangesCaptionsAtOnce();
    void cancelLeavesCaptions();
    void theGliBoxReachesTheResultViewAtOnce();
};

void SettingsMainWindowTest::okWithAnotherLanguageChangesCaptionsAtOnce() {
    Window w;
    const QString englishTitle = w.panel->windowTitle();
    const QString englishSetting = w.panel->button(MainWindowId::Setting)->text();
    QVERIFY(w.openSettings([](SettingsDialog& dlg) {
        dlg.languageList()->setCurrentIndex(dlg.languageList()->findText("Chinese"));
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    }));
    QCOMPARE(w.language.languageFile(), w.paths.languageFolder / "Chinese.txt");
    // Retries while events run, so a title set shortly after the dialog closes still counts.
    QTRY_COMPARE(w.panel->windowTitle(), w.caseText(1174));
    QVERIFY(w.panel->windowTitle() != englishTitle);
    // The "&" makes G the button's shortcut letter, and Qt does not draw it.
    QCOMPARE(w.panel->button(MainWindowId::Setting)->text(), w.caseText(121) + "(&G)");
    QVERIFY(w.panel->button(MainWindowId::Setting)->text() != englishSetting);
    QCOMPARE(w.prompter.unexpected(), 0);
}

void SettingsMainWindowTest::cancelLeavesCaptions() {
    Window w;
    const QString englishTitle = w.panel->windowTitle();
    QVERIFY(w.openSettings([](SettingsDialog& dlg) {
        dlg.languageList()->setCurrentIndex(dlg.languageList()->findText("Chinese"));
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    }));
    // Runs the event loop for 20 ms, so that a late caption change would show up before the
    // comparison.
    QTest::qWait(20);
    QCOMPARE(w.panel->windowTitle(), englishTitle);
    QCOMPARE(w.language.languageFile(), w.paths.languageFolder / "English.txt");
}

void SettingsMainWindowTest::theGliBoxReachesTheResultViewAtOnce() {
    Window w;
    // `isVisible()` is true only if the parents are shown too, so these checks depend on the
    // window having been shown.
    QVERIFY(!w.panel->interpretationLine()->isVisible());
    QVERIFY(!w.panel->zScoreField(0)->isVisible());
    QVERIFY(w.openSettings([](SettingsDialog& dlg) {
        dlg.gliBox()->setChecked(true);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    }));
    QCOMPARE(w.settings.gli, 1);
    QTRY_VERIFY(w.panel->interpretationLine()->isVisible());
    QVERIFY(w.panel->zScoreField(0)->isVisible());
    // Opens the dialog again on the same window, to show that the setting also works in reverse.
    QVERIFY(w.openSettings([](SettingsDialog& dlg) {
        dlg.gliBox()->setChecked(false);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    }));
    QTRY_VERIFY(!w.panel->interpretationLine()->isVisible());
    QCOMPARE(w.prompter.unexpected(), 0);
}

// Supplies a `main` with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SettingsMainWindowTest)
#include "SettingsMainWindowTest.moc"
