// The settings dialog on the offscreen platform: port preselection from a fake sysfs bridge,
// OK and Default with what they store and in which order, the Bluetooth choice, the language
// switch, the test-open of a port, the colour picker, and the page layout.
#include "app/SettingsDialog.h"

#include "FakeBridge.h"
#include "ScopedEnv.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/AppPaths.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "device/DeviceLink.h"
#include "device/PortDiscovery.h"
#include "widgets/ColourButton.h"
#include "widgets/ColourPopup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program folder with the shipped language files, a fake sysfs, and the run's state.
struct Run {
    // Members are initialised in this order: paths, sysfs and language take their folders from
    // this one, so it has to come first. It is also destroyed last.
    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    FakeBridgeSysfs sysfs{folder.path() / "sys"};
    SystemSettings settings;
    LanguageTable language{paths.languageFolder};
    ScriptedPrompter prompter;
    int redraws = 0;
    std::string captionAtRedraw; // a main-window caption as the redraw finds it

    // The table is built before its files exist; they are copied here first, and SetLanguage then
    // loads one.
    Run() {
        fs::create_directories(paths.languageFolder);
        for (const char* name : {"English.txt", "Chinese.txt"})
            fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, paths.languageFolder / name);
        language.SetLanguage(settings.language);
    }
    // The redraw callback captures this Run, and the dialog works on its settings, so a Run has to
    // outlive its dialogs. The tests declare it first for that reason.
    std::unique_ptr<SettingsDialog> open() {
        SettingsDialogContext ctx{settings, paths, language, prompter, sysfs.root(), [this] {
                                      ++redraws;
                                      // Read at the moment of the call, so a test can tell whether
                                      // the language table had already been switched by then.
                                      captionAtRedraw = language.text("CASE", 1174);
                                  }};
        return std::make_unique<SettingsDialog>(ctx);
    }
    // Reads the file afresh, so it shows what is on disk and not what is in memory. A missing file
    // and a missing key both give nullopt, while a key stored empty gives an empty string.
    std::optional<std::string> stored(std::string_view key) const {
        const std::optional<IniFile> ini = IniFile::Load(paths.settingsFile);
        if (!ini)
            return std::nullopt;
        const auto v = ini->find("SYSTEM", key);
        return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    }
    // The keys of System.ini in the order of the file.
    QStringList storedKeys() const {
        QStringList keys;
        const std::optional<std::string> text = ReadWholeFile(paths.settingsFile);
        // A missing file counts as empty text and gives no keys. Lines without '=', such as the
        // section heading, are passed over.
        for (const QString& line : QString::fromStdString(text.value_or("")).split('\n'))
            if (line.contains('='))
                keys << line.section('=', 0, 0).trimmed();
        return keys;
    }
};

// Gives -1 when the name is not in the list.
int IndexOfLanguage(const SettingsDialog& dlg, const QString& name) {
    return dlg.languageList()->findText(name);
}

} // namespace

// Each test builds its own Run with its own folder, so the tests share no settings and can run in
// any order. Qt calls a slot ending in _data to fill the table for the test of the same name,
// which then runs once per row.
class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Qt runs this before each test and each data row. A device path inherited from the shell
    // would otherwise take the place of the one a test means to use.
    void init() { ::unsetenv(kSerialDeviceVariable); }

    void portPreselection_data();
    void portPreselection();
    void chosenPortIsPreselectedNextTime();
    void defaultStoresBuiltInChoices_data();
    void defaultStoresBuiltInChoices();
    void okStoresChoicesInOrder();
    void gliBoxIsStoredAndShownAgain();
    void bluetoothDisablesPortList();
    void languageSwitchReachesTheMainWindow();
    void unwritableSettingsFileKeepsTheLanguage();
    void cancelChangesNothing();
    void noLanguageFilesKeepTheLanguage();
    void testOpenOfChosenPort();
    void hospitalFieldHolds99Characters();
    void colourButtonPicksFromPopup();
    void tabsShowOnePageAtATime();
    void pagesAreLaidOutInsideTheirGroups();
    void administratorKeyAndLogin();
    void aDevicePathIsStoredAndShownAgain();
};

// A port from 1 to 32 selects entry port - 1, so 7 gives 6 and 3 gives 2. Ports outside that
// range, such as 0 and 40, fall back to entry 0. For currentPort, -1 means none chosen yet, and 0
// already counts as a choice: it keeps the bridge on 7 from being preselected.
void SettingsDialogTest::portPreselection_data() {
    QTest::addColumn<int>("bridgePort"); // 0: no bridge
    QTest::addColumn<int>("currentPort");
    QTest::addColumn<int>("detected");
    QTest::addColumn<int>("entry");
    QTest::newRow("no bridge, none chosen: COM1's entry") << 0 << -1 << -1 << 0;
    QTest::newRow("bridge on port 7") << 7 << -1 << 7 << 6;
    QTest::newRow("a chosen port wins over the bridge") << 7 << 3 << 7 << 2;
    QTest::newRow("port 0: the first entry") << 7 << 0 << 7 << 0;
    QTest::newRow("bridge past the list: the first entry") << 40 << -1 << 40 << 0;
}

void SettingsDialogTest::portPreselection() {
    QFETCH(int, bridgePort);
    QFETCH(int, currentPort);
    QFETCH(int, detected);
    QFETCH(int, entry);
    Run run;
    // Port 0 stands for no bridge and must not reach addBridge, which would make a tty named
    // ttyUSB-1.
    if (bridgePort > 0)
        run.sysfs.addBridge(bridgePort);
    // Set before the dialog opens, because the entry is preselected on opening.
    run.settings.comPortNumber = currentPort;
    auto dlg = run.open();
    QCOMPARE(dlg->detectedPort(), detected);
    QCOMPARE(dlg->portList()->count(), 32);
    QCOMPARE(dlg->portList()->itemText(0), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(dlg->portList()->itemText(31), QStringLiteral("/dev/ttyUSB31"));
    QCOMPARE(dlg->portList()->currentIndex(), entry);
}

void SettingsDialogTest::chosenPortIsPreselectedNextTime() {
    Run run;
    run.sysfs.addBridge(7);
    {
        auto dlg = run.open();
        // Entry 2 is port 3, deliberately not the bridge's entry 6, so that the second opening can
        // show which of the two wins.
        dlg->portList()->setCurrentIndex(2);
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }
    QCOMPARE(run.settings.comPortNumber, 3);
    // The chosen port lives for the run only and is not written to System.ini. COMMUNICATION
    // contains COM but not PORT, so the two filters together let it pass.
    QVERIFY(run.storedKeys().filter("COM", Qt::CaseInsensitive).filter("PORT").isEmpty());
    auto again = run.open();
    QCOMPARE(again->portList()->currentIndex(), 2);
}

// Default takes over the detected port, and without a bridge it goes back to -1, none chosen. OK
// differs: it stores the entry shown, even if nobody picked it.
void SettingsDialogTest::defaultStoresBuiltInChoices_data() {
    QTest::addColumn<int>("bridgePort");
    QTest::addColumn<int>("portNumber");
    QTest::newRow("bridge on port 5") << 5 << 5;
    QTest::newRow("no bridge") << 0 << -1;
}

void SettingsDialogTest::defaultStoresBuiltInChoices() {
    QFETCH(int, bridgePort);
    QFETCH(int, portNumber);
    Run run;
    if (bridgePort > 0)
        run.sysfs.addBridge(bridgePort);
    // Whatever Default resets starts from another value here, so that no check below can pass just
    // because nothing happened. The two trend colours and the language go to the file as well, to
    // show what Default does to keys already stored.
    WriteSettingColour(run.settings, run.paths.settingsFile, "TRENDBKCOLOR", 0x123456);
    WriteSettingColour(run.settings, run.paths.settingsFile, "FVCCOLOR", 0x00FF00);
    WriteSettingText(run.settings, run.paths.settingsFile, "LANGUAGE", "Chinese");
    run.language.SetLanguage("Chinese");
    run.settings.bkColor = 0x000000;
    run.settings.curveColor = 0x0000FF;
    run.settings.predicted = 0;
    run.settings.hospital = "City Hospital";
    run.settings.communication = 0;
    run.settings.comPortNumber = 9;
    // A copy, taken to compare the trend colours after the dialog has changed run.settings.
    const SystemSettings before = run.settings;

    auto dlg = run.open();
    QTest::mouseClick(dlg->defaultButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(run.redraws, 1);

    const SystemSettings& s = run.settings;
    QCOMPARE(s.comPortNumber, portNumber);
    QCOMPARE(s.bkColor, Colour(0xFFFFFF));
    QCOMPARE(s.curveColor, Colour(0xB57160));
    QCOMPARE(s.language, std::string("English"));
    QCOMPARE(s.predicted, 1);
    QCOMPARE(s.hospital, std::string());
    QCOMPARE(s.communication, 1);
    // The table itself has to switch back, not just the setting that names the language.
    QCOMPARE(run.language.languageFile(), run.paths.languageFolder / "English.txt");
    // Colours are stored as decimal numbers: 0xFFFFFF is 16777215, and 0xB57160 is 11891040.
    QCOMPARE(run.stored("BKCOLOR"), std::optional<std::string>("16777215"));
    QCOMPARE(run.stored("CURVECOLOR"), std::optional<std::string>("11891040"));
    QCOMPARE(run.stored("LANGUAGE"), std::optional<std::string>("English"));
    QCOMPARE(run.stored("PREDICTED"), std::optional<std::string>("1"));
    // An empty hospital is written as an empty value; a key left out would give nullopt here.
    QCOMPARE(run.stored("HOSPITAL"), std::optional<std::string>(""));
    QCOMPARE(run.stored("COMMUNICATION"), std::optional<std::string>("1"));
    // The trend colours belong to the trend dialog.
    QCOMPARE(s.trendBkColor, before.trendBkColor);
    QCOMPARE(s.fvcColor, before.fvcColor);
    QCOMPARE(s.refColor, before.refColor);
    // Default writes its own keys and leaves the others in the file as they were.
    QCOMPARE(run.stored("TRENDBKCOLOR"), std::optional<std::string>(std::to_string(0x123456)));
    QCOMPARE(run.stored("FVCCOLOR"), std::optional<std::string>(std::to_string(0x00FF00)));
}

void SettingsDialogTest::okStoresChoicesInOrder() {
    Run run;
    auto dlg = run.open();
    dlg->curveColourButton()->setColour(0x00FFFFFFu + 1); // 0x01000000: stored as a signed value
    dlg->bkColourButton()->setColour(0x0000FF);
    // The area choice is stored as PREDICTED 0; the point choice, which is the built-in one, is 1.
    dlg->areaRadio()->click();
    dlg->hospitalEdit()->setText("North Clinic");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // There is no System.ini before this, so the order of the keys in the file is the order in
    // which OK wrote them. Choices that nobody changed are written too.
    QCOMPARE(run.storedKeys(),
             QStringList({"BKCOLOR", "CURVECOLOR", "LANGUAGE", "PREDICTED", "HOSPITAL",
                          "COMMUNICATION", "GLI", "DEVICEPATH", "CURVEFIT"}));
    QCOMPARE(run.stored("BKCOLOR"), std::optional<std::string>("255"));
    QCOMPARE(run.stored("CURVECOLOR"), std::optional<std::string>("16777216"));
    QCOMPARE(run.stored("PREDICTED"), std::optional<std::string>("0"));
    QCOMPARE(run.stored("HOSPITAL"), std::optional<std::string>("North Clinic"));
    QCOMPARE(run.settings.predicted, 0);
    QCOMPARE(run.settings.hospital, std::string("North Clinic"));
    QCOMPARE(run.settings.comPortNumber, 1); // the preselected first entry
    QCOMPARE(run.redraws, 1);

    // What was stored is what the next opening shows.
    auto again = run.open();
    QCOMPARE(again->bkColourButton()->colour(), 0x0000FFu);
    QVERIFY(again->areaRadio()->isChecked());
    QCOMPARE(again->hospitalEdit()->text(), QStringLiteral("North Clinic"));
}

void SettingsDialogTest::gliBoxIsStoredAndShownAgain() {
    Run run;
    auto dlg = run.open();
    QVERIFY(!dlg->gliBox()->isChecked());
    QCOMPARE(dlg->gliBox()->text(), // with its mnemonic, Alt+G
             QStringLiteral("&GLI Global 2022 z-scores and interpretation"));
    QVERIFY(dlg->pageControls(SettingsDialog::PredictedPage).back() == dlg->gliBox());
    dlg->gliBox()->setChecked(true);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(run.stored("GLI"), std::optional<std::string>("1"));
    // OK updates the settings in memory along with the file, so the choice holds without a
    // restart.
    QCOMPARE(run.settings.gli, 1);
    auto again = run.open();
    QVERIFY(again->gliBox()->isChecked());
    // Default stores the built-in choice: off.
    QTest::mouseClick(again->defaultButton(), Qt::LeftButton);
    // Off is written as 0; the key is not removed.
    QCOMPARE(run.stored("GLI"), std::optional<std::string>("0"));
    QCOMPARE(run.settings.gli, 0);
}

void SettingsDialogTest::bluetoothDisablesPortList() {
    Run run;
    auto dlg = run.open();
    QVERIFY(dlg->serialRadio()->isChecked());
    QVERIFY(dlg->portList()->isEnabled());
    // The port list means nothing over Bluetooth, so it is disabled with this choice and enabled
    // again with the serial one.
    QTest::mouseClick(dlg->bluetoothRadio(), Qt::LeftButton);
    QVERIFY(!dlg->portList()->isEnabled());
    QVERIFY(!dlg->serialRadio()->isChecked());
    QVERIFY(dlg->pointRadio()->isChecked()); // the other pair of radio buttons is its own
    dlg->serialRadio()->click();
    QVERIFY(dlg->portList()->isEnabled());
    dlg->bluetoothRadio()->click();
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // COMMUNICATION is 0 for Bluetooth and 1 for the serial port.
    QCOMPARE(run.stored("COMMUNICATION"), std::optional<std::string>("0"));
    QCOMPARE(run.settings.communication, 0);

    auto again = run.open();
    QVERIFY(again->bluetoothRadio()->isChecked());
    // The list's state has to be set on opening too, not just when a radio button is clicked.
    QVERIFY(!again->portList()->isEnabled());
}

void SettingsDialogTest::languageSwitchReachesTheMainWindow() {
    Run run;
    // Kept from before the switch, to prove below that the caption really changed.
    const std::string englishCaption = run.language.text("CASE", 1174);
    auto dlg = run.open();
    QCOMPARE(dlg->languageList()->currentText(), QStringLiteral("English"));
    const int chinese = IndexOfLanguage(*dlg, "Chinese");
    // Without this, a missing entry would mean index -1, which clears the selection instead of
    // choosing a language.
    QVERIFY(chinese >= 0);
    dlg->languageList()->setCurrentIndex(chinese);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(run.stored("LANGUAGE"), std::optional<std::string>("Chinese"));
    QCOMPARE(run.language.languageFile(), run.paths.languageFolder / "Chinese.txt");
    // The main window is told after the switch, so it finds the new texts.
    QCOMPARE(run.redraws, 1);
    // The first check rules out the old text, the second shows that it is the new table's. Both
    // would fail if the redraw came before the switch.
    QVERIFY(run.captionAtRedraw != englishCaption);
    QCOMPARE(run.captionAtRedraw, run.language.text("CASE", 1174));

    auto again = run.open();
    QCOMPARE(again->languageList()->currentText(), QStringLiteral("Chinese"));
    QCOMPARE(again->windowTitle(), QString::fromStdString(run.language.text("SETTING", 126)));
}

void SettingsDialogTest::unwritableSettingsFileKeepsTheLanguage() {
    Run run;
    // This stops the write even for root, whom a read-only file would not stop.
    fs::create_directory(run.paths.settingsFile); // a folder cannot be opened for writing
    auto dlg = run.open();
    dlg->languageList()->setCurrentIndex(IndexOfLanguage(*dlg, "Chinese"));
    dlg->hospitalEdit()->setText("West");
    dlg->portList()->setCurrentIndex(4);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // The language changes only if it could be stored, so the table and the setting both stay
    // English. They must agree, or the texts shown would not match the setting.
    QCOMPARE(run.language.languageFile(), run.paths.languageFolder / "English.txt");
    QCOMPARE(run.settings.language, std::string("English"));
    // The other choices hold for the run.
    QCOMPARE(run.settings.hospital, std::string("West"));
    // Entry 4 is port 5.
    QCOMPARE(run.settings.comPortNumber, 5);
    QVERIFY(fs::is_directory(run.paths.settingsFile));
    QVERIFY(fs::is_empty(run.paths.settingsFile));
    QCOMPARE(run.redraws, 1);
    // The user is told that the choices will not come back at the next start.
    QCOMPARE(run.prompter.shownIds(), std::vector<int>{kTextSettingWriteFailed});
    QCOMPARE(run.prompter.shown()[0].caption, ErrorCaption());
    // The suffix names the file, so the user can see which one could not be written.
    QVERIFY(run.prompter.shown()[0].text.suffix.find("System.ini") != std::string::npos);

    // Default too.
    run.prompter.clear();
    auto second = run.open();
    QTest::mouseClick(second->defaultButton(), Qt::LeftButton);
    QCOMPARE(run.prompter.shownIds(), std::vector<int>{kTextSettingWriteFailed});
}

void SettingsDialogTest::cancelChangesNothing() {
    Run run;
    const SystemSettings before = run.settings;
    auto dlg = run.open();
    // Changes on three different pages, none of which may get out of the dialog.
    dlg->bluetoothRadio()->click();
    dlg->hospitalEdit()->setText("Ignored");
    dlg->languageList()->setCurrentIndex(IndexOfLanguage(*dlg, "Chinese"));
    QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(run.redraws, 0);
    // The file did not exist before, so this also shows that opening the dialog writes nothing.
    QVERIFY(!fs::exists(run.paths.settingsFile));
    QCOMPARE(run.settings.communication, before.communication);
    QCOMPARE(run.settings.hospital, before.hospital);
    QCOMPARE(run.settings.comPortNumber, before.comPortNumber);
    QCOMPARE(run.language.languageFile(), run.paths.languageFolder / "English.txt");
}

void SettingsDialogTest::noLanguageFilesKeepTheLanguage() {
    Run run;
    // Removed after the Run has loaded English, so that the dialog finds no language to list.
    fs::remove_all(run.paths.languageFolder);
    run.settings.language = "Chinese";
    auto dlg = run.open();
    QCOMPARE(dlg->languageList()->count(), 0);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    // With an empty list there is no selected name. OK has to keep the language set before, and
    // not store an empty one.
    QCOMPARE(run.stored("LANGUAGE"), std::optional<std::string>("Chinese"));
    QCOMPARE(run.settings.language, std::string("Chinese"));
}

void SettingsDialogTest::testOpenOfChosenPort() {
    Run run;
    auto dlg = run.open();
    dlg->tabs()->setCurrentIndex(SettingsDialog::ComPage);
    dlg->show();
    // The list can take the keyboard focus only once its page is current and the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    {
        // No such device: the message, and the new entry stays chosen.
        ScopedEnv env(kSerialDeviceVariable, (run.folder / "no-such-port").string());
        dlg->portList()->setFocus();
        // Qt reports a choice made by key with activated(), which setCurrentIndex does not emit,
        // so the key takes the operator's path.
        QTest::keyClick(dlg->portList(), Qt::Key_Down);
        QCOMPARE(dlg->portList()->currentIndex(), 1);
        QCOMPARE(run.prompter.shownIds(), std::vector<int>{161});
        QVERIFY(run.prompter.shown().front().caption.id == 0); // the application's title
    }
    // Otherwise message 161 from the first half would still be counted below.
    run.prompter.clear();
    {
        // A port that opens: no message, and it is closed again at once.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The slave side cannot be opened before the master has been granted and unlocked.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // Copied at once, because ptsname returns a buffer that a later call may overwrite.
        const std::string slave = ::ptsname(master);
        ScopedEnv env(kSerialDeviceVariable, slave);
        QTest::keyClick(dlg->portList(), Qt::Key_Down);
        QCOMPARE(dlg->portList()->currentIndex(), 2);
        QVERIFY(run.prompter.shown().empty());
        const int again = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(again >= 0); // nothing holds the port any more
        ::close(again);
        ::close(master);
    }
    dlg->reject();
}

void SettingsDialogTest::hospitalFieldHolds99Characters() {
    Run run;
    auto dlg = run.open();
    dlg->tabs()->setCurrentIndex(SettingsDialog::HospitalPage);
    // Typed key by key, as a user would: the first 99 characters go in and the remaining 21 are
    // ignored.
    QTest::keyClicks(dlg->hospitalEdit(), QString(120, 'h'));
    QCOMPARE(dlg->hospitalEdit()->text().size(), 99);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(run.stored("HOSPITAL"), std::optional<std::string>(std::string(99, 'h')));
}

void SettingsDialogTest::colourButtonPicksFromPopup() {
    Run run;
    // Different from the built-in white and from the red picked below, so each colour seen can be
    // told apart.
    run.settings.bkColor = 0x00FFFF;
    auto dlg = run.open();
    dlg->move(0, 0);
    dlg->tabs()->setCurrentIndex(SettingsDialog::CurvePage);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    ColourButton* button = dlg->bkColourButton();
    QCOMPARE(button->colour(), 0x00FFFFu);
    QTest::mouseClick(button, Qt::LeftButton);
    // The cast gives null if no popup is open or if it is of another kind, and the next check
    // catches both.
    auto* popup = qobject_cast<ColourPopup*>(QApplication::activePopupWidget());
    QVERIFY(popup);
    QCOMPARE(popup->othersButton()->text(),
             QString::fromStdString(run.language.text("SETTING", 134)));
    // The popup belongs to the right of the button, kPickerGap pixels away, with the tops in line.
    const QPoint expected =
        button->mapToGlobal(QPoint(button->width() + ColourButton::kPickerGap, 0));
    // The offscreen platform puts a frame margin even around a popup.
    const QPoint margin = dlg->geometry().topLeft() - dlg->frameGeometry().topLeft();
    QVERIFY(popup->pos() == expected || popup->pos() == expected + margin);
    // The palette has eight swatches to a row, so row 3 starts at 2 * 8 = 16.
    const int red = 16; // row 3, first column
    QCOMPARE(ColourPopup::Palette()[red], 0x0000FFu);
    QTest::mouseClick(popup->swatch(red), Qt::LeftButton);
    QCOMPARE(button->colour(), 0x0000FFu);
    // The popup may need the event loop to close, so this waits instead of checking once.
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // "Others..." asks for any colour.
    QTest::mouseClick(dlg->curveColourButton(), Qt::LeftButton);
    popup = qobject_cast<ColourPopup*>(QApplication::activePopupWidget());
    QVERIFY(popup);
    // Stands in for the modal colour dialog, which would block the test. It answers only if it is
    // handed the button's present colour, 0xB57160; otherwise it returns nothing, as a cancelled
    // dialog does, and the check below fails.
    popup->setOtherColourChooser(
        [](std::uint32_t current, QWidget*) -> std::optional<std::uint32_t> {
            return current == 0xB57160 ? std::optional<std::uint32_t>(0x123456) : std::nullopt;
        });
    QTest::mouseClick(popup->othersButton(), Qt::LeftButton);
    QCOMPARE(dlg->curveColourButton()->colour(), 0x123456u);

    // The picks so far changed the buttons; OK carries them into the settings.
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(run.settings.bkColor, Colour(0x0000FF));
    QCOMPARE(run.settings.curveColor, Colour(0x123456));
}

void SettingsDialogTest::tabsShowOnePageAtATime() {
    Run run;
    auto dlg = run.open();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QCOMPARE(dlg->tabs()->count(), 5);
    QCOMPARE(dlg->tabs()->currentIndex(), 0);
    QCOMPARE(dlg->focusWidget(), dlg->tabs()->tabBar());
    QCOMPARE(dlg->tabs()->tabText(2), QString::fromStdString(run.language.text("SETTING", 191)));
    // Counting down from the last page makes each step a real change, since page 0 is already the
    // current one.
    for (int page = SettingsDialog::kPageCount - 1; page >= 0; --page) {
        dlg->tabs()->setCurrentIndex(page);
        // Checks the controls of all pages each time: those of the current page must be visible
        // and those of the other four hidden. The dialog has to be shown for this, as isVisible()
        // is false inside a hidden window.
        for (int p = 0; p < SettingsDialog::kPageCount; ++p)
            for (QWidget* w : dlg->pageControls(SettingsDialog::Page(p)))
                QCOMPARE(w->isVisible(), p == page);
    }
    dlg->reject();
}

void SettingsDialogTest::pagesAreLaidOutInsideTheirGroups() {
    Run run;
    auto dlg = run.open();
    // The expected places are fractions of the dialog's size in whole-number division, so the test
    // holds for whatever size the dialog takes.
    const int ch = dlg->height();
    const int cw = dlg->width();
    const QRect tabs = dlg->tabs()->geometry();
    QVERIFY(tabs.bottom() < ch - ch / 4);
    for (int p = 0; p < SettingsDialog::kPageCount; ++p) {
        const auto& controls = dlg->pageControls(SettingsDialog::Page(p));
        // The first control of a page is its group box. The loops below therefore start at 1,
        // since the box overlaps everything inside it.
        const QRect group = controls.front()->geometry();
        // The pages share one group rectangle, so nothing jumps when the tab changes.
        QCOMPARE(group, dlg->group(SettingsDialog::Page(0))->geometry());
        QVERIFY(tabs.contains(group));
        QVERIFY(group.top() - tabs.top() >= dlg->tabs()->tabBar()->sizeHint().height());
        for (std::size_t i = 1; i < controls.size(); ++i) {
            // geometry() is relative to the parent, so comparing these rectangles needs the tab
            // widget, groups and controls to have the same parent.
            QVERIFY2(group.contains(controls[i]->geometry()),
                     qPrintable(controls[i]->objectName()));
            QCOMPARE(controls[i]->height(), group.height() / 6);
            for (std::size_t j = 1; j < i; ++j)
                QVERIFY(!controls[i]->geometry().intersects(controls[j]->geometry()));
        }
    }
    // The three buttons: equal, in one row above the bottom margin, symmetric.
    const QRect ok = dlg->okButton()->geometry();
    const QRect def = dlg->defaultButton()->geometry();
    const QRect cancel = dlg->cancelButton()->geometry();
    QCOMPARE(ok.height(), ch / 9);
    // QRect::bottom() is the last row inside, one less than the edge, hence the + 1. In a dialog
    // 360 high, the buttons are 40 high and end at 340.
    QCOMPARE(ok.bottom() + 1, ch - ch / 18);
    QCOMPARE(ok.left(), cw / 40);
    QCOMPARE(cancel.right() + 1, cw - cw / 40);
    QCOMPARE(def.top(), ok.top());
    // With buttons of equal width, the middle of the outer two left edges centres this one.
    QCOMPARE(def.left(), (ok.left() + cancel.left()) / 2);
    QVERIFY(ok.right() < def.left() && def.right() < cancel.left());
}

void SettingsDialogTest::administratorKeyAndLogin() {
    Run run;
    auto dlg = run.open();
    int opened = 0;
    dlg->setAdministratorEntry([&] { ++opened; });
    dlg->tabs()->setCurrentIndex(SettingsDialog::HospitalPage);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QLineEdit* edit = dlg->hospitalEdit();
    // Left and right Ctrl or Alt have the same Qt key and differ only in the native scan code,
    // which QTest::keyClick cannot set. sendEvent delivers at once, so the counter can be checked
    // right after.
    const auto press = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scan,
                           const QString& text = {}) {
        QKeyEvent e(type, key, mods, scan, 0, 0, text);
        QApplication::sendEvent(edit, &e);
    };
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    // Each event carries the modifiers as they stand at that point: once Alt is up, only Ctrl is
    // left, and after Ctrl none.
    const auto chord = [&](quint32 ctrlScan, quint32 altScan) {
        press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ctrlScan);
        press(QEvent::KeyPress, Qt::Key_Alt, both, altScan);
        press(QEvent::KeyPress, Qt::Key_A, both, 38, "a");
        press(QEvent::KeyRelease, Qt::Key_A, both, 38, "a");
        press(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier, altScan);
        press(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, ctrlScan);
    };
    chord(37, 64); // left Ctrl, left Alt (X11 key codes)
    QCOMPARE(opened, 1);
    QCOMPARE(edit->text(), QString()); // taken from the control
    chord(105, 64);                    // right Ctrl
    chord(37, 108);                    // right Alt
    press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, "a");
    // Still one: a chord with either key from the right-hand side does not count.
    QCOMPARE(opened, 1);
    // One letter from each of the two right-hand chords and one from the plain key; the left-hand
    // chord added none.
    QCOMPARE(edit->text(), QStringLiteral("aaa")); // the other keys go on as usual

    // The administrator dialog takes the keyboard: the left keys come up there, or (another
    // program in front) never reach the program at all. The right-hand keys still open nothing,
    // and the left ones open it every time.
    QWidget other;
    // In the first round the releases go to another widget, in the second they are not sent at
    // all. Either way the edit field never sees the left keys come up, and a handler that just
    // remembered them as held would go wrong.
    for (bool releasedElsewhere : {true, false}) {
        press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37);
        press(QEvent::KeyPress, Qt::Key_Alt, both, 64);
        press(QEvent::KeyPress, Qt::Key_A, both, 38, "a");
        if (releasedElsewhere) {
            QKeyEvent alt(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier, 64, 0, 0);
            QKeyEvent ctrl(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 37, 0, 0);
            QApplication::sendEvent(&other, &alt);
            QApplication::sendEvent(&other, &ctrl);
        }
        QCOMPARE(opened, releasedElsewhere ? 2 : 3);
        // Pressing the right-hand keys must replace what was remembered of the left ones, or this
        // chord would open the dialog as well.
        chord(105, 108); // right Ctrl, right Alt
        QCOMPARE(opened, releasedElsewhere ? 2 : 3);
    }
    chord(37, 64);
    // One from the first chord, one from each round of the loop and one from this last chord.
    QCOMPARE(opened, 4);

    // The administrator dialog's message after a correct login opens the serial-number dialog.
    int serialDialogs = 0;
    dlg->setSerialNumberEntry([&] { ++serialDialogs; });
    // postEvent takes ownership, so the event must come from new. It is only queued, which is why
    // the count is still 0 on the next line and 1 after the event loop has run.
    QCoreApplication::postEvent(dlg.get(), new QEvent(kAdministratorLoginMessage));
    QCOMPARE(serialDialogs, 0);
    QTRY_COMPARE(serialDialogs, 1);
    dlg->reject();
}

// A device path typed into the port list (a simulator's pseudo-terminal) is DEVICEPATH; a port
// from the list clears it; a text that is neither says so and stores nothing.
void SettingsDialogTest::aDevicePathIsStoredAndShownAgain() {
    Run run;
    auto dlg = run.open();
    QVERIFY(dlg->portList()->isEditable());
    // The spaces around the path are not stored.
    dlg->portList()->setEditText(" /dev/pts/9 ");
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(run.stored("DEVICEPATH"), std::optional<std::string>("/dev/pts/9"));
    QCOMPARE(run.settings.devicePath, std::string("/dev/pts/9"));
    // A device path takes precedence over the port number.
    QCOMPARE(BridgeDevicePath(run.settings, {}), std::string("/dev/pts/9"));

    auto again = run.open();
    QCOMPARE(again->portList()->currentText(), QStringLiteral("/dev/pts/9"));
    // A path has to start with a slash, so a port name, a relative path and an empty text are each
    // refused with message 1811. The dialog stays usable after a refusal, so the same one serves
    // for all three and for the valid choice below.
    for (const char* bad : {"COM3", "pts/9", ""}) {
        again->portList()->setEditText(bad);
        QTest::mouseClick(again->okButton(), Qt::LeftButton);
        QCOMPARE(run.prompter.shownIds(), std::vector<int>{1811});
        QCOMPARE(run.settings.devicePath, std::string("/dev/pts/9"));
        run.prompter.clear();
    }
    // Choosing from the list replaces the typed text. DEVICEPATH is then stored empty, so port 5
    // counts again and leads to /dev/ttyUSB4.
    again->portList()->setCurrentIndex(4);
    QTest::mouseClick(again->okButton(), Qt::LeftButton);
    QCOMPARE(run.stored("DEVICEPATH"), std::optional<std::string>(""));
    QCOMPARE(run.settings.comPortNumber, 5);
    QCOMPARE(BridgeDevicePath(run.settings, {}), std::string("/dev/ttyUSB4"));
}

QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
