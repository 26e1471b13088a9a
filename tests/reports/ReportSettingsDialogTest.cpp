// The report settings dialog and the diagnosis dialog on the offscreen platform, over real case
// files, with a scripted prompter: what OK makes of the choices, the trend box, the double click,
// the refused OK, and the diagnosis note's limits.
#include "reports/ReportSettingsDialog.h"

#include "PrintWorld.h"
#include "charts/TrendDialog.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportFlow.h"
#include "reports/ReportSettingsChoices.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// The point is in the viewport's coordinates, so clicks at it go to the viewport and not to the
// table itself.
QPoint RowCentre(QTableWidget* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Without a modifier the click replaces the selection. Ctrl adds a row to it and Shift extends it
// from the row clicked first.
void ClickRow(QTableWidget* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, RowCentre(list, row));
}

// Closes the preview a test opened, before the world it reads goes.
void ClosePreview(PreviewWindow* frame) {
    // Deletes at once, not with deleteLater, so the preview is gone while the PrintWorld still
    // stands. The main window is back when this returns, as the double click test checks.
    delete frame;
}

// Runs the report's flow from the main window's Print, with `drive` acting on the report settings
// dialog once it is shown; returns the preview the flow opened, or null.
PreviewWindow* RunFlow(PrintWorld& w, std::function<void(ReportSettingsDialog&)> drive) {
    // Armed before the flow starts, because RunReportFlow returns only after the dialog has
    // closed. For the same reason `drive` has to close the dialog itself, by OK, Cancel or a
    // double click. A QVERIFY that fails inside leaves only the lambda, so tests keep flags and
    // check them again after RunFlow.
    OnNextModal("ReportSettingsDialog", [drive = std::move(drive)](QWidget* modal) {
        auto& dlg = *static_cast<ReportSettingsDialog*>(modal);
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        drive(dlg);
    });
    return RunReportFlow(w.mainWindow.get(), w.context);
}

// Every field differs from those of a new note, and the date lies well in the past, so a kept note
// cannot be mistaken for a fresh one.
DiagnosisNote NoteWithEntry() {
    DiagnosisNote n;
    n.physician = "Dr. Wang";
    n.result = "Mild obstruction.";
    n.date = {2001, 2, 3};
    return n;
}

} // namespace

class ReportSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheCasesWithTheirDatesAndColours() {
        PrintWorld w(
            {{1, "2011-03-01 10:00", 1}, {2, "2011-03-05 09:30", 0}, {3, "2011-03-09 08:00", 1}});
        ReportSettingsDialog dlg(w.context, w.mainWindow.get());
        QTableWidget* list = dlg.list();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Select"));
        QCOMPARE(dlg.trendBox()->text(), QStringLiteral("&Trend Curve")); // Alt+T
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("Time"));
        QCOMPARE(list->rowCount(), 3);
        // Newest first, as the main window lists them.
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("2011-03-09 08:00"));
        QCOMPARE(list->item(2, 0)->text(), QStringLiteral("2011-03-01 10:00"));
        // The third value of each case decides the colour: cases 3 and 1, given 1, are dark blue,
        // and case 2, given 0, is red.
        QCOMPARE(list->item(0, 0)->foreground().color(), QColor(0, 0, 120));
        QCOMPARE(list->item(1, 0)->foreground().color(), QColor(255, 0, 0));
        // From the last case of the list (the oldest) to the first.
        QCOMPARE(dlg.fromDate()->text(), QStringLiteral("2011-03-01"));
        QCOMPARE(dlg.toDate()->text(), QStringLiteral("2011-03-09"));
        // The list shows whole rows only.
        const int header = list->horizontalHeader()->sizeHint().height();
        const int frame = 2 * list->frameWidth();
        // What is left after the frame and twice the header's height must divide by the row
        // height: with rows of 20 pixels, 100 passes and 110 leaves 10.
        QCOMPARE((list->height() - frame - 2 * header) % list->rowHeight(0), 0);
    }

    void preselectsTheRowOfTheCaseSelectedInTheMainWindow() {
        PrintWorld w(Days(4));
        // Shown before the dialog is built, since the constructor makes the selection. The case's
        // index and its row are the same number.
        w.session.ShowCase(2);
        ReportSettingsDialog dlg(w.context, w.mainWindow.get());
        const QModelIndexList rows = dlg.list()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().row(), 2);
        // The current row is kept apart from the selection in a table widget, so both are checked.
        QCOMPARE(dlg.list()->currentRow(), 2);
    }

    void trendAloneTakesTheLastCaseAndTheTrendDialogSetsTheDates() {
        PrintWorld w(Days(3));
        bool trendShown = false;
        PreviewWindow* preview = RunFlow(w, [&](ReportSettingsDialog& dlg) {
            // Armed before the click below: the trend dialog runs inside that click, which returns
            // only once its OK has been pressed. The range read afterwards is therefore the one
            // the trend dialog left.
            OnNextModal("TrendDialog", [&](QWidget* modal) {
                trendShown = true;
                QTest::mouseClick(static_cast<TrendDialog*>(modal)->okButton(), Qt::LeftButton);
            });
            QTest::mouseClick(dlg.trendBox(), Qt::LeftButton);
            QVERIFY(trendShown);
            QVERIFY(dlg.trendBox()->isChecked());
            const TrendDateRange range = TrendDateRangeOf(w.trendView);
            QCOMPARE(dlg.fromDate()->text().toStdString(), range.first);
            QCOMPARE(dlg.toDate()->text().toStdString(), range.last);
            // A row is preselected when the dialog opens. It has to go, or a case would be chosen
            // beside the trend.
            dlg.list()->clearSelection();
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QVERIFY(preview);
        QVERIFY(trendShown);
        QCOMPARE(w.session.reportSelection().mode, ReportMode::TrendOnly);
        // With no row selected the report takes the last case of the list, index 2 of three.
        QCOMPARE(w.session.reportSelection().cases, std::vector<int>{2});
        // With the trend box checked an empty selection is accepted without a message; with the
        // box unchecked the same OK is refused.
        QVERIFY(w.prompter.shown().empty());
        ClosePreview(preview);
    }

    // Tab moves on from the case table, round the trend box and Cancel; it is not kept inside.
    void tabLeavesTheCaseTable() {
        PrintWorld w(Days(3));
        bool trendReached = false, cancelReached = false;
        PreviewWindow* preview = RunFlow(w, [&](ReportSettingsDialog& dlg) {
            dlg.list()->setFocus();
            // Focus may arrive only after some events have run, so this waits for it.
            QTRY_VERIFY(dlg.list()->hasFocus());
            QTest::keyClick(dlg.list(), Qt::Key_Tab);
            QVERIFY(!dlg.list()->hasFocus());
            // Once round the dialog's controls, back to the table.
            for (int step = 0; step < 20 && !dlg.list()->hasFocus(); ++step) {
                trendReached = trendReached || QApplication::focusWidget() == dlg.trendBox();
                cancelReached = cancelReached || QApplication::focusWidget() == dlg.cancelButton();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            // Cancel ends the flow, which then returns no preview.
            QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        });
        QVERIFY(!preview);
        QVERIFY(trendReached);
        QVERIFY(cancelReached);
    }

    void uncheckingTheTrendBoxOpensNothing() {
        PrintWorld w(Days(2));
        PreviewWindow* preview = RunFlow(w, [](ReportSettingsDialog& dlg) {
            // Armed for one dialog only, which it cancels. The box stays checked after that, so
            // the second click unchecks it.
            OnNextModal("TrendDialog",
                        [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
            QTest::mouseClick(dlg.trendBox(), Qt::LeftButton);
            QTest::mouseClick(dlg.trendBox(), Qt::LeftButton); // a second dialog would hang here
            QVERIFY(!dlg.trendBox()->isChecked());
            dlg.reject();
        });
        QVERIFY(!preview);
    }

    void rowsComeInListOrderNotClickOrder() {
        PrintWorld w(Days(5));
        PreviewWindow* preview = RunFlow(w, [](ReportSettingsDialog& dlg) {
            // The plain click drops the preselected row, then Ctrl adds the others. Clicked as 3,
            // 0, 2, the rows come out as 0, 2, 3.
            ClickRow(dlg.list(), 3);
            ClickRow(dlg.list(), 0, Qt::ControlModifier);
            ClickRow(dlg.list(), 2, Qt::ControlModifier);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QVERIFY(preview);
        QCOMPARE(w.session.reportSelection().mode, ReportMode::CasesOnly);
        QCOMPARE(w.session.reportSelection().cases, (std::vector<int>{0, 2, 3}));
        ClosePreview(preview);
    }

    void twoCasesOfOneDayOfferTheBronchodilatorPair() {
        // Two tests on the 3rd of March, one on the 2nd.
        PrintWorld w({{1, "2011-03-02 09:00"}, {2, "2011-03-03 09:00"}, {3, "2011-03-03 09:40"}});
        bool shownForOneDay = false, hiddenForTwoDays = false, hiddenForOne = false;
        PreviewWindow* preview = RunFlow(w, [&](ReportSettingsDialog& dlg) {
            QCheckBox* box = dlg.bronchodilatorBox();
            QCOMPARE(box->text(), QStringLiteral("&Before and after bronchodilator")); // Alt+B
            // Newest first, rows 0 and 1 are the two tests of the 3rd and row 2 is the 2nd. The
            // box is looked at for row 0 alone, for rows 0 and 2, and for rows 1 and 0; only the
            // last pair shares a day.
            ClickRow(dlg.list(), 0);
            hiddenForOne = !box->isVisible();
            ClickRow(dlg.list(), 2, Qt::ControlModifier); // the 2nd of March
            hiddenForTwoDays = !box->isVisible();
            // Without a modifier, so the pair of two days is dropped before the next one is built.
            ClickRow(dlg.list(), 1);
            ClickRow(dlg.list(), 0, Qt::ControlModifier);
            shownForOneDay = box->isVisible();
            // The box has its own place between the list and the OK button and covers neither.
            QVERIFY(box->geometry().top() >= dlg.list()->geometry().bottom());
            QVERIFY(box->geometry().bottom() <= dlg.okButton()->geometry().top());
            box->setChecked(true);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QVERIFY(hiddenForOne && hiddenForTwoDays && shownForOneDay);
        QVERIFY(preview);
        QCOMPARE(w.session.reportSelection().cases, (std::vector<int>{0, 1}));
        QVERIFY(w.session.reportSelection().bronchodilator);
        // Both cases of the pair fit on a single page.
        QCOMPARE(preview->document().PageCount(), 1);
        ClosePreview(preview);
    }

    // `toggle` flips the state the box opens with, so each GLI setting is tried both as it comes
    // and against its default.
    void theStandardPageIsChosenByGliAndByItsBox_data() {
        QTest::addColumn<int>("gli");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("standard");
        QTest::newRow("GLI on: standard") << 1 << false << true;
        QTest::newRow("GLI on, unchecked: classic") << 1 << true << false;
        QTest::newRow("GLI off: classic") << 0 << false << false;
        QTest::newRow("GLI off, checked: standard") << 0 << true << true;
    }
    void theStandardPageIsChosenByGliAndByItsBox() {
        QFETCH(int, gli);
        QFETCH(bool, toggle);
        QFETCH(bool, standard);
        // Two sessions: the standard report has a page for each, the classic one two slots a
        // page with GLI off and a page a case with it.
        PrintWorld w({{1, "2011-03-02 09:00"}, {2, "2011-03-03 09:00"}, {3, "2011-03-03 09:40"}});
        // Set before the flow starts, because the box takes its first state from it when the
        // dialog opens.
        w.settings.gli = gli;
        bool checkedAtFirst = false;
        PreviewWindow* preview = RunFlow(w, [&](ReportSettingsDialog& dlg) {
            QCheckBox* box = dlg.standardBox();
            QCOMPARE(box->text(), QStringLiteral("&Standard page (GLI)"));
            QVERIFY(box->geometry().left() >= dlg.trendBox()->geometry().right());
            QVERIFY(box->geometry().bottom() <= dlg.list()->geometry().top());
            checkedAtFirst = box->isChecked();
            if (toggle)
                box->setChecked(!box->isChecked());
            // Both Shift clicks extend from row 0, so the second leaves rows 0 to 2 selected.
            ClickRow(dlg.list(), 0);
            ClickRow(dlg.list(), 1, Qt::ShiftModifier);
            ClickRow(dlg.list(), 2, Qt::ShiftModifier);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QVERIFY(preview);
        QCOMPARE(checkedAtFirst, gli == 1);
        QCOMPARE(w.session.reportSelection().style,
                 standard ? ReportStyle::Standard : ReportStyle::Classic);
        // Standard: the 3rd and the 2nd of March, 2 pages. Classic with GLI: one page for each of
        // 3 cases. Classic without: 3 cases in slots of two, 2 pages. Two of these counts are
        // equal, so the style is checked on its own above.
        QCOMPARE(preview->document().PageCount(), standard ? 2 : gli == 1 ? 3 : 2);
        ClosePreview(preview);
    }

    void aNewReportStartsWithAnEmptyDiagnosisDatedToday() {
        PrintWorld w(Days(2));
        // An entry left from an earlier report, which OK has to clear.
        w.session.diagnosisNote() = NoteWithEntry();
        PreviewWindow* preview = RunFlow(w, [](ReportSettingsDialog& dlg) {
            // The preselected row is enough for OK; no row is clicked.
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QVERIFY(preview);
        const DiagnosisNote& note = w.session.diagnosisNote();
        QVERIFY(note.physician.empty());
        QVERIFY(note.result.empty());
        QCOMPARE(note.date, TodayDiagnosisDate());
        ClosePreview(preview);
    }

    void cancelChangesNothing() {
        PrintWorld w(Days(2));
        w.session.diagnosisNote() = NoteWithEntry();
        // A selection with the trend, which OK would have replaced here with cases only, since the
        // trend box is not touched.
        w.session.reportSelection() = {ReportMode::CasesAndTrend, {1}};
        PreviewWindow* preview = RunFlow(w, [](ReportSettingsDialog& dlg) {
            QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        });
        QVERIFY(!preview);
        // The main window gives way only to a preview, so after Cancel it is still there.
        QVERIFY(w.mainWindow->isVisible());
        QCOMPARE(w.session.diagnosisNote().physician, std::string("Dr. Wang"));
        QCOMPARE(w.session.reportSelection().cases, std::vector<int>{1});
    }

    void aDoubleClickOpensThePreviewAtOnce() {
        PrintWorld w(Days(4));
        PreviewWindow* preview = RunFlow(w, [](ReportSettingsDialog& dlg) {
            // A double click as the platform delivers it: press, release, then the double click.
            const QPoint at = RowCentre(dlg.list(), 1);
            QTest::mouseClick(dlg.list()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(dlg.list()->viewport(), Qt::LeftButton, {}, at);
        });
        QVERIFY(preview); // the Cancel posted after the OK changed nothing
        QCOMPARE(w.session.reportSelection().cases, std::vector<int>{1});
        QVERIFY(preview->isVisible());
        // The preview takes the main window's place, and deleting the preview brings the window
        // back.
        QVERIFY(!w.mainWindow->isVisible());
        ClosePreview(preview);
        QVERIFY(w.mainWindow->isVisible());
    }

    // Anywhere on the row: its right end, its grid line, beside the text.
    void aDoubleClickAnywhereOnARowOpensThePreview_data() {
        QTest::addColumn<int>("where");
        QTest::newRow("right end") << 0;
        QTest::newRow("grid line") << 1;
        QTest::newRow("left end") << 2;
    }
    void aDoubleClickAnywhereOnARowOpensThePreview() {
        QFETCH(int, where);
        PrintWorld w(Days(4));
        PreviewWindow* preview = RunFlow(w, [where](ReportSettingsDialog& dlg) {
            QWidget* port = dlg.list()->viewport();
            const QRect row = dlg.list()->visualRect(dlg.list()->model()->index(2, 0));
            // Points on the outermost pixels: width() - 1 is the last column of the viewport, and
            // QRect::bottom() is the last line still inside the rectangle, so all three belong to
            // row 2.
            const QPoint at = where == 0   ? QPoint(port->width() - 1, row.center().y())
                              : where == 1 ? QPoint(row.center().x(), row.bottom())
                                           : QPoint(0, row.center().y());
            QTest::mouseClick(port, Qt::LeftButton, {}, at);
            QTest::mouseDClick(port, Qt::LeftButton, {}, at);
        });
        QVERIFY(preview);
        QCOMPARE(w.session.reportSelection().cases, std::vector<int>{2});
        ClosePreview(preview);
    }

    // Beside the rows the click chooses none: OK is refused with its message, and the Cancel
    // that follows closes the dialog.
    void aDoubleClickBesideTheRowsIsOkThenCancel() {
        PrintWorld w(Days(2));
        // Built and shown directly instead of through RunFlow, so that the test goes on while the
        // dialog is open and can read its result afterwards.
        ReportSettingsDialog dlg(w.context, w.mainWindow.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget* port = dlg.list()->viewport();
        const QPoint below(port->width() / 2, port->height() - 2);
        // Makes sure that two rows leave the bottom of the table empty; otherwise the clicks would
        // land on a case.
        QVERIFY(!dlg.list()->indexAt(below).isValid());
        QTest::mouseClick(port, Qt::LeftButton, {}, below);
        QTest::mouseDClick(port, Qt::LeftButton, {}, below);
        // The Cancel is posted, not called, so the dialog closes only once the event loop has run.
        QTRY_VERIFY(!dlg.isVisible());
        // The message appears once, although the double click follows a single click at the same
        // place.
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{1149});
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void okWithNothingToPrintSaysSoAndStaysOpen() {
        PrintWorld w(Days(3));
        ReportSettingsDialog dlg(w.context, w.mainWindow.get());
        dlg.show();
        // Takes away the preselected row; with the trend box unchecked nothing is left to print.
        dlg.list()->clearSelection();
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{1149});
        QVERIFY(dlg.isVisible());
        // Rejected is also the result of a dialog that has not finished, so the visibility check
        // above is the one that shows it stayed open.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(w.mainWindow->isVisible());
    }

    void printWithNoCaseSaysSo() {
        PrintWorld w({});
        // Returns before any dialog opens. Nothing is armed here to close one, so a dialog would
        // keep the test waiting.
        QCOMPARE(RunReportFlow(w.mainWindow.get(), w.context), nullptr);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{1147});
    }

    void theDiagnosisDialogShowsAndWritesTheNote() {
        PrintWorld w({});
        DiagnosisNote note = NoteWithEntry();
        DiagnosisDialog dlg(note, w.language);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Diagnosis"));
        QCOMPARE(dlg.physicianEdit()->text(), QStringLiteral("Dr. Wang"));
        QCOMPARE(dlg.resultEdit()->toPlainText(), QStringLiteral("Mild obstruction."));
        QCOMPARE(dlg.datePicker()->date(), QDate(2001, 2, 3));

        dlg.physicianEdit()->setText(QStringLiteral("张医生"));
        dlg.resultEdit()->setPlainText(QStringLiteral("正常\nNormal"));
        dlg.datePicker()->setDate(QDate(2026, 12, 1));
        // The edits live in the dialog's own controls until OK; Cancel drops them and the note
        // keeps its text.
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        QCOMPARE(note.physician, std::string("Dr. Wang"));

        // A second dialog, filled from the unchanged note, gets the same edits and ends with OK,
        // so only the button differs between the two runs.
        DiagnosisDialog again(note, w.language);
        again.physicianEdit()->setText(QStringLiteral("张医生"));
        again.resultEdit()->setPlainText(QStringLiteral("正常\nNormal"));
        again.datePicker()->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(again.okButton(), Qt::LeftButton);
        QCOMPARE(note.physician, std::string("张医生"));
        QCOMPARE(note.result, std::string("正常\nNormal"));
        QCOMPARE(note.date, (DiagnosisDate{2026, 12, 1}));
    }

    // Tab leaves the result for the next control and types nothing; Ctrl+Tab types a tab.
    void tabLeavesTheResultAndCtrlTabTypesATab() {
        PrintWorld w({});
        DiagnosisNote note;
        DiagnosisDialog dlg(note, w.language);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QPlainTextEdit* edit = dlg.resultEdit();
        edit->setFocus();
        // Tab and typed keys depend on focus, so the test waits until the edit has it.
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(edit->toPlainText(), QStringLiteral("ab\t"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        // The text is compared again, since a Tab could both type a character and move the focus.
        QCOMPARE(edit->toPlainText(), QStringLiteral("ab\t"));
    }

    void theResultEditRefusesThe256thCharacter() {
        PrintWorld w({});
        DiagnosisNote note;
        DiagnosisDialog dlg(note, w.language);
        dlg.show();
        QPlainTextEdit* edit = dlg.resultEdit();
        edit->setFocus();
        // 254 letters and the line break of Return make 255, the most the edit takes; a line break
        // counts as one character.
        QTest::keyClicks(edit, QString(254, QLatin1Char('a')));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->toPlainText().size(), 255);
        QTest::keyClicks(edit, QStringLiteral("bc"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->toPlainText().size(), 255);
        // The length alone would not show a letter that had pushed out another, so the text is
        // searched for it.
        QVERIFY(!edit->toPlainText().contains(QLatin1Char('b')));
        // Room again after a deletion: one character goes in.
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Backspace removed the line break, leaving 254 letters. The x brings the text back to 255
        // and the y is refused, so it ends in "ax".
        QTest::keyClicks(edit, QStringLiteral("xy"));
        QVERIFY(edit->toPlainText().endsWith(QStringLiteral("ax")));
        // A paste keeps what fits.
        edit->selectAll();
        // This goes in as one insertion, not key by key, so the limit has to hold for inserted
        // text too: of 300 letters at most 255 stay.
        edit->insertPlainText(QString(300, QLatin1Char('z')));
        QVERIFY(edit->toPlainText().size() <= 255);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        // The note's size counts bytes. Each z is one byte in UTF-8, so here bytes and characters
        // agree.
        QVERIFY(note.result.size() <= kDiagnosisResultMaxChars);
    }
};

QTEST_MAIN(ReportSettingsDialogTest)
#include "ReportSettingsDialogTest.moc"
