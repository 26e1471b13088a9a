// The main window on the offscreen platform with a scripted Prompter: a real user database and
// real case files in a temporary program folder.
#include "app/MainWindow.h"

#include "MainWindowWorld.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "app/AboutDialog.h"
#include "app/CaseListView.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindowEvents.h"
#include "app/MainWindowLayout.h"
#include "app/SplashPicture.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    using World = MainWindowWorld;

    static const std::vector<CaseFixture>& ThreeCases() {
        // Newest first in the list: 2.dt, 1.dt, 3.dt.
        static const std::vector<CaseFixture> fixtures = {
            {1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}, {3, "2011-02-28 23:59", 43}};
        return fixtures;
    }

private slots:
    void emptyFolderStart();
    void deleteSelected_data();
    void deleteSelected();
    void unsavedChangesPrompt_data();
    void unsavedChangesPrompt();
    void ageOutOfRangeRefusedOnSave();
    void valueWithoutListEntryKeptOnSave_data();
    void valueWithoutListEntryKeptOnSave();
    void leavingAnUneditedDeviceCaseAsksNothing();
    void saveSaysSavedForAFewSeconds();
    void enterMovesDownTheList();
    void denoteChoiceIsStored();
    void userWithoutRememberedPasswordIsRefused();
    void switchedUserShowsTheirFirstCase();
    void altCtrlCShowsAbout();
    void numberFieldCheckedWhenLeft();
    void rangeMessageFromTheLanguageFile();
    void textsReappliedOnRedrawMessage();
    void layoutFromClientSize();
    void buttonCaptionsShareOneSize();
    void splashPictureShownAndGone();
    void quitClosesAfterFading();
    void evaluationBarPicture();
};

void MainWindowTest::emptyFolderStart() {
    World w({});
    w.chooseUser("Alice");
    MainWindow& p = *w.panel;
    QCOMPARE(p.caseList()->rowCount(), 0);
    QCOMPARE(p.CurrentCaseIndex(), -1);
    // The default patient: male, 20 years, 160 cm, 50 kg, ERS, first nation.
    QCOMPARE(p.genderList()->currentIndex(), 1);
    QCOMPARE(p.ageEdit()->text(), QString("20"));
    QCOMPARE(p.heightEdit()->text(), QString("160"));
    QCOMPARE(p.weightEdit()->text(), QString("50"));
    QCOMPARE(p.standardList()->currentIndex(), 0);
    QCOMPARE(p.nationList()->currentIndex(), 0);
    QCOMPARE(p.idValue()->text(), QString("00000001"));
    // No case: the data fields stay empty and there is no bar (the results behind stay zero).
    for (int r = 0; r < 5; ++r)
        QCOMPARE(p.percentField(r)->text(), QString());
    for (int r = 0; r < 7; ++r)
        QCOMPARE(p.valueField(r)->text(), QString());
    QVERIFY(p.evaluationBar()->isHidden());
    QCOMPARE(p.evaluationBar()->percent(), 0.0);

    w.press(MainWindowId::Save);
    w.press(MainWindowId::Delete);
    w.press(MainWindowId::Print);
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{143, 1159, 1147}));
    QCOMPARE(w.prompter.shown()[0].caption, ErrorCaption());
    QCOMPARE(w.prompter.shown()[1].caption, ErrorCaption());
    QCOMPARE(w.prompter.unexpected(), 0);
}

void MainWindowTest::deleteSelected_data() {
    QTest::addColumn<std::vector<int>>("rows");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<std::vector<int>>("remaining"); // case numbers in list order
    // List order is 2.dt, 1.dt, 3.dt.
    QTest::newRow("first two") << std::vector<int>{0, 1} << true << std::vector<int>{3};
    QTest::newRow("middle and last") << std::vector<int>{1, 2} << true << std::vector<int>{2};
    QTest::newRow("first and last") << std::vector<int>{0, 2} << true << std::vector<int>{1};
    QTest::newRow("cancelled") << std::vector<int>{0, 1} << false << std::vector<int>{2, 1, 3};
}

void MainWindowTest::deleteSelected() {
    QFETCH(std::vector<int>, rows);
    QFETCH(bool, confirm);
    QFETCH(std::vector<int>, remaining);
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(rows[0]);
    for (std::size_t i = 1; i < rows.size(); ++i)
        w.ctrlClickRow(rows[i]);
    QCOMPARE(w.panel->caseList()->selectionModel()->selectedRows().size(),
             static_cast<qsizetype>(rows.size()));
    w.prompter.clear();
    w.prompter.answer(confirm);
    w.press(MainWindowId::Delete);

    // The count and the user in the question, and No its default button.
    QCOMPARE(w.prompter.shownIds(), confirm ? (std::vector<int>{0, 142}) : std::vector<int>{0});
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::YesNoDefaultNo);
    QCOMPARE(w.prompter.shown()[0].text.literal,
             "Delete " + std::to_string(rows.size()) + " tests of Alice?");
    QCOMPARE(w.prompter.unexpected(), 0);
    std::vector<int> listed;
    for (const CaseEntry& e : w.session.cases())
        listed.push_back(e.header.number);
    QCOMPARE(listed, remaining);
    QCOMPARE(w.panel->caseList()->rowCount(), static_cast<int>(remaining.size()));
    for (int n = 1; n <= 3; ++n) {
        const bool kept = std::find(remaining.begin(), remaining.end(), n) != remaining.end();
        QCOMPARE(fs::exists(w.file(n)), kept);
    }
    if (confirm) {
        // The first remaining case is shown.
        QCOMPARE(w.panel->shownIndex(), 0);
        QCOMPARE(w.panel->ageEdit()->text(), QString::number(w.session.cases()[0].header.age));
    }
}

void MainWindowTest::unsavedChangesPrompt_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the file") << false;
    QTest::newRow("Yes rewrites the header") << true;
}

void MainWindowTest::unsavedChangesPrompt() {
    QFETCH(bool, yes);
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(0); // 2.dt, age 42
    QCOMPARE(w.panel->ageEdit()->text(), QString("42"));
    const std::string before = FileBytes(w.file(2));
    w.panel->ageEdit()->setText("55");
    w.prompter.clear();
    w.prompter.answer(yes);
    w.clickRow(1);

    QCOMPARE(w.prompter.shownIds(), std::vector<int>{144});
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::YesNoCancel);
    QCOMPARE(w.panel->shownIndex(), 1);
    QCOMPARE(w.panel->ageEdit()->text(), QString("41"));
    const std::string after = FileBytes(w.file(2));
    QCOMPARE(after.size(), before.size());
    if (!yes) {
        QVERIFY(after == before);
        return;
    }
    CaseHeader expected = DecodeCaseHeader(std::span<const std::uint8_t, kCaseHeaderSize>(
        reinterpret_cast<const std::uint8_t*>(before.data()), kCaseHeaderSize));
    expected.age = 55;
    const auto encoded = EncodeCaseHeader(expected);
    QVERIFY(std::equal(encoded.begin(), encoded.end(),
                       reinterpret_cast<const std::uint8_t*>(after.data())));
    QVERIFY(after.substr(kCaseHeaderSize) == before.substr(kCaseHeaderSize));
    QCOMPARE(w.session.cases()[0].header.age, 55);
}

void MainWindowTest::ageOutOfRangeRefusedOnSave() {
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(0);
    const std::string before = FileBytes(w.file(2));
    w.prompter.clear();
    w.panel->ageEdit()->setFocus();
    w.panel->ageEdit()->selectAll();
    QTest::keyClicks(w.panel->ageEdit(), "150");
    QCOMPARE(w.panel->ageEdit()->text(), QString("150"));
    w.press(MainWindowId::Save);

    // One message, even though leaving the field for the button asked for a check too.
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::Inform);
    QCOMPARE(w.prompter.shown()[0].text,
             UiText::Literal("Age: please enter an integer between 0 and 120."));
    QVERIFY(FileBytes(w.file(2)) == before);
    QCOMPARE(w.session.cases()[0].header.age, 42);
}

void MainWindowTest::valueWithoutListEntryKeptOnSave_data() {
    QTest::addColumn<int>("sex");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("nation");
    QTest::newRow("standard 4, the device's own set") << 0 << 4 << 0;
    QTest::newRow("sex 2") << 2 << 1 << 0;
    QTest::newRow("nation 12") << 0 << 2 << 12;
}

// A stored value that no list entry shows is not changed by a Save of another field.
void MainWindowTest::valueWithoutListEntryKeptOnSave() {
    QFETCH(int, sex);
    QFETCH(int, standard);
    QFETCH(int, nation);
    CaseFixture fixture{1, "2011-03-01 10:00", 30, standard};
    fixture.sex = sex;
    fixture.nation = nation;
    World w({fixture});
    w.chooseUser("Alice");
    w.panel->weightEdit()->setText("61");
    w.prompter.clear();
    w.press(MainWindowId::Save);
    QVERIFY(w.prompter.shown().empty());
    const auto stored = ReadCaseFile(w.file(1));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->header.sex, sex);
    QCOMPARE(stored->header.standard, standard);
    QCOMPARE(stored->header.nation, nation);
    QCOMPARE(stored->header.weight, 61);
    QCOMPARE(stored->header.age, 30);
}

// Standard 4, the device's own set, shows the list's "Device" entry (its text in the language
// chosen); moving on without touching anything is no change, and choosing the entry stores 4.
void MainWindowTest::leavingAnUneditedDeviceCaseAsksNothing() {
    World w({{1, "2011-03-01 10:00", 30, 4}, {2, "2011-02-01 10:00", 31, 1}});
    w.chooseUser("Alice");
    w.clickRow(0);
    QComboBox* standard = w.panel->standardList();
    QCOMPARE(standard->currentIndex(), 3);
    QCOMPARE(standard->currentText(), QString("Device"));
    const std::string before = FileBytes(w.file(1));
    w.prompter.clear();
    w.clickRow(1);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(w.panel->shownIndex(), 1);
    QVERIFY(FileBytes(w.file(1)) == before);

    w.clickRow(0);
    for (const auto& [entry, stored] : {std::pair{0, 1}, std::pair{3, 4}}) {
        standard->setCurrentIndex(entry);
        w.press(MainWindowId::Save);
        const std::optional<CaseRecord> record = ReadCaseFile(w.file(1));
        QVERIFY(record.has_value());
        QCOMPARE(record->header.standard, stored);
    }

    fs::create_directories(w.paths.languageFolder);
    fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / "Chinese.txt",
                  w.paths.languageFolder / "Chinese.txt");
    w.language.SetLanguage("Chinese");
    w.panel->ApplyTexts();
    QCOMPARE(standard->currentIndex(), 3);
    QCOMPARE(standard->currentText(), QString::fromUtf8("设备"));
}

// Save says so in the status line, and the line clears itself a few seconds later.
void MainWindowTest::saveSaysSavedForAFewSeconds() {
    World w({{1, "2011-03-01 10:00", 30}});
    w.chooseUser("Alice");
    w.clickRow(0);
    w.panel->ageEdit()->setText("31");
    w.press(MainWindowId::Save);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(w.panel->statusLine()->text(), QString("Saved"));
    QTRY_VERIFY_WITH_TIMEOUT(w.panel->statusLine()->text().isEmpty(), 10000);
}

void MainWindowTest::enterMovesDownTheList() {
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(0);
    CaseListView* list = w.panel->caseList();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(w.panel->CurrentCaseIndex(), 1);
    QCOMPARE(w.panel->shownIndex(), 1);
    QCOMPARE(w.panel->ageEdit()->text(), QString("41"));
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    QCOMPARE(w.panel->shownIndex(), 2);
    QVERIFY(w.prompter.shown().empty());

    // On a command button Enter presses it; elsewhere it moves to the next control.
    QToolButton* print = w.panel->button(MainWindowId::Print);
    w.prompter.answer(false);
    print->setFocus();
    int printed = 0;
    w.services.print = [&] { ++printed; };
    QTest::keyClick(print, Qt::Key_Return);
    QCOMPARE(printed, 1);
    w.panel->activateWindow();
    w.panel->genderList()->setFocus();
    QTest::keyClick(w.panel->genderList(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.panel->ageEdit());
}

void MainWindowTest::denoteChoiceIsStored() {
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(0);
    QComboBox* denote = w.panel->denoteList();
    // Picking the entry already shown is no change: System.ini is neither created nor written.
    QCOMPARE(denote->currentIndex(), 0);
    emit denote->activated(0);
    QVERIFY(!fs::exists(w.paths.settingsFile));
    const int entry = denote->findText("FEV1%");
    QCOMPARE(entry, 2);
    denote->setCurrentIndex(entry);
    emit denote->activated(entry);
    QCOMPARE(w.settings.denote, 2);
    const std::string ini = FileBytes(w.paths.settingsFile);
    QVERIFY2(ini.find("DENOTE=2") != std::string::npos, ini.c_str());
    // The bar follows the FEV1% percent field.
    const double shown = w.panel->percentField(2)->text().chopped(1).toDouble();
    QVERIFY(shown > 0);
    QCOMPARE(w.panel->evaluationBar()->percent(), shown);
    QCOMPARE(w.panel->evaluationBar()->segments(),
             std::clamp(static_cast<int>(shown * 0.2), 1, 20));
    // Back to FVC: the bar follows the FVC field.
    denote->setCurrentIndex(0);
    emit denote->activated(0);
    QCOMPARE(w.panel->evaluationBar()->percent(),
             w.panel->percentField(0)->text().chopped(1).toDouble());
    QVERIFY(FileBytes(w.paths.settingsFile).find("DENOTE=0") != std::string::npos);
}

void MainWindowTest::userWithoutRememberedPasswordIsRefused() {
    World w(ThreeCases());
    w.chooseUser("Alice");
    QCOMPARE(w.panel->caseList()->rowCount(), 3);
    w.chooseUser("Bob"); // password not remembered; the password dialog refuses for now
    QCOMPARE(w.session.userName(), std::string("Alice"));
    QCOMPARE(w.panel->userList()->currentText(), QString("Alice"));
    QCOMPARE(w.panel->caseList()->rowCount(), 3);
    QCOMPARE(w.session.caseFolder(), w.aliceFolder);
}

void MainWindowTest::switchedUserShowsTheirFirstCase() {
    World w(ThreeCases());
    const fs::path bobFolder = w.aliceFolder.parent_path() / "2";
    fs::create_directories(bobFolder);
    for (const CaseFixture& c :
         {CaseFixture{1, "2012-01-01 08:00", 61}, CaseFixture{2, "2012-01-02 08:00", 62},
          CaseFixture{3, "2012-01-03 08:00", 63}})
        WriteCase(bobFolder, c);
    w.services.confirmPassword = [](const UserAccount&) { return true; };
    w.chooseUser("Alice");
    w.clickRow(2);
    QCOMPARE(w.panel->CurrentCaseIndex(), 2);
    w.chooseUser("Bob");
    QCOMPARE(w.session.caseFolder(), bobFolder);
    // The new list starts with nothing of the old selection: Bob's newest case is shown.
    QCOMPARE(w.panel->caseList()->selectionModel()->selectedRows().size(), qsizetype(1));
    QCOMPARE(w.panel->CurrentCaseIndex(), 0);
    QCOMPARE(w.panel->ageEdit()->text(), QString("63"));
}

void MainWindowTest::altCtrlCShowsAbout() {
    World w({});
    QTest::keyClick(w.panel->caseList(), Qt::Key_C, Qt::AltModifier | Qt::ControlModifier);
    auto* about = w.panel->findChild<AboutDialog*>();
    QVERIFY(about);
    auto* text = about->findChild<QLabel*>("aboutText");
    QVERIFY(text);
    QCOMPARE(text->text(), QString("KX30 1.2 Version (B_115200)"));
    // The product name of the window title, with the version set once in CMake.
    auto* program = about->findChild<QLabel*>("programVersion");
    QVERIFY(program);
    QCOMPARE(program->text(), w.panel->windowTitle() + " " + KX30_PROJECT_VERSION);
    about->close();
}

// The range message is a translated text naming the field, with two numbers; printf directives
// in it stay text.
void MainWindowTest::rangeMessageFromTheLanguageFile() {
    World w(ThreeCases());
    fs::create_directories(w.paths.languageFolder);
    std::ofstream(w.paths.languageFolder / "Test.txt")
        << "[CASE]\n108=Größe：\n[MESSAGE]\n1203=%s%n: %d .. %d %s\n1204=%s: Zahl!\n";
    w.language.SetLanguage("Test");
    w.chooseUser("Alice");
    w.clickRow(0);
    for (const auto& [typed, expected] :
         {std::pair{"300", "Größe%n: 80 .. 240 %s"}, {"abc", "Größe: Zahl!"}}) {
        w.panel->heightEdit()->setText(typed);
        w.prompter.clear();
        w.press(MainWindowId::Save);
        QCOMPARE(w.prompter.shown().size(), std::size_t(1));
        QCOMPARE(w.prompter.shown()[0].text, UiText::Literal(expected));
    }
}

void MainWindowTest::numberFieldCheckedWhenLeft() {
    World w(ThreeCases());
    w.chooseUser("Alice");
    w.clickRow(0);
    w.panel->activateWindow();
    QLineEdit* height = w.panel->heightEdit();
    height->setFocus();
    height->selectAll();
    QTest::keyClicks(height, "300");
    w.prompter.clear();
    QTest::keyClick(height, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].text,
             UiText::Literal("Height: please enter an integer between 80 and 240."));
    QCOMPARE(w.panel->patientHeight(), 175);
    // A number in range is taken without a word.
    height->selectAll();
    QTest::keyClicks(height, "181");
    QTest::keyClick(height, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.panel->patientHeight(), 181);
}

void MainWindowTest::textsReappliedOnRedrawMessage() {
    World w({});
    // The caption with its mnemonic (Alt+S), the tooltip saying what the button does.
    QCOMPARE(w.panel->button(MainWindowId::Save)->text(), QString("&Save"));
    fs::create_directories(w.paths.languageFolder);
    std::ofstream(w.paths.languageFolder / "Deutsch.txt")
        << "[CASE]\n120=Sichern\n121=Einstellung\n[MESSAGE]\n1214=Speichert die Patientendaten\n";
    w.language.SetLanguage("Deutsch");
    QCoreApplication::processEvents();
    QCOMPARE(w.panel->button(MainWindowId::Save)->text(), QString("&Save"));
    // What the settings dialog posts after a language change.
    QCoreApplication::postEvent(w.panel.get(), new PanelMessage(kRedrawMessage, 0, 0));
    QCoreApplication::processEvents();
    QCOMPARE(w.panel->button(MainWindowId::Save)->text(), QString("&Sichern"));
    QCOMPARE(w.panel->button(MainWindowId::Save)->toolTip(),
             QString("Speichert die Patientendaten"));
    // A caption without the letter gets it after it.
    QCOMPARE(w.panel->button(MainWindowId::Setting)->text(), QString("Einstellun&g"));
    QCOMPARE(w.panel->button(MainWindowId::Quit)->text(), QString("Quit").prepend('&'));
}

// "Trend Curve" is the longest caption: every button shows its caption at the size that one fits,
// at any window size and in either language.
void MainWindowTest::buttonCaptionsShareOneSize() {
    World w({{1, "2011-03-01 10:00", 41}});
    const int ids[] = {MainWindowId::Quit,       MainWindowId::Print, MainWindowId::Transfer,
                       MainWindowId::Delete,     MainWindowId::Save,  MainWindowId::Setting,
                       MainWindowId::TrendCurve, MainWindowId::User};
    const auto check = [&](const char* where) {
        const qreal size = w.panel->button(MainWindowId::TrendCurve)->font().pointSizeF();
        for (int id : ids) {
            const QToolButton* b = w.panel->button(id);
            QVERIFY2(b->font().pointSizeF() == size,
                     qPrintable(QString("%1: %2 at %3, Trend Curve at %4")
                                    .arg(where, b->text())
                                    .arg(b->font().pointSizeF())
                                    .arg(size)));
            QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) <= b->width() - 6,
                     qPrintable(
                         b->text() +
                         QString(" at %1, width %2").arg(b->font().pointSizeF()).arg(b->width())));
        }
    };
    check("1280 x 800");
    w.panel->resize(1600, 900);
    check("1600 x 900");
    w.language.SetLanguage("Chinese");
    w.panel->ApplyTexts();
    check("Chinese");
}

void MainWindowTest::layoutFromClientSize() {
    // 1600 x 900: m = 40, c = 22, panel height (900 - 45 - 2 - 24 - 22) / 2 = 403.
    const MainWindowLayout l = ComputeMainWindowLayout(1600, 900, 20, 1);
    QCOMPARE(l.patientPanel, QRect(280, 22, 400, 403));
    QCOMPARE(l.dataPanel, QRect(280, 437, 400, 403));
    QCOMPARE(l.volumeTimeChart, QRect(720, 22, 873, 403));
    QCOMPARE(l.flowVolumeChart, QRect(720, 437, 873, 403));
    QCOMPARE(l.buttons[0], QRect(1494, 853, 80, 45)); // Quit
    QCOMPARE(l.buttons[7], QRect(752, 853, 80, 45));  // User
    // The list ends above the buttons on a whole row: (853 - 2 - 22 - 2) / 20 = 41 rows.
    QCOMPARE(l.caseList, QRect(40, 22, 228, 41 * 20 + 2));
}

void MainWindowTest::splashPictureShownAndGone() {
    TempFolder folder;
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(QString::fromStdString((folder / "KX30.jpg").string()), "JPG"));
    SplashPicture missing(folder / "none.jpg");
    QVERIFY(!missing.hasPicture());
    missing.show(nullptr, 50);
    QVERIFY(!missing.popup());
    // A pipe in the picture's place (nobody writes to it) is no picture, and does not block.
    QCOMPARE(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    QVERIFY(!SplashPicture(folder / "pipe.jpg").hasPicture());

    QWidget owner;
    SplashPicture splash(folder / "KX30.jpg");
    QVERIFY(splash.hasPicture());
    splash.show(&owner, 50);
    QVERIFY(splash.popup());
    QCOMPARE(splash.popup()->size(), QSize(120, 80));
    QVERIFY(splash.popup()->windowFlags() & Qt::FramelessWindowHint);
    QTRY_VERIFY(!splash.popup());
}

void MainWindowTest::quitClosesAfterFading() {
    World w({});
    w.press(MainWindowId::Quit);
    QVERIFY(w.panel->isVisible()); // still fading
    // While it fades the window takes no more commands: on an empty list Print and Delete
    // would each show a message.
    w.press(MainWindowId::Print);
    w.press(MainWindowId::Delete);
    QTest::keyClick(w.panel->caseList(), Qt::Key_C, Qt::AltModifier | Qt::ControlModifier);
    QVERIFY(!w.panel->findChild<AboutDialog*>());
    QTRY_VERIFY_WITH_TIMEOUT(!w.panel->isVisible(), 3000);
    QVERIFY(w.prompter.shown().empty());
}

void MainWindowTest::evaluationBarPicture() {
    // Width 201: c = (201 - 21) / 20 = 9, segment k from 1 + (k - 1) * 10, the box up to 201.
    EvaluationBarView bar;
    bar.resize(201, 20);
    bar.draw(80);
    QCOMPARE(bar.segments(), 16);
    const QImage image = bar.picture().toImage();
    auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    const int c = 9;
    auto centre = [&](int k) { return 1 + (k - 1) * (c + 1) + c / 2; };
    QCOMPARE(at(centre(1), 10), QColor(255, 15, 0));        // red first
    QCOMPARE(at(centre(16), 10), QColor(255, 255, 0));      // 80 % ends in yellow
    QCOMPARE(at(centre(17), 10), QColor(0xD5, 0xDE, 0xF2)); // field colour 0xF2DED5
    QCOMPARE(at(0, 10), QColor(Qt::white));                 // the box's outline
    QCOMPARE(at(1, 10), QColor(Qt::black));                 // segment 1's outline
    bar.draw(137);
    QCOMPARE(bar.segments(), 20);
    QCOMPARE(QColor(bar.picture().toImage().pixel(centre(20), 10)), QColor(0, 255, 0));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
