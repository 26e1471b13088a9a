/*
 * Exercises the download dialog on a real Qt event loop, first by itself and then driven by
 * CaseDownload reading from an in-memory device. RunModal, ShowSummary and Download hold the test
 * function until the dialog closes, so each test arranges its timers beforehand, and their
 * handlers inspect the dialog and press its button from inside that wait. Calls that stand in for
 * the download worker come from short threads that are joined at once. What the handlers see is
 * carried out in local flags and strings, which are checked after the blocking call returns.
 */
#include "device/DownloadProgressDialog.h"

#include "PendingFiles.h"
#include "ProtocolKit.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DownloadListener.h"
#include "device/MemoryStream.h"
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <thread>

namespace {
// A device that sends slowly enough for the dialog to be seen.
class SlowDevice : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::optional<std::uint8_t> ReadByte() override {
        // The pause is per byte, so 5000 bytes take at least one second, which leaves the polling
        // timers time to see the dialog between states.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return MemoryStream::ReadByte();
    }
    // A byte at a time, each as slow.
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        // Names the ByteStream version to pass over MemoryStream's own; it reads through the
        // virtual ReadByte above, so a bulk read is slowed as well.
        return ByteStream::ReadSome(buffer);
    }
};
} // namespace

// Each private slot is one test with its own dialog and folder, so no state passes between them. A
// failing check returns only from the function it stands in: inside a timer's lambda it leaves the
// lambda, not the test.
class DownloadProgressDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsTheTemplate() {
        LanguageTable texts;
        DownloadProgressDialog dlg(texts);
        const DialogUnits du(dlg.font());
        QCOMPARE(dlg.size(), du.size(141, 78));
        // Multiplication comes before the integer division. With an average character width of 6,
        // 141 * 6 / 4 gives 211, while dividing first would give 141.
        QCOMPARE(du.x(141), 141 * du.averageCharWidth() / 4);
        QCOMPARE(du.y(78), 78 * du.charHeight() / 8);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const int w = dlg.width(), h = dlg.height();
        const QRect stop = dlg.stopButton()->geometry();
        // The button is placed from the window's pixel size. For a window of 211 by 126 it is 52
        // wide and 18 high, at left 211 - 18 - 52 = 141 and top 126 - 21 - 18 = 87, so the gap on
        // its right equals its height.
        QCOMPARE(stop.width(), w / 4);
        QCOMPARE(stop.height(), (h - 36) / 5);
        QCOMPARE(stop.left(), w - (h - 36) / 5 - w / 4);
        QCOMPARE(stop.top(), h - w / 10 - (h - 36) / 5);
        QCOMPARE(dlg.windowTitle(), QString::fromStdString(texts.text("MESSAGE", 147)));
        QCOMPARE(dlg.findChild<QLabel*>("status")->geometry(), du.rect(20, 20, 105, 16));
    }

    // Dots grow every 200 ms up to six, then the six are removed; a status from the worker
    // restarts the count.
    void dotsAnimateAndRestartOnStatus() {
        LanguageTable texts;
        DownloadProgressDialog dlg(texts);
        const QString wait = QString::fromStdString(texts.text("MESSAGE", 146));
        QTimer::singleShot(0, &dlg, [&] {
            // Whatever fails below, the dialog closes, so the test cannot hang.
            struct CloseAtEnd {
                DownloadProgressDialog& d;
                ~CloseAtEnd() {
                    // The join blocks the dialog's own thread, so Close must not wait for that
                    // thread to do anything, or both would hang.
                    std::thread([this] { d.Close(); }).join();
                }
            } closer{dlg};
            // Waiting for six dots first and the bare text second proves the wrap-around; the bare
            // text alone would also match the starting state.
            QTRY_COMPARE(dlg.statusText(), wait + "......");
            QTRY_COMPARE(dlg.statusText(), wait);
            std::thread([&] { dlg.SetStatus({DownloadStatus::Kind::TranslatingCase, 2}); }).join();
            const QString translating = QString::fromStdString(texts.text("MESSAGE", 145)) + "2";
            QTRY_COMPARE(dlg.statusText(), translating);
            // Checked without waiting, because the next tick adds a dot and moves the counter on.
            QCOMPARE(dlg.dotCounter(), 0);
            QTRY_COMPARE(dlg.statusText(), translating + ".");
        });
        QVERIFY(!dlg.HasWindow());
        // The callback belongs to the Stop button. This run ends through Close, so reaching the
        // callback is a failure.
        dlg.RunModal([] { QFAIL("Stop was not pressed"); });
        QVERIFY(!dlg.HasWindow());
    }

    void stopClearsTheRunningFlagAndCloses() {
        LanguageTable texts;
        DownloadProgressDialog dlg(texts);
        bool stopped = false;
        // Queued before RunModal, which does not return until the dialog closes; the click is
        // delivered by the loop running inside it.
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
        DeviceFacts facts;
        const auto tests = kit::SampleTests();
        SlowDevice device(kit::DeviceStream(tests));
        CaseDownload engine(facts, prompter, texts);
        DownloadProgressDialog dlg(texts);
        QVERIFY(device.Open("/dev/null", 115200));
        // Counts the notifications, to show that a transfer of three tests reports its stored
        // cases once and not once per test.
        struct Reloads : DownloadListener {
            std::filesystem::path UseProgramCaseFolder() override { return {}; }
            void CasesStored(int, int) override { ++count; }
            int count = 0;
        } reloads;
        // Every test is new, and still the summary waits for Close.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, &dlg, [&] {
            // The same button stops a running transfer, so it is pressed only once the summary is
            // up.
            if (dlg.showsSummary())
                QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
        });
        closer.start();
        const auto r = engine.Download(device, folder.path(), dlg, &reloads);
        QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
        QCOMPARE(reloads.count, 1);
        QVERIFY(prompter.shown().empty());
        for (int i = 0; i < 3; ++i) {
            auto file = folder / std::to_string(i + 1);
            // Appending with += keeps the suffix in the file name, giving 1.dt for tests[0]; the /
            // operator would start a new path component.
            file += ".dt";
            QCOMPARE(kit::ReadFile(file.string()), kit::ExpectedCaseFile(tests[i], i + 1));
        }
        QVERIFY(!dlg.isVisible());
    }

    // The summary of a download with tests that were there already stays until it is closed;
    // the Stop button has become Close.
    void summaryWithTestsAlreadyStoredStaysUntilClosed() {
        LanguageTable texts;
        DownloadProgressDialog dlg(texts);
        bool checked = false;
        QTimer::singleShot(0, &dlg, [&] {
            QTRY_VERIFY(dlg.isVisible());
            QVERIFY(dlg.showsSummary());
            QCOMPARE(dlg.statusText(), QString("5 tests received, 2 of them new\n3 of them were in "
                                               "this case folder already and were not stored "
                                               "again."));
            QCOMPARE(dlg.stopButton()->text(), QString("Close"));
            // Keeps the event loop turning, so that a close left pending by the thread below would
            // take effect before visibility is checked again.
            QTest::qWait(200);
            QVERIFY(dlg.isVisible());
            checked = true;
            QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
        });
        // The worker's closes arriving late (Stop pressed as the transfer ended) leave it alone.
        std::thread([&] {
            dlg.CloseForSummary();
            dlg.Close();
        }).join();
        // Five received and two new leave 5 - 2 = 3 already stored, the number in the second line
        // of the text.
        dlg.ShowSummary({5, 2});
        QVERIFY(checked);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.showsSummary());
    }

    // What the summary says; every summary stays until it is closed, also when every test came
    // new (it used to go by itself after 4 s, unread).
    void summaryLinesAndEverySummaryStays() {
        LanguageTable texts;
        struct Case {
            DownloadSummary s;
            std::vector<std::string> lines;
        };
        // The pairs are tests received and tests new. The second line appears only when the
        // difference is above zero, and turns singular at one: {2, 1} gives "1 of them was". One
        // test in total gets a single sentence, and zero has its own.
        const Case cases[] = {
            {{5, 5}, {"5 tests received, 5 of them new"}},
            {{5, 0},
             {"5 tests received, 0 of them new",
              "5 of them were in this case folder already and were not stored again."}},
            {{2, 1},
             {"2 tests received, 1 of them new",
              "1 of them was in this case folder already and was not stored again."}},
            {{1, 1}, {"1 test received, and it is new"}},
            {{1, 0},
             {"1 test received; it was in this case folder already and was not stored again."}},
            {{0, 0}, {"The device holds no tests."}},
        };
        for (const Case& c : cases)
            QCOMPARE(SummaryLines(texts, c.s), c.lines);
        for (const DownloadSummary all : {DownloadSummary{3, 3}, DownloadSummary{1, 1}}) {
            DownloadProgressDialog dlg(texts);
            bool stayed = false;
            QTimer::singleShot(0, &dlg, [&] {
                QTRY_VERIFY(dlg.isVisible());
                // Outlasts the 4 s mentioned above. With two summaries in the loop, this test
                // takes at least 9 s.
                QTest::qWait(4500);
                stayed = dlg.isVisible() && dlg.showsSummary();
                QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
            });
            dlg.ShowSummary(all);
            QVERIFY(stayed);
            QVERIFY(!dlg.isVisible());
        }
    }

    // A second download of the same tests under the real dialog: the test being received and its
    // samples are shown, the window stays up from the first byte to the summary, and the summary
    // says that nothing was new.
    void secondDownloadShowsProgressThenASummaryThatStays() {
        TempFolder folder;
        LanguageTable texts;
        ScriptedPrompter prompter;
        DeviceFacts facts;
        const auto tests = kit::SampleTests();
        CaseDownload engine(facts, prompter, texts);
        // Both rounds share the folder and the engine, so the first fills the folder and the
        // second finds all three tests there.
        for (int round = 0; round < 2; ++round) {
            SlowDevice device(kit::DeviceStream(tests));
            QVERIFY(device.Open("/dev/null", 115200));
            DownloadProgressDialog dlg(texts);
            QStringList details;
            bool hidden = false, shown = false;
            QString summary;
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, &dlg, [&] {
                shown = shown || dlg.isVisible();
                // Latches once the window has been seen and is then found gone. It samples every 5
                // ms, so a shorter gap can go unnoticed.
                hidden = hidden || (shown && !dlg.isVisible());
                if (!dlg.detailText().isEmpty() && !details.contains(dlg.detailText()))
                    details << dlg.detailText();
                // The empty check makes this run once: the text is saved first, then the click
                // closes the dialog.
                if (dlg.showsSummary() && summary.isEmpty()) {
                    summary = dlg.statusText();
                    QTest::mouseClick(dlg.stopButton(), Qt::LeftButton);
                }
            });
            watch.start();
            const auto r = engine.Download(device, folder.path(), dlg, {});
            watch.stop();
            QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
            if (round == 0) {
                QCOMPARE(r.casesKept, 3);
                continue;
            }
            QCOMPARE(r.casesKept, 0);
            QCOMPARE(r.casesAlreadyStored, 3);
            QVERIFY(!hidden);
            QVERIFY(summary.startsWith("3 tests received, 0 of them new\n"));
            const QRegularExpression line("^Test ([1-3]): (\\d+) samples$");
            bool samplesMoved = false;
            for (const QString& d : details) {
                const auto m = line.match(d);
                QVERIFY2(m.hasMatch(), qPrintable(d));
                // Wants a later test with a count above zero: "Test 2: 57 samples" sets the flag,
                // "Test 2: 0 samples" does not.
                samplesMoved = samplesMoved || (m.captured(1) == "2" && m.captured(2) != "0");
            }
            QVERIFY(details.contains("Test 1: 0 samples"));
            QVERIFY(samplesMoved);
        }
        // Still three entries after two rounds, so the second download added no copies; the lock
        // file is left out of the count.
        QCOMPARE(int(EntriesBesidesLock(folder.path())), 3);
    }
};

QTEST_MAIN(DownloadProgressDialogTest)
#include "DownloadProgressDialogTest.moc"
