// The trend dialog on the offscreen platform, with a case list made from case files the test
// writes: opening, the time slider and its buttons, both zooms, the series, the hover callout,
// the colours in System.ini, OK with and without the report settings dialog, and the chart's
// picture.
#include "charts/TrendDialog.h"

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TrendFixture.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"
#include "charts/TrendChartView.h"
#include "widgets/ColourButton.h"
#include "widgets/ColourPopup.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
namespace id = TrendDialogId;

namespace {

// Writes n.dt as the device download does: header, results, a few curve samples.
void WriteCase(const fs::path& folder, int number, const char* date, double fev1) {
    // QVERIFY returns from the function it stands in, so a failed write ends only this helper: the
    // test is marked as failed, but World's constructor goes on to the next case.
    CaseEntry e = MakeTrendCase({date, fev1}, number);
    QVERIFY(WriteCaseHeader(folder, e.header));
    // Must equal the number of samples appended below and be set before the results are written.
    // The samples are {1000, 0}, {2000, 1} and {3000, 2}.
    e.results.sampleCount = 3;
    QVERIFY(AppendCaseResults(folder, e.fileName, e.results));
    for (int i = 0; i < 3; ++i)
        QVERIFY(AppendCurveSample(folder, e.fileName, CurveSample{1000 * (i + 1), i}));
}

// A program folder with the shipped language files and a user's case folder of March 2011.
struct World {
    // Members are built in this order and destroyed in reverse. The time zone comes first so that
    // it is in force before any case date is handled, and settingsFile needs folder to exist
    // already.
    ScopedTimeZone zone{"Europe/Berlin"};
    TempFolder folder;
    fs::path settingsFile = folder / "System.ini";
    SystemSettings settings;
    LanguageTable language{fs::path(KX30_SOURCE_DIR) / "lang"};
    ScriptedPrompter prompter;
    CaseList cases;
    TrendView trendView;

    World() {
        language.SetLanguage("English");
        const fs::path cases1 = folder / "1";
        fs::create_directory(cases1);
        WriteCase(cases1, 1, "2011-03-01 09:30", 3.2);
        WriteCase(cases1, 2, "2011-03-05 09:10", 4.0);
        WriteCase(cases1, 3, "2011-03-12 18:45", 3.6);
        WriteCase(cases1, 4, "2011-03-20 10:00", 3.4);
        ScanCaseFolder(cases1, cases);
    }
    // The dialog works on these very members: tests read its effects back from trendView and
    // settings. A World must therefore outlive its dialogs, and a changed settingsFile, case list
    // or colour has to be in place before open(). With no report given, OK has nobody to hand the
    // range to.
    TrendDialogContext context(TrendRangeTarget* report = nullptr) {
        return {cases, trendView, settings, settingsFile, language, prompter, report};
    }
    std::unique_ptr<TrendDialog> open(TrendRangeTarget* report = nullptr) {
        return std::make_unique<TrendDialog>(context(report));
    }
    // Reads the file afresh on each call, so it sees what is on disk and not what the settings
    // hold in memory. A file that cannot be loaded and a key that is absent both give nullopt. The
    // value is copied because ini ends with the call.
    std::optional<std::string> stored(std::string_view key) const {
        const std::optional<IniFile> ini = IniFile::Load(settingsFile);
        if (!ini)
            return std::nullopt;
        const auto v = ini->find("SYSTEM", key);
        return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    }
    // Works on the raw text instead of IniFile to keep the order of the lines and to show a key
    // written twice as two entries. Section headings have no '=' and drop out; a missing file
    // gives an empty list.
    QStringList storedKeys() const {
        QStringList keys;
        const std::optional<std::string> text = ReadWholeFile(settingsFile);
        for (const QString& line : QString::fromStdString(text.value_or("")).split('\n'))
            if (line.contains('='))
                keys << line.section('=', 0, 0).trimmed();
        return keys;
    }
};

// The first day on the chart as yyyy-mm-dd, taken from the same range that OK hands to the report
// settings.
QString FirstDay(const TrendView& v) {
    return QString::fromStdString(TrendDateRangeOf(v).first);
}

// The report settings dialog's two date texts, as the report issue will implement them.
class ReportDates : public TrendRangeTarget {
public:
    QLabel first, last;
    // Counts the calls, so that a test can tell one transfer from none or from two, which the
    // texts alone would not show.
    int refreshes = 0;
    void SetTrendDateRange(const std::string& a, const std::string& b) override {
        first.setText(QString::fromStdString(a));
        last.setText(QString::fromStdString(b));
        ++refreshes;
    }
};

// A mouse movement over the chart, as the window system delivers it.
void MoveOver(QWidget* chart, QPoint at) {
    // sendEvent delivers at once and does not take the event over, so it can live on the stack and
    // the callout can be checked as soon as this returns.
    QMouseEvent e(QEvent::MouseMove, QPointF(at), chart->mapToGlobal(QPointF(at)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &e);
}

// Zero times is allowed and does nothing; the first row of fewerDays relies on that.
void Click(TrendDialog& dlg, int controlId, int times = 1) {
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(dlg.button(controlId), Qt::LeftButton);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared here. fewerDays_data is no test of
// its own: it supplies the rows with which fewerDays is run. Every test builds its own World, so
// none depends on what another left behind.
class TrendDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheCasesWithAFreshView();
    void aUserWithoutCases();
    void reopensOnTheViewTheUserLeft();
    void oneDayForwardThreeTimes();
    void sliderDraggedBackBySevenInOneRepaint();
    void fewerDays_data();
    void fewerDays();
    void widening28To30DaysLeavesDayMode();
    void fewerDivisions();
    void seriesRadioRebuildsTheChart();
    void hoverCalloutShowsAndHides();
    void defaultColoursStoreSevenKeysInOrder();
    void colourChangeSurvivesARestart();
    void unwritableSettingsKeepTheColourForTheRun();
    void okHandsTheRangeToTheReportSettings();
    void okFromTheMainWindowTouchesNoOtherDialog();
    void chartPictureShowsZonesAndTheLine();
};

void TrendDialogTest::opensOnTheCasesWithAFreshView() {
    World w;
    // Left with written still false, so opening must replace the 150 by the 10 days checked below.
    w.trendView.daysShown = 150; // a view no screen has written is not taken
    const auto dlg = w.open();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Trend Curve"));
    // The newest case's day (20 March) is the last whole day shown.
    QCOMPARE(FirstDay(w.trendView), QStringLiteral("2011-03-11"));
    QVERIFY(w.trendView.written);
    QCOMPARE(w.trendView.daysShown, 10);
    QCOMPARE(w.trendView.series, kTrendFev1);
    // The best comes from all cases, not just the visible ones: 4.0 l on 5 March lies before the
    // first day shown, 11 March, and still counts, in ml.
    QCOMPARE(w.trendView.personalBest[kTrendFev1], 4000);
    QCOMPARE(w.trendView.visiblePoints.size(), std::size_t(2)); // 12 and 20 March
    QCOMPARE(w.trendView.visiblePoints.back().dateTime, std::string("2011-03-20 10:00"));
    QCOMPARE(dlg->timeSlider()->minimum(), 0);
    // An empty case list gives 50 (see aUserWithoutCases); here the 19 days from the oldest case,
    // 1 March, to the newest, 20 March, come on top.
    QCOMPARE(dlg->timeSlider()->maximum(), 69);
    QCOMPARE(dlg->timeSlider()->value(), 15); // days from 24 February, 5 before the oldest
    QCOMPARE(dlg->ySlider()->maximum(), 11);
    // The y slider runs against the offset: its value is the maximum less yOffset, so a fresh view
    // without offset stands at the maximum.
    QCOMPARE(dlg->ySlider()->value(), 11);
    QVERIFY(dlg->seriesRadio(kTrendFev1)->isChecked());
    // With its mnemonic (Alt+2), the first character no other control of the dialog uses.
    QCOMPARE(dlg->seriesRadio(kTrendFef25)->text(), QStringLiteral("FEF&25"));
    QCOMPARE(dlg->seriesColourButton(kTrendFvc)->colour(), w.settings.fvcColor);
    QCOMPARE(dlg->bkColourButton()->colour(), w.settings.trendBkColor);
    QVERIFY(!dlg->button(id::DayBack)->icon().isNull());
    QVERIFY(!dlg->button(id::DefaultColours)->icon().isNull());
    // Nothing is written on opening.
    QVERIFY(!fs::exists(w.settingsFile));
}

void TrendDialogTest::reopensOnTheViewTheUserLeft() {
    World w;
    {
        // The inner scope destroys this dialog before the view is looked at, so what is compared
        // later is what remains after closing.
        const auto dlg = w.open();
        Click(*dlg, id::MoreDays, 2);
        Click(*dlg, id::DayBack, 3);
        QTest::mouseClick(dlg->seriesRadio(kTrendPef), Qt::LeftButton);
    }
    // A copy, since the second dialog works on w.trendView itself; a reference would only compare
    // the view with itself.
    const TrendView left = w.trendView;
    // Reopened (from the main window or the report settings, both on the run's view).
    const auto dlg = w.open();
    QCOMPARE(w.trendView.origin, left.origin);
    // Two clicks of two days each on the fresh view's 10.
    QCOMPARE(w.trendView.daysShown, 14);
    QCOMPARE(w.trendView.series, kTrendPef);
    QVERIFY(dlg->seriesRadio(kTrendPef)->isChecked());
    QCOMPARE(FirstDay(w.trendView), FirstDay(left));
    // The slider position is not compared with a remembered one but worked out again: whole days
    // from 24 February, which is position 0, to the stored origin.
    QCOMPARE(dlg->timeSlider()->value(),
             CalendarDaysBetween(CalendarDay{2011, 2, 24}, LocalDayOf(left.origin)));
    // The buttons carry on from the restored origin, not from the place where a fresh view would
    // start.
    Click(*dlg, id::DayForward);
    QCOMPARE(LocalDayOf(w.trendView.origin), CalendarDayAfter(LocalDayOf(left.origin), 1));
}

void TrendDialogTest::aUserWithoutCases() {
    World w;
    w.cases.clear();
    const auto dlg = w.open();
    // The slider keeps a usable range although there is no oldest or newest day to measure from.
    QCOMPARE(dlg->timeSlider()->maximum(), 50);
    QVERIFY(w.trendView.written);
    QVERIFY(w.trendView.visiblePoints.empty());
    QCOMPARE(w.trendView.personalBest, PersonalBests{});
    QVERIFY(dlg->chart()->hoverEntries().empty());
    // With no point and no best value the zoom buttons must still work: the days go from 10 to 12,
    // and the change of divisions leaves them alone.
    Click(*dlg, id::MoreDays);
    Click(*dlg, id::FewerDivisions);
    QCOMPARE(w.trendView.daysShown, 12);
}

void TrendDialogTest::oneDayForwardThreeTimes() {
    World w;
    const auto dlg = w.open();
    // Each click moves the range and the slider together: 11 March plus 3 days is the 14th, and
    // position 15 becomes 18.
    Click(*dlg, id::DayForward, 3);
    QCOMPARE(FirstDay(w.trendView), QStringLiteral("2011-03-14"));
    QCOMPARE(dlg->timeSlider()->value(), 18);
    Click(*dlg, id::DayBack);
    QCOMPARE(FirstDay(w.trendView), QStringLiteral("2011-03-13"));
}

void TrendDialogTest::sliderDraggedBackBySevenInOneRepaint() {
    World w;
    const auto dlg = w.open();
    // Position 10 is 24 February plus 10 days, so the ten days shown are 6 to 15 March. The cases
    // of 5 and 20 March fall just outside.
    dlg->timeSlider()->setValue(10);
    QCOMPARE(FirstDay(w.trendView), QStringLiteral("2011-03-06"));
    QCOMPARE(w.trendView.visiblePoints.size(), std::size_t(1)); // 12 March
    dlg->timeSlider()->setValue(3);                             // one move of seven positions
    QCOMPARE(FirstDay(w.trendView), QStringLiteral("2011-02-27"));
    // The whole distance, 10 less 3, is taken as one step; seven single steps would leave 1 here.
    QCOMPARE(dlg->controls().screen.stepDays, 7);
}

void TrendDialogTest::fewerDays_data() {
    QTest::addColumn<int>("clicksBefore"); // fewer-days clicks before the one looked at
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("firstDayAfter");
    // Two days fewer take one from each end: 11 to 20 March becomes 12 to 19 March.
    QTest::newRow("10 days: 8, one day later") << 0 << 10 << 8 << "2011-03-12";
    // Four clicks go through 8, 6 and 4 to 2 days, moving the first day from the 11th to the 15th.
    // The fifth must change neither the count nor the first day.
    QTest::newRow("2 days: unchanged") << 4 << 2 << 2 << "2011-03-15";
}

void TrendDialogTest::fewerDays() {
    QFETCH(int, clicksBefore);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, firstDayAfter);
    World w;
    const auto dlg = w.open();
    // Checking the state before the click that matters makes a wrong start show up here and not as
    // a wrong result of that click.
    Click(*dlg, id::FewerDays, clicksBefore);
    QCOMPARE(w.trendView.daysShown, before);
    Click(*dlg, id::FewerDays);
    QCOMPARE(w.trendView.daysShown, after);
    QCOMPARE(FirstDay(w.trendView), firstDayAfter);
}

void TrendDialogTest::widening28To30DaysLeavesDayMode() {
    World w;
    const auto dlg = w.open();
    // From 10 days, nine clicks of two give 28, the last width seen here with day mode on; the
    // tenth gives 30.
    Click(*dlg, id::MoreDays, 9);
    QCOMPARE(w.trendView.daysShown, 28);
    QVERIFY(w.trendView.dayMode);
    QCOMPARE(dlg->timeSlider()->singleStep(), 1);
    QCOMPARE(dlg->timeSlider()->pageStep(), 7);
    Click(*dlg, id::MoreDays);
    QCOMPARE(w.trendView.daysShown, 30);
    QVERIFY(!w.trendView.dayMode);
    QVERIFY(!w.trendView.monthMode);
    // Outside day mode an arrow key moves the slider a week and a page 30 days, where it was one
    // day and a week before.
    QCOMPARE(dlg->timeSlider()->singleStep(), 7);
    QCOMPARE(dlg->timeSlider()->pageStep(), 30);
}

void TrendDialogTest::fewerDivisions() {
    World w;
    const auto dlg = w.open();
    Click(*dlg, id::FewerDivisions);
    QCOMPARE(w.trendView.divisions, 6);
    QCOMPARE(w.trendView.yOffset, 1);
    QCOMPARE(dlg->ySlider()->maximum(), 13);
    // Again the maximum less the offset: 13 less 1.
    QCOMPARE(dlg->ySlider()->value(), 12);
    // To an odd count: one more with the y slider at its top, then down to 3, where it stays.
    dlg->ySlider()->setValue(0);
    Click(*dlg, id::MoreDivisions);
    QCOMPARE(w.trendView.divisions, 7);
    // Fewer divisions go down in twos, so the odd count is kept: 7, 5, 3.
    Click(*dlg, id::FewerDivisions, 2);
    QCOMPARE(w.trendView.divisions, 3);
    // Remembered instead of written as a number, because the checks that follow are about change
    // only: a refused click must leave the offset alone too, and YDown followed by YUp must come
    // back to it.
    const int offset = w.trendView.yOffset;
    Click(*dlg, id::FewerDivisions);
    QCOMPARE(w.trendView.divisions, 3);
    QCOMPARE(w.trendView.yOffset, offset);
    // The y step buttons move the slider; up raises the offset.
    Click(*dlg, id::YDown);
    QCOMPARE(w.trendView.yOffset, offset - 1);
    Click(*dlg, id::YUp);
    QCOMPARE(w.trendView.yOffset, offset);
}

void TrendDialogTest::seriesRadioRebuildsTheChart() {
    World w;
    const auto dlg = w.open();
    QTest::mouseClick(dlg->seriesRadio(kTrendPef), Qt::LeftButton);
    QCOMPARE(w.trendView.series, kTrendPef);
    // Choosing a series also works out the best value of that series, in its own unit: litres per
    // minute here, millilitres for FEV1.
    QCOMPARE(w.trendView.personalBest[kTrendPef], 600); // 4.0 × 2.5 l/s × 60
    QVERIFY(dlg->seriesRadio(kTrendPef)->isChecked());
    QVERIFY(!dlg->seriesRadio(kTrendFev1)->isChecked());
}

void TrendDialogTest::hoverCalloutShowsAndHides() {
    World w;
    const auto dlg = w.open();
    // The dialog has to be on screen first, as the callout's place and size are compared with the
    // dialog's final size.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const auto& hovers = dlg->chart()->hoverEntries();
    QCOMPARE(hovers.size(), std::size_t(2));
    // Copied out of the list, because the click at the end makes a new picture with new entries.
    // Entry 1 is the later of the two visible cases, 20 March.
    const QPoint second(hovers[1].at.x, hovers[1].at.y);
    // A little off the point still counts as being on it, while 30 pixels to the left, further
    // down, does not.
    MoveOver(dlg->chart(), second + QPoint(2, -1));
    QVERIFY(dlg->callout());
    // The zone by name too, one line (16 pixels) more than the value, day and time.
    QCOMPARE(dlg->calloutText(), QStringLiteral("3400 ml\n20.03.2011\n10:00\ngreen zone"));
    const QRect box = dlg->callout()->geometry();
    QCOMPARE(box.width(), dlg->width() / 9);
    QCOMPARE(box.height(), dlg->height() / 10 + 16);
    MoveOver(dlg->chart(), second + QPoint(-30, 0));
    QVERIFY(!dlg->callout());
    // A new picture covers the callout.
    MoveOver(dlg->chart(), second);
    QVERIFY(dlg->callout());
    Click(*dlg, id::DayForward);
    QVERIFY(!dlg->callout());
}

void TrendDialogTest::defaultColoursStoreSevenKeysInOrder() {
    World w;
    // Both start away from their defaults, so that the values checked below can only come from the
    // button.
    w.settings.trendBkColor = 0x000000;
    w.settings.fev1Color = 0x123456;
    const auto dlg = w.open();
    Click(*dlg, id::DefaultColours);
    QCOMPARE(w.storedKeys(), (QStringList{"FVCCOLOR", "FEV1COLOR", "FEF50COLOR", "FEF75COLOR",
                                          "FEF2575COLOR", "REFCOLOR", "TRENDBKCOLOR"}));
    // Colours are stored as decimal text, 16777164 here. The lowest byte is red: 0xFFFFCC has 0xCC
    // = 204 for red and 255 for green and blue, the same colour the picture is checked for at the
    // end.
    QCOMPARE(w.stored("TRENDBKCOLOR"), std::optional<std::string>(std::to_string(0xFFFFCC)));
    QCOMPARE(w.stored("FEV1COLOR"),
             std::optional<std::string>(std::to_string(0xA000A0))); // darker for contrast
    QCOMPARE(w.settings.trendBkColor, 0xFFFFCCu);
    QCOMPARE(dlg->bkColourButton()->colour(), 0xFFFFCCu);
    QCOMPARE(dlg->seriesColourButton(kTrendFef25)->colour(), 0x0000C8u); // darker for contrast
    // The chart's band under the plot shows the new background: RGB(204, 255, 255).
    const QImage& image = dlg->chart()->image();
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 2), QColor(204, 255, 255));
}

void TrendDialogTest::colourChangeSurvivesARestart() {
    World w;
    {
        const auto dlg = w.open();
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // The colour button opens its popup without blocking, so the test can go on to find it as
        // the active popup and click a swatch in it.
        QTest::mouseClick(dlg->seriesColourButton(kTrendFev1), Qt::LeftButton);
        auto* popup = qobject_cast<ColourPopup*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        const int red = 16;
        QTest::mouseClick(popup->swatch(red), Qt::LeftButton);
        QCOMPARE(w.settings.fev1Color, ColourPopup::Palette()[red]);
        // The popup may close only once events are handled, so this check keeps running the event
        // loop until it is gone or the time is up.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // Changing one colour writes its key alone, unlike the default colours button, which writes
    // seven.
    QCOMPARE(w.storedKeys(), QStringList{"FEV1COLOR"});
    // Fresh settings filled from the file alone: the colour can reach them only if it was really
    // stored.
    SystemSettings restarted;
    ReadSystemSettings(restarted, w.settingsFile);
    QCOMPARE(restarted.fev1Color, ColourPopup::Palette()[16]);
    w.settings = restarted;
    const auto again = w.open();
    QCOMPARE(again->seriesColourButton(kTrendFev1)->colour(), ColourPopup::Palette()[16]);
}

void TrendDialogTest::unwritableSettingsKeepTheColourForTheRun() {
    World w;
    // The parent folder does not exist and is not created, so the write fails. The path has to be
    // replaced before open().
    w.settingsFile = w.folder / "missing-folder" / "System.ini";
    const auto dlg = w.open();
    Click(*dlg, id::DefaultColours);
    QCOMPARE(w.settings.trendBkColor, 0xFFFFCCu);
    QVERIFY(!fs::exists(w.settingsFile));
    // The failed write is silent: the colour holds in memory and the user gets no message.
    QVERIFY(w.prompter.shown().empty());
}

void TrendDialogTest::okHandsTheRangeToTheReportSettings() {
    World w;
    ReportDates report;
    {
        const auto dlg = w.open(&report);
        // Moves 11 to 20 March on to 13 to 22 March. Both ends are checked below, the last day
        // being part of the range.
        Click(*dlg, id::DayForward, 2);
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }
    QCOMPARE(report.first.text(), QStringLiteral("2011-03-13"));
    QCOMPARE(report.last.text(), QStringLiteral("2011-03-22"));
    QCOMPARE(report.refreshes, 1);
    // Escape closes without the transfer.
    const auto dlg = w.open(&report);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // QDialog turns Escape into a rejection. The count of refreshes staying at 1 shows that
    // nothing was handed over, even though a report target was given.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(report.refreshes, 1);
}

void TrendDialogTest::okFromTheMainWindowTouchesNoOtherDialog() {
    World w;
    QWidget mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    // Another dialog with date texts, open beside the main window: nothing may reach it.
    QDialog other;
    other.setWindowTitle(QString::fromStdString(w.language.text("RPTSETTING", 135)));
    // Chosen to differ from what OK would hand over, 2011-03-11 and 2011-03-20, so that a transfer
    // into either label would show.
    QLabel firstDate("2011-03-20", &other), lastDate("2011-03-01", &other);
    other.show();
    bool closed = false;
    // Queued beforehand because RunTrendDialog returns only when the dialog has closed; the timer
    // fires inside the dialog's own event loop. A QVERIFY that fails in here leaves just the
    // lambda, which is why closed is set last and checked after the call.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TrendDialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        QCOMPARE(dlg->parentWidget(), &mainWindow);
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        closed = true;
    });
    RunTrendDialog(&mainWindow, w.context());
    QVERIFY(closed);
    QCOMPARE(firstDate.text(), QStringLiteral("2011-03-20"));
    QCOMPARE(lastDate.text(), QStringLiteral("2011-03-01"));
    QVERIFY(other.isVisible());
    QVERIFY(w.trendView.written); // the view stays for the report
}

// The one test on pixels: the zones, the background band and the series line really appear.
void TrendDialogTest::chartPictureShowsZonesAndTheLine() {
    World w;
    w.settings.trendBkColor = 0xFFFFFF;
    w.settings.fev1Color = 0xFF0000; // blue
    const auto dlg = w.open();
    const QImage& image = dlg->chart()->image();
    // One column near the right edge that crosses everything looked for from top to bottom: the
    // window above the plot, the three zones and the background band.
    const int x = image.width() - 3;
    const int h = image.height();
    // Counts the rows whose colour matches exactly; pixels blended with anything else do not
    // count. The limits below are therefore low shares of the height, not the real sizes of the
    // zones.
    const auto count = [&](const QColor& c) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            n += image.pixelColor(x, y) == c;
        return n;
    };
    QVERIFY(count(QColor(201, 229, 189)) > h / 10); // green
    QVERIFY(count(QColor(255, 243, 178)) > h / 20); // yellow
    QVERIFY(count(QColor(255, 197, 178)) > h / 20); // red
    QVERIFY(count(QColor(213, 222, 242)) > 0);      // the window above the plot
    QCOMPARE(image.pixelColor(x, h - 2), QColor(255, 255, 255));
    // The join of 1 and 5 March: bluish pixels between the two points.
    const auto& hovers = dlg->chart()->hoverEntries();
    QCOMPARE(hovers.size(), std::size_t(2));
    // Halfway between the two visible points, so that blue found in this column comes from the
    // line joining them and not from the points.
    const int midX = (hovers[0].at.x + hovers[1].at.x) / 2;
    int blue = 0;
    for (int y = 0; y < h; ++y) {
        const QColor c = image.pixelColor(midX, y);
        // Limits instead of the exact colour, since the edge of a drawn line can mix with the zone
        // behind it.
        blue += c.blue() > 150 && c.red() < 120 && c.green() < 120;
    }
    QVERIFY(blue > 0);
}

// Supplies main() with a QApplication, which the widgets need. Q_OBJECT in a .cpp file also needs
// the .moc include that follows, or the class has no meta-object.
QTEST_MAIN(TrendDialogTest)
#include "TrendDialogTest.moc"
