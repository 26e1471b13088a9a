// Writes pictures of the administrator dialog and the serial-number dialog (English and Chinese
// texts) into a folder, for docs/screenshots. Not a test; regenerate with
//   xvfb-run -a build/tests/device/serial/serial_dialog_screenshots docs/screenshots
#include "ScreenshotSupport.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "device/AdminLoginDialog.h"
#include "device/SerialNumberDialog.h"
#include "device/SerialNumberEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<fs::path> outFolder = ScreenshotFolder(argc, argv);
    if (!outFolder)
        return 2;
    const fs::path out = *outFolder;

    TempFolder folder;
    const fs::path languages = folder / "Language";
    fs::create_directories(languages);
    for (const char* name : {"English.txt", "Chinese.txt"})
        fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, languages / name);
    LanguageTable language(languages);
    SystemSettings settings;
    ScriptedPrompter prompter;

    bool ok = true;
    AdminLoginDialog admin(
        AdminLoginDialogContext{folder / "System.ini", language, prompter, nullptr});
    admin.nameEdit()->setText("servic");
    admin.passwordEdit()->setText("k3y4s3rv1ce000");
    ok = SaveScreenshot(admin, out / "admin-dialog.png") && ok;

    for (const char* lang : {"English", "Chinese"}) {
        language.SetLanguage(lang);
        SerialNumberDialog serial(SerialNumberDialogContext{settings, language, prompter, {}});
        serial.serialEdit()->setText("KX30A1B2C3D4E5");
        const std::string name = std::string("serial-number-dialog") +
                                 (std::string(lang) == "Chinese" ? "-chinese" : "") + ".png";
        ok = SaveScreenshot(serial, out / name) && ok;
    }
    return ok ? 0 : 1;
}
