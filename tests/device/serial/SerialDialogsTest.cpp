// The serial-number service's dialogs on the offscreen platform: the serial edit's filter, the
// administrator login on System.ini, the way in from the settings dialog, and the serial-number
// dialog's exchange with kx30-devsim on a pseudo-terminal.
#include "ChunkRecord.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "app/SettingsDialog.h"
#include "base/AppPaths.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "cases/OtherInfoDialog.h"
#include "device/AdminLoginDialog.h"
#include "device/AdministratorLogin.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/SerialNumberDialog.h"
#include "device/SerialNumberEdit.h"
#include "device/SerialPort.h"
#include "session/Session.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// administratorLogin changes only the case of these for its wrong attempts, so both need letters.
constexpr const char* kAdminName = "servic";
constexpr const char* kAdminPassword = "k3y4s3rv1ce000";

// What the dialogs work on, built anew in a temporary folder so that no test sees another's
// settings or record. The order of the fields matters: paths and record are made from folder, and
// language from paths.
struct Workstation {
    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    SystemSettings settings;
    LanguageTable language{paths.languageFolder};
    ScriptedPrompter prompter;
    fs::path record = folder / "chunks.txt";

    // The language table was constructed before its folder existed, so the files are copied first
    // and the language is chosen only then.
    Workstation() {
        fs::create_directories(paths.languageFolder);
        for (const char* name : {"English.txt", "Chinese.txt"})
            fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
        language.SetLanguage("English");
        settings.comPortNumber = 1;
    }
    void provision() {
        // A failed QVERIFY returns from this helper, not from the test that called it; the test is
        // still marked as failed.
        QVERIFY(StoreAdministrator(paths.settingsFile, kAdminName, kAdminPassword) ==
                AdminStoreResult::Stored);
    }
    std::vector<std::string> simArgs(std::vector<std::string> more = {}) const {
        // The three generated cases are what the download test later counts. Options in `more`
        // come last, after the common ones.
        std::vector<std::string> args{"--generate",   "3", "--samples", "4", "--chunk-record",
                                      record.string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    std::unique_ptr<SerialNumberDialog> serialDialog(const std::string& device,
                                                     LinkOpener bluetooth = {}) {
        DeviceLinkOptions link;
        link.device = device;
        link.bluetooth = std::move(bluetooth);
        auto dlg = std::make_unique<SerialNumberDialog>(
            SerialNumberDialogContext{settings, language, prompter, link});
        // show() returns at once, where exec() would block, so the test can type and click while
        // the dialog is open.
        dlg->show();
        return dlg;
    }
    // The texts of the messages shown so far: a literal as it is, a table text as SECTION/id.
    QStringList messages() const {
        // An id of 0 marks a literal. Section MESSAGE with id 138 becomes "MESSAGE/138", so the
        // expected values do not depend on the interface language.
        QStringList out;
        for (const auto& s : prompter.shown())
            out << (s.text.id ? QString("%1/%2")
                                    .arg(QString::fromStdString(s.text.section))
                                    .arg(s.text.id)
                              : QString::fromStdString(s.text.literal));
        return out;
    }
};

// Counts the events of one type that reach an object.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type) : type_(type) {
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == type_)
            ++count;
        // False passes the event on to its target, so counting paints does not suppress them.
        return false;
    }

private:
    QEvent::Type type_;
};

// Runs `step` once a modal dialog of class T is shown (checked every 20 ms for up to 5 s; null
// when none came).
template <class T> void WhenModal(std::function<void(T*)> step) {
    // Call this before the action that opens the dialog: a modal dialog blocks its opener, and the
    // timer then fires inside the dialog's own event loop. The timer and the counter live on the
    // heap because this function has returned by then.
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, step] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        // A modal dialog of another class gives null here and is waited out like no dialog at all;
        // 250 ticks of 20 ms make the 5 s.
        if (modal || ++*waited > 250) {
            // Stopped and released before step runs, since step may start another event loop in
            // which a further tick would use the deleted counter.
            timer->stop();
            timer->deleteLater();
            delete waited;
            step(modal);
        }
    });
    timer->start(20);
}

} // namespace

// Qt Test runs the private slots in the order declared. The class has no fields, so each test
// builds what it needs and none relies on an earlier one.
class SerialDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void serialEditTakesOnlyTypedLettersAndDigits();
    void dialogsArePlacedInDialogUnits();
    void administratorLogin();
    void administratorLoginWithoutProvisioningAlwaysFails();
    void settingsDialogLeadsToTheSerialNumberDialog();
    void shortOrEmptySerialIsRefusedWithNothingSent();
    void anotherAnswerKeepsTheDialogOpenWithTheLinkClosed();
    void portThatCannotBeOpenedClosesTheDialog();
    void exchangeKeepsTheDialogPaintingAt19200();
    void writtenSerialReachesTheCasesAndTheOtherInformationDialog();
    void bluetoothBranchUsesTheLinkItsDialogOpens();
};

void SerialDialogsTest::serialEditTakesOnlyTypedLettersAndDigits() {
    SerialNumberEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // The space, hyphen, underscore and dot are dropped one by one, and the letters and digits
    // around them still get in.
    QTest::keyClicks(&edit, "AB -1_z.9");
    QCOMPARE(edit.text(), QStringLiteral("AB1z9"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("AB1z"));

    // No way of pasting works: keyboard, middle button, context menu, input method, drop.
    QApplication::clipboard()->setText(QStringLiteral("PASTED1234"));
    // The selection is a second clipboard, the one a middle click pastes from on X11.
    QApplication::clipboard()->setText(QStringLiteral("PASTED1234"), QClipboard::Selection);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(&edit, Qt::MiddleButton);
    // Sent directly, so the check for a menu does not depend on the platform turning a right click
    // into this event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &menu);
    QTest::mouseClick(&edit, Qt::RightButton);
    QVERIFY(!QApplication::activePopupWidget());
    QInputMethodEvent composed;
    // The letters and digits in this text would pass the key filter, yet none may arrive: composed
    // text is refused whole, not filtered.
    composed.setCommitString(QStringLiteral("XY-12"));
    QApplication::sendEvent(&edit, &composed);
    QVERIFY(!edit.acceptDrops());
    // One check covers all the attempts above, since any that worked would have changed the text.
    QCOMPARE(edit.text(), QStringLiteral("AB1z"));

    // Shortcuts that would change the text are swallowed too; moving the cursor works.
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Home);
    // The q lands in front, which shows that Home moved the cursor, and the rest of the text shows
    // that Ctrl+Z undid nothing.
    QTest::keyClick(&edit, Qt::Key_Q);
    QCOMPARE(edit.text(), QStringLiteral("qAB1z"));
    QTest::keyClick(&edit, Qt::Key_End);
    // Five characters are there already, so of these 18 only the first 13 fit, up to C.
    QTest::keyClicks(&edit, "0123456789ABCDEFGH");
    QCOMPARE(edit.text(), QStringLiteral("qAB1z0123456789ABC")); // at most 18
}

void SerialDialogsTest::dialogsArePlacedInDialogUnits() {
    Workstation w;
    AdminLoginDialog admin(
        AdminLoginDialogContext{w.paths.settingsFile, w.language, w.prompter, nullptr});
    // Expected sizes are worked out from the dialog's own font, so the pixel comparisons hold
    // whatever font the machine uses.
    const DialogUnits du(admin.font());
    QCOMPARE(admin.size(), du.size(187, 81));
    QCOMPARE(admin.nameEdit()->geometry(), du.rect(54, 16, 78, 12));
    QCOMPARE(admin.passwordEdit()->geometry(), du.rect(54, 38, 78, 12));
    QCOMPARE(admin.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(admin.okButton()->geometry(), du.rect(7, 60, 50, 14));
    QCOMPARE(admin.cancelButton()->geometry(), du.rect(130, 60, 50, 14));
    // The titles follow the interface language (they were fixed Chinese words once).
    QCOMPARE(admin.windowTitle(), QStringLiteral("Administrator"));
    QVERIFY(admin.okButton()->isDefault());

    // OK is not pressed in this test, so a path with no device behind it will do.
    auto serial = w.serialDialog("/nonexistent");
    QCOMPARE(serial->size(), du.size(187, 75));
    QCOMPARE(serial->serialEdit()->geometry(), du.rect(53, 16, 112, 12));
    QCOMPARE(serial->okButton()->geometry(), du.rect(7, 54, 50, 14));
    QCOMPARE(serial->cancelButton()->geometry(), du.rect(130, 54, 50, 14));
    QCOMPARE(serial->windowTitle(), QStringLiteral("Serial number"));
    QCOMPARE(serial->okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(serial->cancelButton()->text(), QStringLiteral("Cancel"));
    // The label is found by its object name, and its text is read as a property, which needs no
    // knowledge of its class.
    QCOMPARE(serial->findChild<QWidget*>("1157")->property("text").toString(),
             QStringLiteral("&Serial:")); // Alt+S moves to the serial number
    // New dialogs are made after the switch; whether one already open changes its texts is not
    // tested.
    w.language.SetLanguage("Chinese");
    auto chinese = w.serialDialog("/nonexistent");
    QCOMPARE(chinese->okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(chinese->windowTitle(), QStringLiteral("序列号"));
    AdminLoginDialog chineseAdmin(
        AdminLoginDialogContext{w.paths.settingsFile, w.language, w.prompter, nullptr});
    QCOMPARE(chineseAdmin.windowTitle(), QStringLiteral("管理员"));
}

void SerialDialogsTest::administratorLogin() {
    Workstation w;
    w.provision();
    QObject owner;
    // Installed before the dialog exists, so no login event can slip by uncounted.
    EventCounter logins(&owner, kAdministratorLoginMessage);
    AdminLoginDialog dlg(
        AdminLoginDialogContext{w.paths.settingsFile, w.language, w.prompter, &owner});
    dlg.show();
    const QString failed = QStringLiteral("ACCESS/2303"); // from the language table now
    // A capital in the name, then a password in capitals, then nothing at all: name and password
    // are both compared with regard to case.
    const struct {
        const char* name;
        const char* password;
    } wrong[] = {{"Servic", kAdminPassword}, {kAdminName, "K3Y4S3RV1CE000"}, {"", ""}};
    for (const auto& attempt : wrong) {
        dlg.nameEdit()->setText(attempt.name);
        dlg.passwordEdit()->setText(attempt.password);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(w.messages().last(), failed);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.nameEdit()->text(), QString::fromUtf8(attempt.name)); // contents stay
    }
    QCOMPARE(w.messages().size(), 3);
    // A login event posted by mistake would still be waiting in the queue; it has to be delivered
    // before the count of 0 means anything.
    QCoreApplication::processEvents();
    QCOMPARE(logins.count, 0);

    dlg.nameEdit()->setText(kAdminName);
    dlg.passwordEdit()->setText(kAdminPassword);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    // The event arrives only once the event loop runs, so the count is retried instead of compared
    // at once.
    QTRY_COMPARE(logins.count, 1); // posted, not sent
    QCOMPARE(w.messages().size(), 3);

    // System.ini holds the name and a hash, never the password.
    const std::string ini = ReadWholeFile(w.paths.settingsFile).value_or("");
    // An unreadable file would pass this check as an empty text, but it fails the next one.
    QVERIFY(ini.find(kAdminPassword) == std::string::npos);
    QVERIFY(ini.find("ADMINPASSWORD=$argon2id$") != std::string::npos);
}

void SerialDialogsTest::administratorLoginWithoutProvisioningAlwaysFails() {
    Workstation w;
    // provision() is not called here, and the file written has no ADMINNAME line, so there is no
    // administrator to match.
    w.folder.write("System.ini", "[SYSTEM]\nLANGUAGE=English\nADMINPASSWORD=\n");
    QObject owner;
    EventCounter logins(&owner, kAdministratorLoginMessage);
    AdminLoginDialog dlg(
        AdminLoginDialogContext{w.paths.settingsFile, w.language, w.prompter, &owner});
    dlg.show();
    for (const char* name : {"", "admin", kAdminName}) {
        dlg.nameEdit()->setText(name);
        // The name goes into both fields, so a password equal to the name is tried as well.
        dlg.passwordEdit()->setText(name);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
    }
    QCOMPARE(w.messages().size(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(logins.count, 0);
}

void SerialDialogsTest::settingsDialogLeadsToTheSerialNumberDialog() {
    Workstation w;
    w.provision();
    SettingsDialog settings(SettingsDialogContext{w.settings, w.paths, w.language, w.prompter,
                                                  w.folder / "sys", [] {}});
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    // The keys go to a widget inside the dialog, so the chord must be noticed there and not only
    // when the dialog itself gets the key.
    QWidget* target = settings.tabs()->tabBar();
    // Qt reports the same key for left and right Ctrl or Alt; the scan code tells them apart. Here
    // 37 and 64 are the left keys, 105 and 108 the right ones.
    const auto chord = [&](quint32 ctrlScan, quint32 altScan) {
        const auto press = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                               quint32 scan) {
            // Built by hand because the key functions of Qt Test take no scan code.
            QKeyEvent e(type, key, mods, scan, 0, 0, key == Qt::Key_A ? "a" : "");
            QApplication::sendEvent(target, &e);
        };
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
        // The modifiers follow the keys as a person would press them: Ctrl, then Alt, then A,
        // released in reverse.
        press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ctrlScan);
        press(QEvent::KeyPress, Qt::Key_Alt, both, altScan);
        press(QEvent::KeyPress, Qt::Key_A, both, 38);
        press(QEvent::KeyRelease, Qt::Key_A, both, 38);
        press(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier, altScan);
        press(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, ctrlScan);
    };

    // Right Ctrl or right Alt: nothing opens (a dialog would be seen and closed by the timer).
    QString opened;
    // A dialog opened by mistake would block inside chord(). This closes it so the test can go on,
    // and keeps its class name as the evidence.
    const auto closeAnyOther = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != &settings) {
            opened = modal->metaObject()->className();
            static_cast<QDialog*>(modal)->reject();
        }
    };
    // Set before the chord, because a dialog opened by the chord would hold up the next statement.
    QTimer::singleShot(100, closeAnyOther);
    chord(105, 64);
    QTimer::singleShot(100, closeAnyOther);
    chord(37, 108);
    // Long enough for both timers to fire. One left over could reject the administrator dialog
    // opened below.
    QTest::qWait(200);
    QCOMPARE(opened, QString());

    // Left keys: the administrator dialog; a correct login: the serial-number dialog.
    bool serialOpened = false;
    WhenModal<AdminLoginDialog>([&](AdminLoginDialog* admin) {
        QVERIFY(admin);
        opened = admin->metaObject()->className();
        admin->nameEdit()->setText(kAdminName);
        admin->passwordEdit()->setText(kAdminPassword);
        // Set up before OK is clicked. While the administrator dialog is still the active one the
        // cast gives null, so the timer keeps waiting.
        WhenModal<SerialNumberDialog>([&](SerialNumberDialog* serial) {
            QVERIFY(serial);
            serialOpened = true;
            serial->reject();
        });
        QTest::mouseClick(admin->okButton(), Qt::LeftButton);
    });
    chord(37, 64);
    QTRY_VERIFY(serialOpened);
    QCOMPARE(opened, QStringLiteral("AdminLoginDialog"));
    // The way in from the chord to the serial number shows no message.
    QVERIFY(w.prompter.shown().empty());
    settings.reject();
}

void SerialDialogsTest::shortOrEmptySerialIsRefusedWithNothingSent() {
    Workstation w;
    Simulator sim(w.simArgs());
    auto dlg = w.serialDialog(sim.device());
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // The click on the empty field gives 2305, and these nine characters give 2306. The ten in
    // portThatCannotBeOpenedClosesTheDialog get as far as opening the port.
    QTest::keyClicks(dlg->serialEdit(), "ABCDEFGH9");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(w.messages(), QStringList({"ACCESS/2305", "ACCESS/2306"})); // from the language table
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->exchanging());
    // Gives the simulator time to record a chunk, so that the missing file proves none was sent.
    QTest::qWait(100);
    QVERIFY(!fs::exists(w.record)); // the device received nothing
}

void SerialDialogsTest::anotherAnswerKeepsTheDialogOpenWithTheLinkClosed() {
    Workstation w;
    Simulator sim(w.simArgs({"--chunk-fault", "1", "0x15"}));
    auto dlg = w.serialDialog(sim.device());
    QTest::keyClicks(dlg->serialEdit(), "ABCDEFGHIJKL");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!dlg->exchanging());
    QCOMPARE(w.messages(), QStringList({"MESSAGE/138"}));
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->okButton()->isEnabled() && dlg->cancelButton()->isEnabled());
    // The exchange stops at the first chunk with a wrong answer; a complete one, as in the
    // Bluetooth test, leaves three.
    QCOMPARE(ReadChunkRecord(w.record).size(), std::size_t(1));
    // The link is closed: the port opens again at once (it is opened exclusively).
    SerialPort port;
    QVERIFY(port.Open(sim.device(), 115200));
    port.Close();

    // The operator tries again against a device that now answers: the dialog closes with OK.
    Simulator good(w.simArgs());
    auto again = w.serialDialog(good.device());
    QTest::keyClicks(again->serialEdit(), "ABCDEFGHIJKL");
    QTest::keyClick(again->serialEdit(), Qt::Key_Return);
    // Return works as OK, and both buttons are off while the exchange runs, so it can be neither
    // started twice nor cancelled by a click.
    QVERIFY(!again->okButton()->isEnabled() && !again->cancelButton()->isEnabled());
    QTRY_VERIFY(!again->isVisible());
    QCOMPARE(again->result(), int(QDialog::Accepted));
    // Still the one message from the failed attempt: success adds none.
    QCOMPARE(w.messages().size(), 1);
}

void SerialDialogsTest::portThatCannotBeOpenedClosesTheDialog() {
    Workstation w;
    auto dlg = w.serialDialog((w.folder / "no-such-port").string());
    QTest::keyClicks(dlg->serialEdit(), "ABCDEFGHIJ");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // Compared without waiting, because a failed open is reported within the click. The text is
    // the same as for a wrong answer, but here the dialog closes.
    QCOMPARE(w.messages(), QStringList({"MESSAGE/138"}));
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
}

void SerialDialogsTest::exchangeKeepsTheDialogPaintingAt19200() {
    Workstation w;
    Simulator sim(w.simArgs({"--only-19200"}));
    auto dlg = w.serialDialog(sim.device());
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::keyClicks(dlg->serialEdit(), "ABCDEFGHIJKLMN");
    // Installed once the window is exposed, so the paints that first show it are not counted on
    // purpose.
    EventCounter paints(dlg.get(), QEvent::Paint);
    // A tick every 50 ms asks for a repaint; the longest gap between ticks shows whether the
    // window was frozen.
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks at 50, 100 and 700 ms give a longest gap of 600, over the 500 allowed: a blocked
        // event loop delivers its tick late.
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        dlg->update();
    });
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    clock.start();
    ticker.start(50);
    // The click has returned with the exchange still running, so the work is not done inside the
    // click. Time spent there would escape the clock, which starts afterwards.
    QVERIFY(dlg->exchanging());
    // Longer than the usual 5 s, as the exchange first loses about 2 s on the speed that gets no
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 8000);
    ticker.stop();
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY2(clock.elapsed() >= 1900, "the first read at 115200 bit/s must time out");
    QVERIFY2(longestGap < 500, qPrintable(QString("frozen for %1 ms").arg(longestGap)));
    // About 38 ticks fit into 1900 ms, so ten paints leave room for a slow machine.
    QVERIFY(paints.count >= 10);
    const auto chunks = ReadChunkRecord(w.record);
    // The 14 characters need three chunks of six bytes. What was sent at the first speed left no
    // entry, so all three show 19200.
    QCOMPARE(chunks.size(), std::size_t(3));
    for (const ReceivedChunk& c : chunks)
        QCOMPARE(c.speed, 19200);
    QVERIFY(w.prompter.shown().empty());
}

void SerialDialogsTest::writtenSerialReachesTheCasesAndTheOtherInformationDialog() {
    Workstation w;
    Simulator sim(w.simArgs());
    auto dlg = w.serialDialog(sim.device());
    // Exactly 18 characters, the most the edit takes, so a serial cut short anywhere on the way
    // would show.
    QTest::keyClicks(dlg->serialEdit(), "Kx30A1b2C3d4E5f6G7");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // The exchange must be over before the link is opened again below, because the port is opened
    // exclusively.
    QTRY_COMPARE(dlg->result(), int(QDialog::Accepted));

    // The cases of user 1 whose base folder is the workstation's folder.
    const fs::path cases = w.folder / "1";
    fs::create_directories(cases);
    DeviceLinkOptions options;
    options.device = sim.device();
    OpenedLink link = OpenDeviceLink(w.settings, options);
    QVERIFY(link);
    DeviceFacts facts;
    CaseDownload engine(facts, w.prompter, w.language);
    BlockingProgress progress;
    // The three cases come from the --generate option in simArgs.
    QCOMPARE(engine.Download(*link.stream, cases, progress, {}).casesKept, 3);
    Session session(w.folder / "Case");
    // Done after the download has filled the folder, so the session finds the new cases there.
    session.SwitchUser(UserAccount{1, "u", {}, 1, w.folder.path().string()});
    QCOMPARE(session.cases().size(), std::size_t(3));
    // Each case is checked, not just the first, since the serial number has to reach all of them.
    for (int i = 0; i < 3; ++i) {
        session.ShowCase(i);
        OtherInfoDialog other(OtherInfoDialogContext{session, w.language});
        QCOMPARE(other.serialField()->text(), QStringLiteral("Kx30A1b2C3d4E5f6G7"));
    }
    QVERIFY(w.prompter.shown().empty());
}

void SerialDialogsTest::bluetoothBranchUsesTheLinkItsDialogOpens() {
    // No radio here: the Bluetooth device dialog is stood in for by a link to the simulator's
    // terminal, which is all the exchange sees of a Bluetooth connection.
    Workstation w;
    // With this setting the dialog gets its link from the opener passed in, and no device path is
    // given.
    w.settings.communication = 0;
    Simulator sim(w.simArgs());
    int dialogs = 0;
    bool cancel = true;
    // The captures are references, so changing cancel later changes what the next click gets. The
    // simulator and the counters are declared before the dialog and so outlive it.
    auto dlg = w.serialDialog({}, [&]() -> OpenedLink {
        ++dialogs;
        if (cancel)
            return OpenedLink::Failed(OpenedLink::Failure::Cancelled);
        auto port = std::make_unique<SerialPort>();
        if (!port->Open(sim.device(), 115200))
            return OpenedLink::Failed(OpenedLink::Failure::NotOpened);
        OpenedLink opened;
        // The port passes to whoever receives the link and stays open for the exchange.
        opened.stream = std::move(port);
        return opened;
    });
    // Set directly instead of typed, as the key filter has a test of its own.
    dlg->serialEdit()->setText("BT0123456789");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    QVERIFY(dlg->isVisible() && !dlg->exchanging());
    QVERIFY(w.prompter.shown().empty()); // a cancelled device dialog says nothing
    cancel = false;
    // The same dialog is used again: a cancelled attempt must leave it ready for another.
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    const auto chunks = ReadChunkRecord(w.record);
    QCOMPARE(chunks.size(), std::size_t(3));
    // Twelve characters fill the first two chunks with six each. text() keeps zeros, so padding in
    // either would make this fail.
    QCOMPARE(chunks[0].text() + chunks[1].text(), std::string("BT0123456789"));
}

// Supplies main() with the application object the widgets need. The generated file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(SerialDialogsTest)
#include "SerialDialogsTest.moc"
