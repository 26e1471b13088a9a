// The result view's additions beside the percentages: with the GLI setting the z-scores, the
// interpretation and the day's grade; the case list's tooltip on a test's quality; Export CSV.
#include "MainWindowWorld.h"
#include "PdfReadBack.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindowEvents.h"
#include "eval/DisplayValues.h"
#include "eval/GliGlobal.h"
#include "eval/GliInterpretation.h"
#include "eval/PredictedValues.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"
#include "reports/ReportPdfExport.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <charconv>
#include <cstdio>

class ReferenceViewTest : public QObject {
    Q_OBJECT
    using World = MainWindowWorld;
private slots:
    void offByDefault();
    void zScoresInterpretationAndGrade();
    void percentsOfOneReferenceSetEachLabelled();
    void theUsersBirthDateGivesTheAge();
    void referenceLineFitsAndFollowsTheLanguage();
    void caseListTooltipSaysWhetherTheTestIsAcceptable();
    void marksOfTheDatabaseShowInTheTooltipAndTheGrades();
    void exportCsvWritesTheListOrSaysWhyNot();
};

void ReferenceViewTest::offByDefault() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    for (int r = 0; r < 3; ++r) {
        QVERIFY(!w.panel->zScoreField(r)->isVisible());
        QVERIFY(!w.panel->lowerLimitField(r)->isVisible());
    }
    QVERIFY(!w.panel->interpretationLine()->isVisible());
    QVERIFY(w.panel->interpretationLine()->text().isEmpty());
}

void ReferenceViewTest::zScoresInterpretationAndGrade() {
    SystemSettings settings;
    settings.gli = 1;
    World w({{1, "2011-03-01 10:00", 41}}, settings);
    w.chooseUser("Alice");
    const CaseEntry& shown = *w.session.shownCase();
    const std::optional<GliCaseValues> gli = GliForCase(shown.header, shown.results, {});
    QVERIFY(gli && gli->interpretation);
    auto z = [](double v) {
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2).ptr;
        return "z " + QString::fromLatin1(text, int(end - text));
    };
    QCOMPARE(w.panel->zScoreField(0)->text(), z(*gli->z[kGliFvc]));
    QCOMPARE(w.panel->zScoreField(1)->text(), z(*gli->z[kGliFev1]));
    QCOMPARE(w.panel->zScoreField(2)->text(), z(*gli->z[kGliFev1Fvc]));
    QVERIFY(w.panel->zScoreField(0)->isVisible());
    // Each of the three with its lower limit of normal: litres, and the ratio in percent as its
    // row shows it; every field fits its room, as do the values and percents beside them.
    const auto fixed = [](double v, int decimals) {
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr;
        return QString::fromLatin1(text, int(end - text));
    };
    QCOMPARE(w.panel->lowerLimitField(0)->text(), "LLN " + fixed(gli->reference.lln[kGliFvc], 2));
    QCOMPARE(w.panel->lowerLimitField(1)->text(), "LLN " + fixed(gli->reference.lln[kGliFev1], 2));
    QCOMPARE(w.panel->lowerLimitField(2)->text(),
             "LLN " + fixed(gli->reference.lln[kGliFev1Fvc] * 100, 0) + "%");
    for (QLabel* field : w.panel->lowerLimitField(0)->parentWidget()->findChildren<QLabel*>())
        if (field->isVisible() && !field->wordWrap())
            QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <=
                         field->contentsRect().width(),
                     qPrintable(field->objectName() + ": " + field->text()));
    for (int r = 0; r < 3; ++r) {
        QVERIFY(w.panel->lowerLimitField(r)->isVisible());
        QVERIFY(!w.panel->lowerLimitField(r)->geometry().intersects(
            w.panel->zScoreField(r)->geometry()));
        QVERIFY(!w.panel->percentField(r)->geometry().intersects(
            w.panel->lowerLimitField(r)->geometry()));
    }
    const QString line = w.panel->interpretationLine()->text();
    QVERIFY(line.startsWith(
        QString::fromStdString(GliInterpretationText(w.language, *gli->interpretation))));
    const auto day = GradeSetOf(w.session.caseFolder(), w.session.cases(), 0);
    QVERIFY(day);
    QVERIFY(line.endsWith(QString::fromStdString(SetGradeText(*day, w.language))));
    // Where the values are shown, the reference and the whole years of age are named.
    QCOMPARE(w.panel->interpretationLine()->toolTip(),
             QString::fromStdString(w.language.text("CASE", kTextGliNote)));

    // A patient outside the equations (age 2): nothing of GLI is shown, the grade still is.
    w.panel->ageEdit()->setText("2");
    w.press(MainWindowId::Save);
    QVERIFY(w.panel->zScoreField(0)->text().isEmpty());
    QVERIFY(w.panel->lowerLimitField(0)->text().isEmpty());
    QVERIFY(!w.panel->interpretationLine()->text().isEmpty());
    QVERIFY(w.panel->interpretationLine()->toolTip().isEmpty());
}

// With GLI on, FVC, FEV1 and FEV1% are percent of the GLI predicted value and say so; PEF and
// FEF2575 stay the case's standard's and name it; the bar shows what its row shows. Off: as before.
void ReferenceViewTest::percentsOfOneReferenceSetEachLabelled() {
    SystemSettings settings;
    settings.gli = 1;
    World w({{1, "2011-03-01 10:00", 41, 3}}, settings); // standard 3: USA
    w.chooseUser("Alice");
    // A copy: the Save below scans the folder again and replaces the list.
    const CaseEntry shown = *w.session.shownCase();
    const std::optional<GliCaseValues> gli = GliForCase(shown.header, shown.results, {});
    QVERIFY(gli);
    const std::array<double, kGliMeasureCount> measured = GliMeasuredValues(shown.results);
    const auto percent = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f%%", v);
        return QString::fromLatin1(text);
    };
    const PredictedSet standard = PredictedFor(shown.header);
    const struct {
        int row;
        QString text;
    } rows[] = {
        {kRowFvc, percent(measured[kGliFvc] * 100 / gli->reference.predicted[kGliFvc]) + " GLI"},
        {kRowFev1, percent(measured[kGliFev1] * 100 / gli->reference.predicted[kGliFev1]) + " GLI"},
        {kRowFev1Pct,
         percent(measured[kGliFev1Fvc] * 100 / gli->reference.predicted[kGliFev1Fvc]) + " GLI"},
        {kRowPef, percent(shown.results.pef * 100 / standard[kPef]) + " USA"},
        {kRowFef2575, percent(shown.results.fef2575 * 100 / standard[kFef2575]) + " USA"},
    };
    for (const auto& r : rows) {
        QCOMPARE(w.panel->percentField(r.row)->text(), r.text);
        // The bar follows the row the DENOTE list names.
        w.panel->denoteList()->setCurrentIndex(r.row);
        emit w.panel->denoteList()->activated(r.row);
        QCOMPARE(QString("%1%").arg(w.panel->evaluationBar()->percent(), 0, 'f', 0),
                 r.text.section(' ', 0, 0));
    }
    // The GLI percent differs from the standard's here, so the test tells them apart.
    QVERIFY(percent(shown.results.fvc * 100 / standard[kFvc]) !=
            w.panel->percentField(kRowFvc)->text().section(' ', 0, 0));
    // The report of the same case prints each of the five as the window shows it, label and all.
    const ReportSelection selection{ReportMode::CasesOnly, {0}};
    const DiagnosisNote note;
    const ReportData data{.settings = w.settings,
                          .texts = w.language,
                          .userName = "Alice",
                          .userId = w.session.userId(),
                          .caseFolder = w.session.caseFolder(),
                          .cases = w.session.cases(),
                          .selection = selection,
                          .diagnosis = note};
    const fs::path pdf = w.folder / "report.pdf";
    QCOMPARE(ExportReportPdf(pdf, data, w.prompter), PdfExportResult::Written);
    const std::string printed = ReadPdfText(pdf, 1);
    for (const auto& r : rows) {
        const std::string cell =
            std::string(kDisplayRows[r.row].name) + "/Pred.: " + r.text.toStdString();
        QVERIFY2(printed.find(cell) != std::string::npos, cell.c_str());
    }

    // Outside the equations (age 2) all five are the standard's, and named so.
    w.panel->ageEdit()->setText("2");
    w.press(MainWindowId::Save);
    QVERIFY2(w.panel->percentField(kRowFvc)->text().endsWith(" USA"),
             qPrintable(w.panel->percentField(kRowFvc)->text()));

    World off({{1, "2011-03-01 10:00", 41, 3}});
    off.chooseUser("Alice");
    QCOMPARE(off.panel->percentField(kRowFvc)->text(),
             percent(shown.results.fvc * 100 / standard[kFvc]));
}

namespace {
// Every line of the label's text (every word, when it wraps) fits its width, and all its lines
// its height.
bool FitsItsSpace(const QLabel& label) {
    const QFontMetrics fm(label.font());
    const QRect room = label.contentsRect();
    for (const QString& line : label.text().split('\n'))
        for (const QString& piece : label.wordWrap() ? line.split(' ') : QStringList{line})
            if (fm.horizontalAdvance(piece) > room.width())
                return false;
    return label.heightForWidth(label.width()) <= label.height();
}
} // namespace

// The line wraps into its room, or ends with "…" with the whole line as its tooltip; a
// language change shows it in the new language at once.
// The birth date kept for the user wins over the whole years the device stored, from the moment
// the user is chosen, and the note says so.
void ReferenceViewTest::theUsersBirthDateGivesTheAge() {
    SystemSettings settings;
    settings.gli = 1;
    World w({{1, "2011-03-01 10:00", 41}}, settings);
    PatientIdentity identity;
    identity.birthDate = PatientBirthDate{1950, 3, 1}; // 61 years (not the stored 41) that day
    QVERIFY(w.users.StoreIdentity(w.users.FindUserByName("Alice")->id, identity));
    w.chooseUser("Alice");
    const CaseEntry& shown = *w.session.shownCase();
    const std::optional<GliCaseValues> gli = GliForCase(shown.header, shown.results, identity);
    const std::optional<GliCaseValues> whole = GliForCase(shown.header, shown.results, {});
    QVERIFY(gli && whole);
    QCOMPARE_NE(gli->reference.lln[kGliFev1], whole->reference.lln[kGliFev1]);
    QCOMPARE(w.panel->lowerLimitField(1)->text(),
             "LLN " + QString::number(gli->reference.lln[kGliFev1], 'f', 2));
    QVERIFY(w.panel->interpretationLine()->toolTip().contains("birth date"));
}

void ReferenceViewTest::referenceLineFitsAndFollowsTheLanguage() {
    SystemSettings settings;
    settings.gli = 1;
    // Sex 0, nation 1: a long interpretation; three tests on one day for the grade.
    World w({{1, "2011-03-01 10:00", 70, 1, 1, 0, 1},
             {2, "2011-03-01 10:05", 70, 1, 1, 0, 1},
             {3, "2011-03-01 10:10", 70, 1, 1, 0, 1}},
            settings);
    w.chooseUser("Alice");
    QLabel* line = w.panel->interpretationLine();
    const auto day = GradeSetOf(w.session.caseFolder(), w.session.cases(), 0);
    QVERIFY(day);
    const QString english = QString::fromStdString(SetGradeText(*day, w.language));
    QVERIFY(english.startsWith("Grades (baseline): FEV1 "));
    QVERIFY(english.endsWith(" of 3 tests"));
    QVERIFY2(FitsItsSpace(*line), qPrintable(line->text()));
    QVERIFY(line->text().endsWith(english));

    fs::create_directories(w.paths.languageFolder);
    fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / "Chinese.txt",
                  w.paths.languageFolder / "Chinese.txt");
    w.language.SetLanguage("Chinese");
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0); // how the settings dialog says it
    QCoreApplication::processEvents();
    const QString chinese = QString::fromStdString(SetGradeText(*day, w.language));
    QVERIFY(chinese.startsWith(QString::fromUtf8("质量等级")));
    QVERIFY2(line->text().endsWith(chinese), qPrintable(line->text()));
    QVERIFY(FitsItsSpace(*line));

    // A narrow window: the line is cut to its room, and its tooltip holds all of it.
    w.language.SetLanguage("English");
    w.panel->resize(700, 500);
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0);
    QCoreApplication::processEvents();
    QVERIFY2(FitsItsSpace(*line), qPrintable(line->text()));
    QVERIFY(line->text().endsWith(QChar(0x2026)));
    QVERIFY(line->toolTip().contains(english));
}

void ReferenceViewTest::caseListTooltipSaysWhetherTheTestIsAcceptable() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    CaseListView* list = w.panel->caseList();
    const QRect r = list->visualRect(list->model()->index(0, 0));
    QHelpEvent help(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    const TestQuality quality = AssessCaseEntry(w.session.caseFolder(), w.session.cases()[0]);
    QCOMPARE(QToolTip::text(), QString::fromStdString(QualityTooltip(quality, w.language)));
    QVERIFY(!QToolTip::text().isEmpty());
}

// A mark kept in the user database (as kx30ctl phase stores it): the marked test says why in its
// tooltip, and the line under the bar gives the grades of the shown test's set.
void ReferenceViewTest::marksOfTheDatabaseShowInTheTooltipAndTheGrades() {
    SystemSettings settings;
    settings.gli = 1;
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-01 10:30", 41}}, settings);
    w.chooseUser("Alice");
    const CaseEntry& shown = w.session.cases()[0];
    QCOMPARE(QString::fromStdString(shown.fileName), QString("2.dt"));
    TestMark mark;
    mark.phase = TestPhase::PostBronchodilator;
    mark.notAcceptable = kLeak;
    QVERIFY(w.users.StoreTestMark(w.session.userId(), TestMarkKeyOf(shown), mark));
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0);
    QCoreApplication::processEvents();

    CaseListView* list = w.panel->caseList();
    const QRect r = list->visualRect(list->model()->index(0, 0));
    QHelpEvent help(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    QVERIFY2(QToolTip::text().endsWith("Marked not acceptable: leak"),
             qPrintable(QToolTip::text()));
    // Whole in the label, or whole in its tooltip when cut.
    const QString line =
        w.panel->interpretationLine()->text() + '\n' + w.panel->interpretationLine()->toolTip();
    QVERIFY2(line.contains("Grades (after bronchodilator): FEV1 "), qPrintable(line));
    QVERIFY2(line.contains(" of 1 tests"), qPrintable(line));
}

void ReferenceViewTest::exportCsvWritesTheListOrSaysWhyNot() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    QAction* exportCsv = w.panel->caseList()->actions().value(0);
    QVERIFY(exportCsv);
    QCOMPARE(exportCsv->text(), QString("Export CSV..."));
    const fs::path target = w.folder / "cases.csv";
    QString chosen = QString::fromStdString(target.string());
    w.services.exportFile = [&] { return chosen; };
    exportCsv->trigger();
    QVERIFY(w.prompter.shown().empty());
    const std::string csv = FileBytes(target);
    QVERIFY(csv.rfind("\xEF\xBB\xBF", 0) == 0);                 // UTF-8 with a byte-order mark
    QCOMPARE(int(std::count(csv.begin(), csv.end(), '\n')), 3); // header and two cases

    chosen = QString::fromStdString(w.folder.path().string()); // a folder: cannot be written
    exportCsv->trigger();
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{1225});
    chosen.clear(); // cancelled: nothing happens
    exportCsv->trigger();
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
}

QTEST_MAIN(ReferenceViewTest)
#include "ReferenceViewTest.moc"
