// The Bluetooth dialog on the offscreen platform against the stand-in Bluetooth daemon: radios,
// the scan on its thread, what the list shows, its radio-button ticks, Connect and Cancel, and a
// download through the dialog's choice.
#include "device/BluetoothDialog.h"

#include "BluezStandIn.h"
#include "ScopedEnv.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "device/BluetoothLink.h"
#include "device/BluetoothTransfer.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DownloadProgress.h"
#include "users/UserAccount.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPasskey = "1234";
// The scan's 25 steps of 200 ms after a device was found, and some time for the search.
constexpr int kFoundMs = 12000;

// Only the inquiry time is set, to 200 ms; the other timings keep their defaults, among them the
// scan bar's steps that kFoundMs allows for.
BluetoothTimings Quick() {
    BluetoothTimings t;
    t.inquiry = 200ms;
    return t;
}

// The simulator arguments ask for two tests of 60 samples each, which is why the download test
// expects two cases kept.
StandInDevice Kx30(const std::string& address, const std::string& pin = kPasskey) {
    StandInDevice d;
    d.address = address;
    d.name = "KX30";
    d.pin = pin;
    d.devsim = {"--generate", "2", "--samples", "60"};
    return d;
}

QString Title(const LanguageTable& texts, int id) {
    return QString::fromStdString(texts.text("COMMBTH", id));
}

// Any name is user number 1, which goes with the case folder "1" that the transfer tests create.
class OneUser : public UserLookup {
public:
    int FindUserNumberByName(std::string_view) override { return 1; }
};

// Everything a dialog needs, against a stand-in daemon.
struct World {
    BluezStandIn bluez;
    LanguageTable texts;
    ScriptedPrompter prompter;
    BluetoothLink link{kPasskey, Quick()};
    explicit World(const StandInConfig& config) : bluez(config) {}
    // The communication setting 0 selects Bluetooth; 1 is the serial setting, with which the
    // dialog does nothing.
    BluetoothDialogContext context(int communication = 0) {
        return BluetoothDialogContext{link, texts, communication, prompter};
    }
};

StandInConfig WithDevices(std::vector<StandInDevice> devices) {
    StandInConfig c;
    c.devices = std::move(devices);
    return c;
}

// A click on the entry's text, right of its tick box.
void ClickLabel(QTableWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 8, r.center().y()));
    // Apart enough not to be a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
}

} // namespace

class BluetoothDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndTextsFollowTheTemplate() {
        // The default configuration has a radio but no devices, so the scan starts as soon as the
        // dialog is shown.
        World w(StandInConfig{});
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        BluetoothDialog dlg(w.context());
        const DialogUnits du(dlg.font());
        QCOMPARE(dlg.size(), du.size(147, 186));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The expected places come from the same layout function the core tests check with fixed
        // numbers, applied to the dialog's real size, so the test holds for any font.
        const BluetoothDialogLayout l = LayOutBluetoothDialog(dlg.width(), dlg.height());
        QCOMPARE(dlg.list()->geometry(),
                 QRect(l.list.left, l.list.top, l.list.width, l.list.height));
        QCOMPARE(dlg.progressBar()->geometry(),
                 QRect(l.progress.left, l.progress.top, l.progress.width, l.progress.height));
        QCOMPARE(dlg.connectButton()->geometry(),
                 QRect(l.connect.left, l.connect.top, l.connect.width, l.connect.height));
        QCOMPARE(dlg.cancelButton()->geometry(),
                 QRect(l.cancel.left, l.cancel.top, l.cancel.width, l.cancel.height));
        QCOMPARE(dlg.connectButton()->text(), Title(w.texts, 200));
        QCOMPARE(dlg.cancelButton()->text(), Title(w.texts, 133));
        QCOMPARE(dlg.list()->horizontalHeaderItem(0)->text(), Title(w.texts, 201));
        QCOMPARE(dlg.list()->horizontalHeaderItem(1)->text(), Title(w.texts, 202));
        QCOMPARE(dlg.windowTitle(), Title(w.texts, 203)); // a radio: the scan runs
        QVERIFY(dlg.progressBar()->isVisible());
        QVERIFY(!dlg.connectButton()->isEnabled());
        dlg.reject();
    }

    // Qt Test runs this first and then calls the test of the same name once for each row.
    void withoutARadioTheTitleSaysNoDeviceAndNoMessageIsShown_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no radio") << 0;
        QTest::newRow("no Bluetooth daemon") << 1;
        QTest::newRow("no bus") << 2;
    }
    void withoutARadioTheTitleSaysNoDeviceAndNoMessageIsShown() {
        QFETCH(int, kind);
        StandInConfig config;
        config.adapters.clear();
        // All three rows lack a radio. Rows 1 and 2 also run without the daemon, and row 2 points
        // the bus address at a socket path that does not exist.
        config.withDaemon = kind == 0;
        World w(config);
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        TempFolder tmp;
        // The optional keeps the changed address in force until the row ends, and leaves the other
        // rows alone.
        std::optional<ScopedEnv> noBus;
        if (kind == 2)
            noBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (tmp / "none").string());
        // The world's own link was made before the bus address changed, so the row needs a link
        // created after it.
        BluetoothLink link(kPasskey, Quick());
        BluetoothDialog dlg(BluetoothDialogContext{link, w.texts, 0, w.prompter});
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // That no message appears cannot be waited for as an event, so the test gives one half a
        // second to show up.
        QTest::qWait(500);
        QCOMPARE(dlg.windowTitle(), Title(w.texts, 204));
        QVERIFY(w.prompter.shown().empty());
        QVERIFY(!dlg.progressBar()->isVisible());
        QVERIFY(!dlg.connectButton()->isEnabled());
        QVERIFY(!dlg.scanRunning());
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void aSerialSettingLeavesTheDialogEmpty() {
        World w(WithDevices({Kx30("00:1B:DC:0F:12:34")}));
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        BluetoothDialog dlg(w.context(1));
        dlg.show();
        QTest::qWait(500);
        QCOMPARE(dlg.windowTitle(), QString());
        QCOMPARE(dlg.list()->rowCount(), 0);
        // A device is in range, yet not even the radios were counted: the serial setting keeps the
        // dialog away from Bluetooth altogether.
        QCOMPARE(w.link.radioCount(), 0);
    }

    void aSearchThatFindsNothingSaysSo_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("nothing in range") << false;
        QTest::newRow("search does not start") << true;
    }
    void aSearchThatFindsNothingSaysSo() {
        QFETCH(bool, failing);
        StandInConfig config;
        config.failDiscovery = failing;
        World w(config);
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        BluetoothDialog dlg(w.context());
        dlg.show();
        // Both rows end in the same message: a search that cannot start is reported like one that
        // found nothing.
        QTRY_COMPARE_WITH_TIMEOUT(w.prompter.shownIds(), std::vector<int>{207}, 5000);
        QCOMPARE(w.prompter.shown()[0].text, UiText::Of("COMMBTH", 207));
        QCOMPARE(w.prompter.shown()[0].caption, UiText::Of("COMMBTH", 139));
        QCOMPARE(dlg.windowTitle(), Title(w.texts, 204));
        QTRY_VERIFY(!dlg.progressBar()->isVisible());
        QVERIFY(!dlg.connectButton()->isEnabled());
    }

    // Two devices in range; only the second accepts the passkey: it alone is listed, with its
    // address as shown by the stack in lower case and its 100-character name cut to 63.
    void onlyTheDeviceThatAcceptsThePasskeyIsListedAndConnected() {
        StandInDevice second = Kx30("00:1B:DC:0F:12:34");
        // The name has 100 characters, 37 of K and 63 of x, so the 63 that stay are all the K and
        // the first 26 x.
        second.name = std::string(37, 'K') + std::string(63, 'x');
        World w(WithDevices({Kx30("00:1B:DC:0F:12:01", "0000"), second}));
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        BluetoothDialog dlg(w.context());
        dlg.show();
        // Connect is enabled only when the scan has succeeded. The bar's 25 steps of 200 ms take 5
        // s by themselves, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.connectButton()->isEnabled(), kFoundMs);
        QCOMPARE(dlg.windowTitle(), Title(w.texts, 205));
        QVERIFY(!dlg.progressBar()->isVisible());
        QCOMPARE(dlg.list()->rowCount(), 1);
        QCOMPARE(dlg.list()->item(0, 0)->text().toStdString(), second.name.substr(0, 63));
        QCOMPARE(dlg.list()->item(0, 1)->text(), QStringLiteral("00:1b:dc:0f:12:34"));
        QVERIFY(w.link.IsOpen());
        QVERIFY(w.prompter.shown().empty());
        const auto events = w.bluez.events();
        // The events show that the first device was really tried and refused for its pin, not
        // merely left out of the list.
        QVERIFY(std::count(events.begin(), events.end(), "pair 00:1B:DC:0F:12:01 wrong passkey"));
        QVERIFY(std::count(events.begin(), events.end(), "connect 00:1B:DC:0F:12:34 ok"));
        QVERIFY(!std::count(events.begin(), events.end(), "connect 00:1B:DC:0F:12:01 ok"));

        // Connect without a tick: the message, and the dialog stays.
        QTest::mouseClick(dlg.connectButton(), Qt::LeftButton);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{206});
        QVERIFY(dlg.isVisible());

        // The entry's label ticks and unticks it.
        ClickLabel(dlg.list(), 0);
        QCOMPARE(dlg.list()->item(0, 0)->checkState(), Qt::Checked);
        ClickLabel(dlg.list(), 0);
        QCOMPARE(dlg.list()->item(0, 0)->checkState(), Qt::Unchecked);
        // The third click leaves the entry ticked, which Connect needs in order to accept.
        ClickLabel(dlg.list(), 0);

        QTest::mouseClick(dlg.connectButton(), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The refused device holds index 0 in the link, so the only row of the list, row 0, stands
        // for index 1. Taking the row for the index would pick the wrong device.
        QCOMPARE(dlg.chosenDevice(), std::optional<int>(1)); // the link's index, not the row
        QVERIFY(w.link.IsOpen());                            // left open for the download
    }

    void cancelWaitsForTheScanToEnd() {
        World w(WithDevices({Kx30("00:1B:DC:0F:12:34")}));
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        BluetoothDialog dlg(w.context());
        dlg.show();
        // Cancel has to arrive while the scan thread is at work, or the wait for its end would not
        // be tested.
        QTRY_VERIFY(dlg.scanRunning());
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        // Checked right after the click with no time allowed, so the Cancel handler itself may
        // return only once the scan has ended.
        QVERIFY(!dlg.scanRunning());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.chosenDevice(), std::nullopt);
        QCOMPARE(dlg.list()->rowCount(), 1); // the scan's last report was taken in
    }

    // The Transfer command with COMMUNICATION = 0: the dialog's choice, then the download over
    // the connection it left open.
    void aDownloadRunsOverTheDeviceTheDialogConnected() {
        World w(WithDevices({Kx30("00:1B:DC:0F:12:01", "0000"), Kx30("00:1B:DC:0F:12:34")}));
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        TempFolder root;
        fs::path folder = root / "1";
        fs::create_directory(folder);
        // Transfer blocks this function while the dialog is open, so a timer plays the user. It
        // fires every 50 ms inside the dialog's event loop and does nothing until Connect is
        // enabled.
        QTimer operatorHand;
        operatorHand.setInterval(50);
        connect(&operatorHand, &QTimer::timeout, [] {
            // The cast gives null when no modal window is open or it is another kind of window,
            // and that tick is then skipped.
            auto* dlg = qobject_cast<BluetoothDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->connectButton()->isEnabled())
                return;
            dlg->list()->item(0, 0)->setCheckState(Qt::Checked);
            dlg->connectButton()->click();
        });
        operatorHand.start();
        // The transfer gets the dialog as a callback that makes the choice, and its opener hands
        // the engine the connection the dialog left open.
        BluetoothTransfer bluetooth(
            w.link, [&](BluetoothLink&) { return RunBluetoothDialog(w.context(), nullptr); });
        DeviceFacts facts;
        OneUser users;
        BlockingProgress progress;
        CaseDownload engine(facts, w.prompter, w.texts);
        TransferRequest request;
        request.userName = "demo";
        request.programFolder = root.path();
        request.caseFolder = folder;
        const DownloadResult r =
            engine.Transfer(request, users, bluetooth.opener(), progress, {});
        QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
        QCOMPARE(r.casesKept, 2);
        QCOMPARE(bluetooth.chosenDevice(), 1);
        QVERIFY(fs::exists(folder / "1.dt"));
        QVERIFY(fs::exists(folder / "2.dt"));
        QVERIFY(w.prompter.shown().empty());
        // The dialog leaves the link open when it accepts; by the end of the transfer it has to be
        // closed again.
        QVERIFY(!w.link.IsOpen());
    }

    void aCancelledDialogEndsTheTransferSilently() {
        World w(WithDevices({Kx30("00:1B:DC:0F:12:34")}));
        QVERIFY2(w.bluez.ready(), w.bluez.why().c_str());
        TempFolder root;
        fs::path folder = root / "1";
        fs::create_directory(folder);
        // The click is queued before Transfer blocks and runs inside the dialog's event loop, 300
        // ms later.
        QTimer::singleShot(300, [] {
            if (auto* dlg = qobject_cast<BluetoothDialog*>(QApplication::activeModalWidget()))
                dlg->cancelButton()->click();
        });
        BluetoothTransfer bluetooth(
            w.link, [&](BluetoothLink&) { return RunBluetoothDialog(w.context(), nullptr); });
        DeviceFacts facts;
        OneUser users;
        BlockingProgress progress;
        CaseDownload engine(facts, w.prompter, w.texts);
        TransferRequest request;
        request.userName = "demo";
        request.programFolder = root.path();
        request.caseFolder = folder;
        const DownloadResult r =
            engine.Transfer(request, users, bluetooth.opener(), progress, {});
        // Cancelling has an outcome of its own, so a caller can tell it from a failure; it stores
        // no file and shows no message.
        QCOMPARE(int(r.outcome), int(DownloadOutcome::BluetoothCancelled));
        QVERIFY(fs::is_empty(folder));
        QVERIFY(w.prompter.shown().empty());
    }
};

QTEST_MAIN(BluetoothDialogTest)
#include "BluetoothDialogTest.moc"
