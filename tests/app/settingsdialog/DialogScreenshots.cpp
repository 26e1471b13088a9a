// Writes pictures of the settings dialog's five pages and of the other-information dialog into
// a folder, for docs/screenshots. Not a test; regenerate with
//   xvfb-run -a build/tests/app/settingsdialog/dialog_screenshots docs/screenshots
#include "ScreenshotSupport.h"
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

namespace {} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A missing output folder ends with 2, which tells it apart from the 1 of a picture that could
    // not be saved.
    const std::optional<fs::path> outFolder = ScreenshotFolder(argc, argv);
    if (!outFolder)
        return 2;
    const fs::path out = *outFolder;

    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    fs::create_directories(paths.languageFolder);
    // The language files have to be in place before SetLanguage reads one of them.
    for (const char* name : {"English.txt", "Chinese.txt"})
        fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
    SystemSettings settings;
    settings.hospital = "North District Hospital";
    LanguageTable language(paths.languageFolder);
    language.SetLanguage(settings.language);
    ScriptedPrompter prompter;

    bool ok = true;
    // The index p picks both the tab and the name here, so this list has to follow the order of
    // the dialog's pages and hold kPageCount names.
    const char* pages[] = {"language", "curve", "com", "predicted", "hospital"};
    for (int p = 0; p < SettingsDialog::kPageCount; ++p) {
        // Nothing creates the "sys" folder, so no serial bridge of the machine that takes the
        // pictures shows up in them. The redraw callback stays empty, as no button is pressed.
        SettingsDialog dlg(
            SettingsDialogContext{settings, paths, language, prompter, folder / "sys", {}});
        dlg.tabs()->setCurrentIndex(p);
        // The save stands left of &&, so a failed picture does not stop the later ones from being
        // tried; ok stays false once it is false.
        ok = SaveScreenshot(dlg, out / (std::string("settings-") + pages[p] + ".png")) && ok;
    }

    // One case of user 1 (base folder: the program folder), and then none shown.
    CaseHeader h = DefaultCaseHeader();
    h.smoke = 1;
    std::strcpy(h.deviceSerial, "KX30-000123");
    std::strcpy(h.fileName, "1.dt");
    // The folder's name has to be the id given to the UserAccount below, and its parent that
    // account's base folder, for the session to find the case.
    const fs::path userFolder = paths.programFolder / "1";
    fs::create_directories(userFolder);
    WriteCaseHeader(userFolder, h);
    Session session(paths.defaultCaseFolder);
    session.SwitchUser(UserAccount{1, "u", {}, 1, paths.programFolder.string()});
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = SaveScreenshot(dlg, out / "other-info.png") && ok;
    }
    // Index -1 means that no case is shown. The dialog is built anew afterwards, so that it starts
    // from this state.
    session.ShowCase(-1);
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = SaveScreenshot(dlg, out / "other-info-no-serial.png") && ok;
    }
    // The same in Chinese.
    language.SetLanguage("Chinese");
    {
        // Built after the language switch, because the texts come from the table passed in.
        SettingsDialog dlg(
            SettingsDialogContext{settings, paths, language, prompter, folder / "sys", {}});
        dlg.tabs()->setCurrentIndex(SettingsDialog::CurvePage);
        ok = SaveScreenshot(dlg, out / "settings-curve-chinese.png") && ok;
    }
    {
        OtherInfoDialog dlg(OtherInfoDialogContext{session, language});
        ok = SaveScreenshot(dlg, out / "other-info-no-serial-chinese.png") && ok;
    }
    return ok ? 0 : 1;
}
