// Writes pictures of the Bluetooth dialog while it searches and after it found a device, in
// English and Chinese, for docs/screenshots. Not a test; it runs the stand-in Bluetooth daemon on
// a private bus. Regenerate with
//   xvfb-run -a build/tests/device/bluetooth/bluetooth_screenshots docs/screenshots
#include "BluezStandIn.h"
#include "ScreenshotSupport.h"
#include "ScriptedPrompter.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "device/BluetoothDialog.h"
#include "device/BluetoothLink.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<fs::path> outFolder = ScreenshotFolder(argc, argv);
    if (!outFolder)
        return 2;
    const fs::path out = *outFolder;

    StandInConfig config;
    StandInDevice device;
    device.address = "00:1B:DC:0F:12:34";
    device.name = "KX30 Spirometer";
    config.devices = {device};
    BluezStandIn bluez(config);
    if (!bluez.ready()) {
        std::fprintf(stderr, "%s\n", bluez.why().c_str());
        return 1;
    }

    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    fs::create_directories(paths.languageFolder);
    for (const char* name : {"English.txt", "Chinese.txt"})
        fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
    LanguageTable language(paths.languageFolder);
    ScriptedPrompter prompter;

    bool ok = true;
    for (const char* name : {"English", "Chinese"}) {
        language.SetLanguage(name);
        const std::string suffix = std::string(name) == "Chinese" ? "-chinese" : "";
        BluetoothTimings timings;
        timings.inquiry = std::chrono::milliseconds(2500); // long enough to be seen searching
        BluetoothLink link("1234", timings);
        BluetoothDialog dlg(BluetoothDialogContext{link, language, 0, prompter});
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg))
            return 1;
        QTest::qWait(1500);
        ok = SaveScreenshot(dlg, out / ("bluetooth-scan" + suffix + ".png"), false) && ok;
        if (!QTest::qWaitFor([&] { return dlg.connectButton()->isEnabled(); }, 15000))
            return 1;
        QTest::qWait(300);
        ok = SaveScreenshot(dlg, out / ("bluetooth-found" + suffix + ".png"), false) && ok;
        dlg.reject();
    }
    return ok ? 0 : 1;
}
