// Marking tests in the main window: the case list's "Mark tests..." opens the marks' dialog for
// the chosen tests, OK keeps the same mark for each of them in the user database, and the
// grades under the bar and the list's tooltip follow at once; Cancel keeps nothing.
#include "MainWindowWorld.h"
#include "cases/TestMarkDialog.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <functional>

class MarkTestsTest : public QObject {
    Q_OBJECT
    using World = MainWindowWorld;
private slots:
    void dialogEditsEveryPartOfTheMark();
    void dialogControlsAreLabelledAndReachable();
    void chosenTestsAreMarkedAndTheGradesFollow();
};

namespace {

// Runs `act` on the marks' dialog once it is open, then closes it as `act` leaves it.
void WhenDialogOpens(const std::function<void(TestMarkDialog&)>& act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<TestMarkDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(*dialog);
    });
}

QAction* MarkAction(MainWindowWorld& w) {
    for (QAction* a : w.panel->caseList()->actions())
        if (a->objectName() == "markTests")
            return a;
    return nullptr;
}

QString Tooltip(MainWindowWorld& w, int row) {
    CaseListView* list = w.panel->caseList();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QHelpEvent help(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    return QToolTip::text();
}

} // namespace

void MarkTestsTest::dialogEditsEveryPartOfTheMark() {
    const LanguageTable texts;
    TestMark initial;
    initial.phase = TestPhase::PostBronchodilator;
    initial.usual = UsualComment::Fatigue;
    initial.comment = "first";
    initial.notAcceptable = kGlotticClosure | (1u << 7); // a newer program's reason too
    TestMarkDialog dialog(initial, 1, texts);
    QCOMPARE(dialog.mark(), initial); // untouched, nothing changes
    QCOMPARE(dialog.phaseList()->currentText(), QString("After bronchodilator"));
    QCOMPARE(dialog.usualList()->currentText(), QString("Tired"));
    QVERIFY(dialog.reasonBox(1)->isChecked());
    QVERIFY(!dialog.findChild<QLabel*>("markCount"));

    dialog.phaseList()->setCurrentIndex(0);
    dialog.usualList()->setCurrentIndex(0);
    dialog.commentField()->setText("  mouthpiece bitten  ");
    dialog.reasonBox(1)->setChecked(false);
    dialog.reasonBox(0)->setChecked(true);
    dialog.reasonBox(4)->setChecked(true);
    TestMark expected;
    expected.comment = "mouthpiece bitten";
    expected.notAcceptable = kCoughFirstSecond | kSubmaximalEffort | (1u << 7);
    QCOMPARE(dialog.mark(), expected);
    // The comment holds what the database keeps, 500 bytes of UTF-8, typed or committed.
    dialog.commentField()->clear();
    QTest::keyClicks(dialog.commentField(), QString(520, 'x'));
    QCOMPARE(dialog.mark().comment, std::string(500, 'x'));
    dialog.commentField()->clear();
    QInputMethodEvent chinese;
    chinese.setCommitString(QString(200, QChar(0x6D4B))); // 测, three bytes each
    QCoreApplication::sendEvent(dialog.commentField(), &chinese);
    QCOMPARE(dialog.mark().comment.size(), std::size_t(498));
    // The usual comments are the language table's, after "(none)".
    QCOMPARE(dialog.usualList()->count(), int(UsualComment::Count));
    QCOMPARE(dialog.usualList()->itemText(1), QString("Good effort and cooperation"));
}

void MarkTestsTest::dialogControlsAreLabelledAndReachable() {
    const LanguageTable texts;
    TestMarkDialog dialog(TestMark{}, 3, texts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QLabel*>("markCount")->text(),
             QString("The 3 chosen tests are all marked alike."));
    // Each field has a label whose mnemonic moves to it, and is named after that label.
    QWidget* fields[] = {dialog.phaseList(), dialog.usualList(), dialog.commentField()};
    const QString names[] = {"Phase:", "Usual comment:", "Comment:"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(fields[i]->accessibleName(), names[i]);
        bool buddied = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            buddied = buddied || (label->buddy() == fields[i] && label->text().contains('&'));
        QVERIFY2(buddied, qPrintable(names[i]));
    }
    // Tab reaches every control from the first.
    QSet<QWidget*> reached;
    dialog.phaseList()->setFocus();
    for (int i = 0; i < 12; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(dialog.usualList()), static_cast<QWidget*>(dialog.commentField()),
          static_cast<QWidget*>(dialog.reasonBox(0)), static_cast<QWidget*>(dialog.reasonBox(4)),
          static_cast<QWidget*>(dialog.okButton())})
        QVERIFY2(reached.contains(w), qPrintable(w->objectName()));
    // Alt+M goes to the comment; Escape closes the dialog without a mark.
    QTest::keyClick(&dialog, Qt::Key_M, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.commentField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// Two tests of one day: marked after bronchodilator with a leak, both leave the baseline set; the
// line under the bar and the tooltip say so at once.
void MarkTestsTest::chosenTestsAreMarkedAndTheGradesFollow() {
    SystemSettings settings;
    settings.gli = 1;
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-01 10:30", 41}, {3, "2011-03-01 11:00", 41}},
            settings);
    QAction* mark = MarkAction(w);
    QVERIFY(mark);
    QVERIFY(!mark->isEnabled()); // nobody chosen: nowhere to keep a mark
    w.chooseUser("Alice");
    QVERIFY(mark->isEnabled());
    QCOMPARE(mark->text(), QString("Mark tests..."));
    QVERIFY(w.panel->interpretationLine()->text().contains("Grades (baseline)"));

    // Rows 0 and 1: the two newest tests.
    CaseListView* list = w.panel->caseList();
    list->selectionModel()->select(
        QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    QCOMPARE(w.session.selection().size(), std::size_t(2));

    // Cancel keeps nothing.
    WhenDialogOpens([](TestMarkDialog& d) {
        d.phaseList()->setCurrentIndex(1);
        d.reject();
    });
    mark->trigger();
    for (int row = 0; row < 3; ++row)
        QVERIFY(!w.users.FindTestMark(w.session.userId(), TestMarkKeyOf(w.session.cases()[row])));

    WhenDialogOpens([](TestMarkDialog& d) {
        QCOMPARE(d.findChild<QLabel*>("markCount")->text(),
                 QString("The 2 chosen tests are all marked alike."));
        d.phaseList()->setCurrentIndex(1);
        d.usualList()->setCurrentIndex(2); // "Coughing during the test"
        d.commentField()->setText("Asked to repeat");
        d.reasonBox(2)->setChecked(true); // leak
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    mark->trigger();
    QVERIFY(w.prompter.shown().empty());
    TestMark expected;
    expected.phase = TestPhase::PostBronchodilator;
    expected.usual = UsualComment::Coughing;
    expected.comment = "Asked to repeat";
    expected.notAcceptable = kLeak;
    for (int row = 0; row < 2; ++row) {
        const auto kept =
            w.users.FindTestMark(w.session.userId(), TestMarkKeyOf(w.session.cases()[row]));
        QVERIFY(kept);
        QCOMPARE(*kept, expected);
    }
    QVERIFY(!w.users.FindTestMark(w.session.userId(), TestMarkKeyOf(w.session.cases()[2])));

    // The shown test's set is now the day's after-bronchodilator set of 2 tests.
    const QString line =
        w.panel->interpretationLine()->text() + '\n' + w.panel->interpretationLine()->toolTip();
    QVERIFY2(line.contains("Grades (after bronchodilator): FEV1 "), qPrintable(line));
    QVERIFY2(line.contains(" of 2 tests"), qPrintable(line));
    QVERIFY2(Tooltip(w, 0).endsWith("Marked not acceptable: leak"), qPrintable(Tooltip(w, 0)));
    QVERIFY(!Tooltip(w, 2).contains("Marked"));

    // The dialog opens on the mark kept for the shown test.
    WhenDialogOpens([&expected](TestMarkDialog& d) {
        QCOMPARE(d.mark(), expected);
        d.reject();
    });
    mark->trigger();
}

QTEST_MAIN(MarkTestsTest)
#include "MarkTestsTest.moc"
