// The main window and the run's Session agree: the case shown is the case selected, Save and
// Other >> act on it, failures of the files are reported, and what is drawn follows what is stored.
#include "FaceProbe.h"
#include "MainWindowWorld.h"
#include "ScopedEnv.h"
#include "app/AboutDialog.h"
#include "app/ApplicationSetup.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindowEvents.h"
#include "cases/OtherInfoDialog.h"
#include "cases/PendingCase.h"
#include "charts/CurveChartView.h"
#include "charts/TrendDialog.h"
#include "eval/PredictedValues.h"
#include "reports/ReportSettingsDialog.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// Every case file's bytes, by file name.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != kFolderLockName)
            files[e.path().filename().string()] = FileBytes(e.path());
    return files;
}

QPoint RowCentre(CaseListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

} // namespace

class RunStateTest : public QObject {
    Q_OBJECT

private:
    using World = MainWindowWorld;

    // The panels show the case the list selects, and the Session agrees.
    static void checkShownIsSelected(World& w) {
        MainWindow& p = *w.panel;
        const int i = p.CurrentCaseIndex();
        QVERIFY(i >= 0);
        QCOMPARE(p.shownIndex(), i);
        QCOMPARE(w.session.shownIndex(), i);
        QCOMPARE(p.ageEdit()->text(),
                 QString::number(w.session.cases()[std::size_t(i)].header.age));
        const QModelIndexList rows = p.caseList()->selectionModel()->selectedRows();
        QVERIFY(!rows.isEmpty());
        int highest = 0;
        for (const QModelIndex& r : rows)
            highest = std::max(highest, r.row());
        QCOMPARE(highest, i);
    }

    // Other >> opens on the case the panels show.
    static int otherDialogCaseNumber(World& w) {
        int number = -1;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<OtherInfoDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            number = dlg->workingCopy().number;
            dlg->reject();
        });
        w.press(MainWindowId::Other);
        return number;
    }

private slots:
    void clickBesideTheRowsShowsTheSelectedCase();
    void pressOnOneRowReleasedOnAnother();
    void failedDeleteIsReportedAndTheCaseStays();
    void failedSaveIsReported();
    void overlayFollowsASavedHeight();
    void denoteOutsideTheListSelectsNothing();
    void startUpMapsTheChartFaces(); // and the panels draw in the charts' face
    void trendButtonOpensTheDialogOnTheSessionsView();
    void printButtonOpensTheReportSettings();
    void aboutTextKeepsTheDecimalPoint();
};

void RunStateTest::clickBesideTheRowsShowsTheSelectedCase() {
    World w(
        {{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}, {3, "2011-02-28 23:59", 43}});
    w.chooseUser("Alice");
    w.clickRow(2);
    QCOMPARE(w.panel->ageEdit()->text(), QString("43"));
    const auto before = Files(w.aliceFolder);

    CaseListView* list = w.panel->caseList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->viewport()->height() - 5));
    QCoreApplication::processEvents();
    checkShownIsSelected(w);
    QCOMPARE(otherDialogCaseNumber(w), w.session.shownCase()->header.number);
    // Save stores the shown case's own values in its own file: nothing changes on disk.
    w.press(MainWindowId::Save);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(Files(w.aliceFolder), before);
}

void RunStateTest::pressOnOneRowReleasedOnAnother() {
    World w(
        {{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}, {3, "2011-02-28 23:59", 43}});
    w.chooseUser("Alice");
    const auto before = Files(w.aliceFolder);
    CaseListView* list = w.panel->caseList();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    QTest::mouseMove(list->viewport(), RowCentre(list, 1));
    QTest::mouseMove(list->viewport(), RowCentre(list, 2));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
    QCoreApplication::processEvents();
    checkShownIsSelected(w);
    QCOMPARE(otherDialogCaseNumber(w), w.session.shownCase()->header.number);
    w.press(MainWindowId::Save);
    QVERIFY(w.prompter.shown().empty());
    QCOMPARE(Files(w.aliceFolder), before);
}

void RunStateTest::failedDeleteIsReportedAndTheCaseStays() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    w.clickRow(1); // 1.dt
    // A folder where the file was: its removal fails, whoever runs the test.
    fs::remove(w.file(1));
    fs::create_directories(w.file(1) / "inside");
    w.prompter.answer(true);
    w.press(MainWindowId::Delete);
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, 1201}));
    QVERIFY(w.prompter.shown().back().text.suffix.find("1.dt") != std::string::npos);
    QCOMPARE(w.panel->caseList()->rowCount(), 2);
    QCOMPARE(w.session.cases().size(), std::size_t(2));
    checkShownIsSelected(w);
}

void RunStateTest::failedSaveIsReported() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    fs::remove(w.file(1));
    fs::create_directories(w.file(1));
    w.panel->ageEdit()->setText("50");
    w.press(MainWindowId::Save);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{1200});
    QVERIFY(w.prompter.shown().back().text.suffix.find("1.dt") != std::string::npos);
    // The edit is still there to save again.
    QCOMPARE(w.panel->ageEdit()->text(), QString("50"));
}

void RunStateTest::overlayFollowsASavedHeight() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    const PredictedValues before = w.panel->volumeTimeChart()->predicted();
    w.panel->heightEdit()->setText("195");
    w.panel->weightEdit()->setText("95");
    w.press(MainWindowId::Save);
    QVERIFY(w.prompter.shown().empty());
    CaseHeader saved = w.session.cases()[0].header;
    QCOMPARE(saved.height, 195);
    const PredictedValues expected = PredictedFor(saved).value;
    QVERIFY(expected != before);
    QCOMPARE(w.panel->volumeTimeChart()->predicted(), expected);
    QCOMPARE(w.panel->flowVolumeChart()->predicted(), expected);
    // And through every later redraw.
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0);
    QCoreApplication::processEvents();
    QCOMPARE(w.panel->volumeTimeChart()->predicted(), expected);
}

void RunStateTest::denoteOutsideTheListSelectsNothing() {
    SystemSettings settings;
    settings.denote = 7;
    World w({{1, "2011-03-01 10:00", 41}}, settings);
    w.chooseUser("Alice");
    QCOMPARE(w.panel->denoteList()->currentIndex(), -1);
    QCOMPARE(w.panel->shownDisplay().selectedPercent, 0.0);
    QCOMPARE(w.panel->evaluationBar()->segments(), 1);
}

// Trend Curve opens the trend dialog modally over the main window; what it shows is written into
// the Session's trend view, which a switch to another user starts afresh.
void RunStateTest::trendButtonOpensTheDialogOnTheSessionsView() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-20 09:30", 42}});
    w.chooseUser("Alice");
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TrendDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        opened = dlg->parentWidget() == w.panel.get();
        dlg->show();
        QCoreApplication::processEvents();
        dlg->okButton()->click();
    });
    w.press(MainWindowId::TrendCurve);
    QVERIFY(opened);
    QVERIFY(w.session.trendView().hasPoints);
    QVERIFY(w.session.trendView().written);
    w.services.confirmPassword = [](const UserAccount&) { return true; };
    w.chooseUser("Bob");
    QVERIFY(!w.session.trendView().written);
}

// Print opens the report settings dialog modally over the main window, the shown case chosen.
void RunStateTest::printButtonOpensTheReportSettings() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-20 09:30", 42}});
    w.chooseUser("Alice");
    w.clickRow(1);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<ReportSettingsDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        opened = dlg->parentWidget() == w.panel.get();
        dlg->cancelButton()->click();
    });
    w.press(MainWindowId::Print);
    QVERIFY(opened);
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(w.panel->isVisible());
}

void RunStateTest::startUpMapsTheChartFaces() {
    SetUpApplication(*qApp);
    QCOMPARE(QCoreApplication::applicationName(), QString("KX30"));
    // The charts' face and the panels': Latin letters in a serif face where "l" is no "1",
    // Chinese in the CJK face.
    QVERIFY(faceprobe::LatinAndChineseInTheirFaces(QFont(QStringLiteral("宋体"))));
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    for (const QWidget* field : {static_cast<QWidget*>(w.panel->valueField(0)),
                                 static_cast<QWidget*>(w.panel->ageEdit())}) {
        QVERIFY(faceprobe::LatinAndChineseInTheirFaces(field->font()));
        QVERIFY(faceprobe::HasSerifFeet(field->font()));
        QVERIFY(faceprobe::LAndOneDiffer(field->font()) > 0.7);
    }
}

// Under a locale whose decimal mark is a comma, the About text still says "1.3".
void RunStateTest::aboutTextKeepsTheDecimalPoint() {
    TempFolder locales;
    QProcess make;
    make.start("localedef", {"-i", "de_DE", "-f", "UTF-8",
                             QString::fromStdString((locales / "de_DE.UTF-8").string())});
    if (!make.waitForFinished(30000) || make.exitCode() != 0)
        QSKIP("localedef could not make a de_DE locale (package locales missing)");
    std::optional<ScopedEnv> locpath(std::in_place, "LOCPATH", locales.path().string());
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set) {
        locpath.reset();
        QSKIP("the de_DE locale could not be loaded");
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string text = AboutText(1.3, 115200);
    std::setlocale(LC_ALL, "C");
    locpath.reset();
    QCOMPARE(std::string(probe), std::string("1,5")); // the locale really is a comma locale
    QCOMPARE(text, std::string("KX30 1.3 Version (B_115200)"));
}

QTEST_MAIN(RunStateTest)
#include "RunStateTest.moc"
