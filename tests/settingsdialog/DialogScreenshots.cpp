// Writes pictures of the settings dialog's five pages and of the other-information dialog into
// a folder, for docs/screenshots. Not a test; regenerate with
//   xvfb-run -a build/tests/settingsdialog/dialog_screenshots docs/screenshots
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "app/SettingsDialog.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"
#include "cases/OtherInfoDialog.h"
#include "session/Session.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Shows the widget, waits for its window to be exposed and writes what it draws as a PNG. A window
// that is never exposed gives false without a printed line; a failed write gives false and prints
// "could not write".
bool Save(QWidget& w, const fs::path& file) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    // Keeps the event loop running for 50 ms, so that events still queued after the exposure are
    // handled before the grab.
    QTest::qWait(50);
    const bool ok = w.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", file.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication has already taken its own options, such as -platform, out of argc, so only the
    // program name and the folder may be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);

    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    fs::create_directories(paths.languageFolder);
    // copy_file throws when a source is missing or a target exists, which ends the program here.
    for (const char* name : {"English.txt", "Chinese.txt"})
        fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
    SystemSettings settings;
    settings.hospital = "North District Hospital";
    LanguageTable language(paths.languageFolder);
    language.SetLanguage(settings.language);
    ScriptedPrompter prompter;

    bool ok = true;
    // Indexed by tab position: the order must follow the dialog's tabs, with at least kPageCount
    // names.
    const char* pages[] = {"language", "curve", "com", "predicted", "hospital"};
    for (int p = 0; p < SettingsDialog::kPageCount; ++p) {
        SettingsDialog dlg(
            SettingsDialogContext{settings, paths, language, prompter, folder / "sys", {}});
        dlg.tabs()->setCurrentIndex(p);
        // Save stands before "&& ok" so that it still runs after an earlier failure; the other way
        // round, one bad picture would skip the rest.
        ok = Save(dlg, out / (std::string("settings-") + pages[p] + ".png")) && ok;
    }

    // One case of user 1 (base folder: the program folder), and then none shown.
    CaseHeader h = DefaultCaseHeader();
    h.smoke = 1;
    std::strcpy(h.deviceSerial, "KX30-000123");
    std::strcpy(h.fileName, "1.dt");
    // The session looks in the base folder plus the user's id, here "1", so the case must be
    // written there before SwitchUser reads the list.
    const fs::path userFolder = paths.programFolder / "1";
    fs::create_directories(userFolder);
    WriteCaseHeader(userFolder, h);
    Session session(paths.defaultCaseFolder);
    session.SwitchUser(UserAccount{1, "u", {}, 1, paths.programFolder.string()});
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = Save(dlg, out / "other-info.png") && ok;
    }
    // The user stays, but no case is shown, so the next dialog has no case to take a serial from.
    session.ShowCase(-1);
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = Save(dlg, out / "other-info-no-serial.png") && ok;
    }
    // The same in Chinese.
    language.SetLanguage("Chinese");
    {
        SettingsDialog dlg(
            SettingsDialogContext{settings, paths, language, prompter, folder / "sys", {}});
        dlg.tabs()->setCurrentIndex(SettingsDialog::CurvePage);
        ok = Save(dlg, out / "settings-curve-chinese.png") && ok;
    }
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = Save(dlg, out / "other-info-no-serial-chinese.png") && ok;
    }
    // 1 means at least one picture failed; 2 is kept for wrong usage.
    return ok ? 0 : 1;
}
