// Writes pictures of the progress dialog while a test arrives, and of its summary after a
// download in which some tests were in the case folder already, in English and Chinese, for
// docs/screenshots. Not a test. Regenerate
// with
//   xvfb-run -a build/tests/device/download_progress_dialog_screenshots docs/screenshots
#include "DevicePackets.h"
#include "ScreenshotSupport.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TestGenerator.h"
#include "base/LanguageTable.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DownloadProgressDialog.h"
#include "device/MemoryStream.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Slow enough for the dialog to show the samples of a test as they arrive.
class SlowDevice : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::optional<std::uint8_t> ReadByte() override {
        std::this_thread::sleep_for(std::chrono::microseconds(150));
        return MemoryStream::ReadByte();
    }
    // A byte at a time, each as slow.
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        return ByteStream::ReadSome(buffer);
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<fs::path> outFolder = ScreenshotFolder(argc, argv);
    if (!outFolder)
        return 2;
    const fs::path out = *outFolder;
    const auto tests = devsim::GenerateTests(5, 5, 200);
    const std::vector<devsim::StoredTest> firstThree(tests.begin(), tests.begin() + 3);

    bool ok = true;
    for (const char* name : {"English", "Chinese"}) {
        LanguageTable texts(fs::path(KX30_SOURCE_DIR) / "lang");
        texts.SetLanguage(name);
        TempFolder folder;
        ScriptedPrompter prompter;
        DeviceFacts facts;
        CaseDownload engine(facts, prompter, texts);
        // Three of the device's five tests were downloaded before.
        MemoryStream earlier(devsim::BuildTransfer(firstThree, {}));
        earlier.Open("/dev/null", 115200);
        BlockingProgress quiet;
        engine.Download(earlier, folder.path(), quiet, {});

        SlowDevice device(devsim::BuildTransfer(tests, {}));
        device.Open("/dev/null", 115200);
        DownloadProgressDialog dlg(texts);
        const std::string suffix = std::string(name) == "Chinese" ? "-chinese" : "";
        const fs::path file = out / ("download-summary" + suffix + ".png");
        const fs::path receiving = out / ("download-receiving" + suffix + ".png");
        bool receivingShot = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, &dlg, [&] {
            // A later test, well into its samples.
            static const QRegularExpression later("[2-5]\\D+[1-9]\\d\\d?\\D");
            if (!receivingShot && dlg.detailText().contains(later)) {
                receivingShot = true;
                ok = SaveScreenshot(dlg, receiving, false) && ok;
            }
            if (!dlg.showsSummary())
                return;
            watch.stop();
            QTest::qWait(300);
            ok = SaveScreenshot(dlg, file, false) && ok;
            QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
        });
        watch.start();
        const DownloadResult r = engine.Download(device, folder.path(), dlg, {});
        if (r.casesKept != 2 || r.casesAlreadyStored != 3) {
            std::fprintf(stderr, "unexpected download: %d new, %d already there\n", r.casesKept,
                         r.casesAlreadyStored);
            return 1;
        }
    }
    return ok ? 0 : 1;
}
