/*
 * Checks the wait dialog's layout, its animated status text, its Stop button and its use by a real
 * download. RunModal blocks the test, so the steps that act on the open dialog are queued on
 * timers beforehand and run inside its event loop. Status changes and closing come from other
 * threads, as they do from a download's worker. The last test feeds a ProtocolKit stream through
 * the engine and compares the stored files byte by byte.
 */
#include "device/WaitDlg.h"

#include "ProtocolKit.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "device/CaseDownload.h"
#include "device/MemoryStream.h"
#include "device/PacketDecoder.h"
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

namespace {
// A device that sends slowly enough for the dialog to be seen.
class SlowDevice : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    // The 343 curve samples of SampleTests alone take 2058 bytes, so reading them here lasts over
    // 0.4 s.
    std::optional<std::uint8_t> ReadByte() override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return MemoryStream::ReadByte();
    }
};
} // namespace

class WaitDlgTest : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsTheTemplate() {
        LanguageTable texts;
        CWaitDlg dlg(texts);
        const DialogUnits du(dlg.font());
        QCOMPARE(dlg.size(), du.size(141, 78));
        QCOMPARE(du.x(141), 141 * du.averageCharWidth() / 4);
        QCOMPARE(du.y(78), 78 * du.charHeight() / 8);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const int w = dlg.width(), h = dlg.height();
        const QRect stop = dlg.stopButton()->geometry();
        QCOMPARE(stop.width(), w / 4);
        QCOMPARE(stop.height(), (h - 36) / 5);
        // The gap to the right edge equals the button's height, and the gap below it is a tenth of
        // the dialog's width. The divisions are whole-number ones, so the terms must stay separate
        // to match to the pixel.
        QCOMPARE(stop.left(), w - (h - 36) / 5 - w / 4);
        QCOMPARE(stop.top(), h - w / 10 - (h - 36) / 5);
        QCOMPARE(dlg.windowTitle(), QString::fromStdString(texts.text("MESSAGE", 147)));
        QCOMPARE(dlg.findChild<QLabel*>("status")->geometry(), du.rect(20, 20, 105, 16));
    }

    // Dots grow every 200 ms up to six, then the six are removed; a status from the worker
    // restarts the count.
    void dotsAnimateAndRestartOnStatus() {
        LanguageTable texts;
        CWaitDlg dlg(texts);
        const QString wait = QString::fromStdString(texts.text("MESSAGE", 146));
        QTimer::singleShot(0, &dlg, [&] {
            // Whatever fails below, the dialog closes, so the test cannot hang.
            struct CloseAtEnd {
                CWaitDlg& d;
                // The check macros return from the lambda when they fail, and this destructor
                // still runs then. The join holds up the dialog's own thread, so Close must not
                // wait for that thread to do anything.
                ~CloseAtEnd() {
                    std::thread([this] { d.Close(); }).join();
                }
            } closer{dlg};
            QTRY_COMPARE(dlg.statusText(), wait + "......");
            QTRY_COMPARE(dlg.statusText(), wait);
            std::thread([&] { dlg.SetStatus({DownloadStatus::Kind::TranslatingCase, 2}); }).join();
            const QString translating = QString::fromStdString(texts.text("MESSAGE", 145)) + "2";
            QTRY_COMPARE(dlg.statusText(), translating);
            // Read before the next 200 ms tick: the new status has put the count back to zero, and
            // the first dot follows from there.
            QCOMPARE(dlg.dotCounter(), 0);
            QTRY_COMPARE(dlg.statusText(), translating + ".");
        });
        QVERIFY(!dlg.HasWindow());
        // The callback belongs to the Stop button alone; closing through Close must not call it.
        dlg.RunModal([] { QFAIL("Stop was not pressed"); });
        QVERIFY(!dlg.HasWindow());
    }

    void stopClearsTheRunningFlagAndCloses() {
        LanguageTable texts;
        CWaitDlg dlg(texts);
        bool stopped = false;
        QTimer::singleShot(30, &dlg, [&] { QTest::mouseClick(dlg.stopButton(), Qt::LeftButton); });
        dlg.RunModal([&] { stopped = true; });
        QVERIFY(stopped);
        QVERIFY(!dlg.isVisible());
    }

    // The engine with the real dialog: the worker's status and close reach the dialog's thread.
    void downloadRunsUnderTheDialog() {
        TempFolder folder;
        LanguageTable texts;
        ScriptedPrompter prompter;
        PacketDecoder decoder;
        const auto tests = kit::SampleTests();
        SlowDevice device(kit::DeviceStream(tests));
        CaseDownload engine(decoder, prompter, texts);
        CWaitDlg dlg(texts);
        QVERIFY(device.Open("/dev/null", 115200));
        int reloads = 0;
        const auto r = engine.Download(device, folder.path(), dlg, [&] { ++reloads; });
        QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
        QCOMPARE(reloads, 1);
        QVERIFY(prompter.shown().empty());
        // The folder starts empty, so the three sample tests get the numbers 1 to 3 in the order
        // they were sent.
        for (int i = 0; i < 3; ++i) {
            auto file = folder / std::to_string(i + 1);
            file += ".dt";
            QCOMPARE(kit::ReadFile(file.string()), kit::ExpectedCaseFile(tests[i], i + 1));
        }
        QVERIFY(!dlg.isVisible());
    }
};

QTEST_MAIN(WaitDlgTest)
#include "WaitDlgTest.moc"
