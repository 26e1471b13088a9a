// The print preview on the offscreen platform (it needs no printer): the toolbar in both
// languages, the page count and the paging rules, Diagnose with OK and Cancel, and the main
// window back on every way out.
#include "PrintWorld.h"
#include "ScopedEnv.h"
#include "canvas/PainterCanvas.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewPane.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportComposer.h"
#include "reports/ReportFlow.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>
#include <cmath>

namespace cmd = PreviewCommand;

namespace {

// The preview as the report settings dialog's OK opens it.
QPointer<PreviewWindow> OpenPreview(PrintWorld& w, ReportSelection selection) {
    // The selection must be in the session before the call, because OpenReportPreview is handed
    // only the main window and the context.
    w.session.reportSelection() = std::move(selection);
    return OpenReportPreview(w.mainWindow.get(), w.context);
}

// Goes through a real mouse click, so the button's own wiring is tested. QVERIFY returns only from
// the function it stands in: when the button is missing, the failure is recorded and the calling
// test still goes on.
void Click(PreviewWindow* frame, int command) {
    QPushButton* b = frame->button(command);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Waiting layout and paint events are handled first, so that the picture shows the state after the
// last command and not the one before it.
QImage PaneImage(PreviewWindow* frame) {
    QCoreApplication::processEvents();
    return frame->previewPane()->grab().toImage();
}

} // namespace

// Qt Test runs each slot once, or once for each row of the slot of the same name ending in _data.
// A test that opens a preview builds its own PrintWorld and ends the preview, by delete or by
// closing it, while that world still exists, so no selection or note carries over to the next
// test.
class PrintPreviewTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the substitutions are in place before any
    // page is measured or drawn.
    void initTestCase() { InstallFontSubstitutions(); }

    void toolbarCaptionsFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("onePage"); // the pages button's caption while two are shown
        // The captions stand in the order of the commands in order[] below; a button added to one
        // list needs the same place in the other. The letter after & is the one Alt runs.
        const QStringList english{"&Print...", "&Next Page", "Pre&v Page", "&Two Page", "Zoom &In",
                                  "Zoom &Out", "&Close",     "PD&F",       "&Diagnose"};
        QTest::newRow("English") << "English" << english << "&One Page";
        QTest::newRow("Chinese") << "Chinese"
                                 << QStringList{"打印(&P)", "下一页(&N)", "前一页(&V)",
                                                "双页(&T)", "放大(&I)",   "缩小(&O)",
                                                "关闭(&C)", "PD&F",       "诊断结果(&D)"}
                                 << "单页(&O)";
        // A language whose file has no toolbar texts gets the built-in English ones.
        QTest::newRow("other language") << "Deutsch" << english << "&One Page";
    }
    void toolbarCaptionsFollowTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        PrintWorld w(Days(2), language.toUtf8().constData());
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1}});
        const int order[] = {cmd::Print,   cmd::Next,  cmd::Prev, cmd::NumPage, cmd::ZoomIn,
                             cmd::ZoomOut, cmd::Close, cmd::Pdf,  cmd::Diagnose};
        QStringList shown;
        for (int c : order)
            shown << frame->button(c)->text();
        QCOMPARE(shown, captions);
        QFETCH(QString, onePage);
        // The button names what a click would bring, so its caption changes once two pages are
        // shown. The click works here because the report has more than one page and the preview
        // opens at whole-page zoom.
        Click(frame, cmd::NumPage);
        QCOMPARE(frame->button(cmd::NumPage)->text(), onePage);
        delete frame;
    }

    // The name follows the report's tests, whichever case the main window shows: the day of one,
    // the first to the last day of several (in any order of the selection).
    void reportNameGivesTheDaysOfItsTests() {
        PrintWorld w(Days(3)); // list: 03-03, 03-02, 03-01
        // The newest day is put on show, so a name wrongly taken from the shown case would read
        // 2011-03-03 in every row. In the row {2, 0} the indexes stand for 03-01 and 03-03, and
        // the name still runs from the earlier day to the later.
        w.session.ShowCase(0);
        const struct {
            ReportSelection selection;
            const char* name;
        } cases[] = {
            {{ReportMode::CasesOnly, {2}}, "Li 2011-03-01"},
            {{ReportMode::CasesOnly, {1, 2}}, "Li 2011-03-01 to 2011-03-02"},
            {{ReportMode::CasesAndTrend, {2, 0}}, "Li 2011-03-01 to 2011-03-03"},
            {{ReportMode::TrendOnly, {1}}, "Li 2011-03-02"},
        };
        for (const auto& c : cases) {
            // Every round writes its selection into the same session, so the preview of one round
            // is deleted before the next one opens.
            QPointer<PreviewWindow> frame = OpenPreview(w, c.selection);
            QCOMPARE(frame->ReportName(), QString::fromUtf8(c.name));
            delete frame;
        }
    }

    void titleAndWindowsWhileOpen() {
        PrintWorld w(Days(1));
        QCOMPARE(PreviewWindow::PreviewTitle(w.language, QStringLiteral("KX30 Spirometer")),
                 QStringLiteral("KX30 Spirometer (Preview)"));
        // With no program title there is nothing to put before "(Preview)", so a title of its own
        // is expected.
        QCOMPARE(PreviewWindow::PreviewTitle(w.language, QString()),
                 QStringLiteral("Print Preview"));
        // A second table is loaded from the source tree, so the Chinese titles can be checked
        // while the world, and the window opened below, stay English.
        LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
        chinese.SetLanguage("Chinese");
        QCOMPARE(PreviewWindow::PreviewTitle(chinese, QStringLiteral("KX30")),
                 QStringLiteral("KX30 (预览)"));
        QCOMPARE(PreviewWindow::PreviewTitle(chinese, QString()), QStringLiteral("打印预览"));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0}});
        QCOMPARE(frame->windowTitle(), QStringLiteral("KX30 (Preview)"));
        // The report's name: the user and the date of the report's test.
        QCOMPARE(frame->ReportName(), QStringLiteral("Li 2011-03-01"));
        QVERIFY(frame->isVisible());
        // The state flag can be set before the window has its final size, which is why the
        // geometry is checked separately, with a wait.
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QVERIFY(!w.mainWindow->isVisible());
        // Maximised in fact, not only in name: the whole screen.
        QTRY_COMPARE(frame->frameGeometry().size(), frame->screen()->availableGeometry().size());
        delete frame;
    }

    // The pane shows the page exactly as the printer path composes it at the pane's resolution.
    void thePaneShowsThePrintersPagePixelForPixel_data() {
        // The number of clicks on Zoom In before the picture is taken: 0 leaves the whole page in
        // view, 1 goes one step up.
        QTest::addColumn<int>("zoomIns");
        QTest::addColumn<int>("page");
        QTest::newRow("whole page, page 1") << 0 << 1;
        QTest::newRow("whole page, trend page") << 0 << 2;
        QTest::newRow("paper size, page 1") << 1 << 1;
    }
    // Takes the pane's picture, composes the same page a second time straight into an image, and
    // compares the part of the page that the pane has in view. A difference in layout, scale,
    // offset or data shows up as a differing pixel.
    void thePaneShowsThePrintersPagePixelForPixel() {
        QFETCH(int, zoomIns);
        QFETCH(int, page);
        PrintWorld w(Days(2));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesAndTrend, {0, 1}});
        PreviewPane* pane = frame->previewPane();
        for (int i = 0; i < zoomIns; ++i)
            Click(frame, cmd::ZoomIn);
        frame->ShowPage(page);
        QCoreApplication::processEvents();
        // Only the viewport is grabbed, without frame or scroll bars, because pageRectInViewport
        // counts from the viewport's corner. Both pictures end up as RGB32, so the comparison does
        // not hang on how alpha is stored.
        const QImage shown =
            pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The printer path: the print job's sheet and page rectangle, the page callback's
        // composition, at the pane's pixels per inch.
        const QPrinter printer(QPrinter::HighResolution);
        const ReportPaper paper = ReportDocument::PaperOf(printer);
        const double ppi = pane->pixelsPerInch();
        // Read after zooming and paging, since both move the page. Zoomed in, the rectangle can
        // reach beyond the viewport.
        const QRect at = pane->pageRectInViewport(page);
        QImage printed(at.size(), QImage::Format_ARGB32_Premultiplied);
        // An inch is 0.0254 m, so 96 pixels an inch give 96 / 0.0254 = 3779.5, rounded to 3780
        // dots a metre. It is set before painting because fonts sized in points take their pixel
        // size from the image's resolution.
        printed.setDotsPerMeterX(int(std::lround(ppi / 0.0254)));
        printed.setDotsPerMeterY(int(std::lround(ppi / 0.0254)));
        printed.fill(Qt::white);
        {
            // The block ends the painter before the image is read.
            QPainter painter(&printed);
            // Moves the origin from the sheet's corner to the printable area's corner, in whole
            // pixels: a margin of 0.25 inch at 96 pixels an inch moves it by 24. A fraction of a
            // pixel would blur the edges and break the exact comparison.
            painter.translate(std::lround(paper.printableInches.left() * ppi),
                              std::lround(paper.printableInches.top() * ppi));
            PainterCanvas canvas(painter,
                                 CanvasMapping::ForUnitsPerInch(ppi, ppi, kReportUnitsPerInch));
            // The data comes from the open preview, so that any difference must come from the
            // drawing and not from the contents.
            ComposeReportPage(canvas, PrinterReportLayout(), paper.page, page, frame->reportData());
        }
        // Keeps the part of the page that is on view. The size check after it stops an empty or
        // tiny overlap from passing. For the printed image the same part is moved to the page's
        // own corner: with the page at x = -50, the viewport's column 0 is the page's column 50.
        const QRect visible = at.intersected(QRect(QPoint(0, 0), shown.size()));
        QVERIFY(visible.width() > 100 && visible.height() > 100);
        QCOMPARE(
            shown.copy(visible),
            printed.convertToFormat(QImage::Format_RGB32).copy(visible.translated(-at.topLeft())));
        delete frame;
    }

    void offersExactlyTheReportsPagesAndStopsAtTheLast_data() {
        QTest::addColumn<int>("cases");
        QTest::addColumn<int>("mode");
        QTest::newRow("one case") << 1 << int(ReportMode::CasesOnly);
        QTest::newRow("three cases and trend") << 3 << int(ReportMode::CasesAndTrend);
        QTest::newRow("trend only") << 1 << int(ReportMode::TrendOnly);
    }
    // Walks from the first page to the last with Next alone and checks the buttons at both ends.
    void offersExactlyTheReportsPagesAndStopsAtTheLast() {
        QFETCH(int, cases);
        QFETCH(int, mode);
        PrintWorld w(Days(cases));
        ReportSelection selection{ReportMode(mode), {}};
        for (int i = 0; i < cases; ++i)
            selection.cases.push_back(i);
        // The expected count comes from the selection itself, not from the pane, so the two are
        // checked against each other. With a single page the loop below does not run, and Next
        // must be off from the start.
        const int pages = ReportPageCount(selection);
        QPointer<PreviewWindow> frame = OpenPreview(w, selection);
        PreviewPane* pane = frame->previewPane();
        QCOMPARE(pane->pageCount(), pages);
        QCOMPARE(pane->currentPage(), 1);
        QVERIFY(!frame->button(cmd::Prev)->isEnabled());
        // Next has to be enabled before each click, so a count that is too high or too low fails
        // at the page where it goes wrong.
        for (int page = 2; page <= pages; ++page) {
            QVERIFY(frame->button(cmd::Next)->isEnabled());
            Click(frame, cmd::Next);
            QCOMPARE(pane->currentPage(), page);
            QVERIFY(frame->button(cmd::Prev)->isEnabled());
        }
        QVERIFY(!frame->button(cmd::Next)->isEnabled());
        delete frame;
    }

    void twoPagesAndZoomFollowTheirRules() {
        PrintWorld w(Days(4));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1, 2, 3}});
        PreviewPane* pane = frame->previewPane(); // pages 1-2, 3
        QCOMPARE(pane->pageCount(), 3);
        Click(frame, cmd::NumPage);
        QCOMPARE(pane->pagesShown(), 2);
        QCOMPARE(frame->button(cmd::NumPage)->text(), QStringLiteral("&One Page"));
        QCOMPARE(pane->firstShownPage(), 1);
        QCOMPARE(pane->lastShownPage(), 2);
        // Side by side, both pages whole and apart.
        const QRect left = pane->pageRectInViewport(1), right = pane->pageRectInViewport(2);
        // Joining a rectangle with a null one gives back the first, so without this check a page
        // that was not laid out would still pass the test of the viewport below.
        QVERIFY(!left.isEmpty() && !right.isEmpty());
        // QRect::right() is the last column inside the rectangle, so "less than" means that the
        // pages share no column.
        QVERIFY(left.right() < right.left());
        QVERIFY(pane->viewport()->rect().contains(left.united(right)));
        // From the pair 1|2, Next goes two pages on to 3, which stands alone because there is no
        // page 4. First and last shown are then both 3.
        Click(frame, cmd::Next);
        QCOMPARE(pane->firstShownPage(), 3);
        QCOMPARE(pane->lastShownPage(), 3);
        QVERIFY(!frame->button(cmd::Next)->isEnabled());
        Click(frame, cmd::Prev);
        QCOMPARE(pane->firstShownPage(), 1);
        QVERIFY(!frame->button(cmd::Prev)->isEnabled());

        QVERIFY(!frame->button(cmd::ZoomOut)->isEnabled());
        // Two steps lead from the whole page through the middle size to full size, where Zoom In
        // must stop.
        Click(frame, cmd::ZoomIn);
        Click(frame, cmd::ZoomIn);
        QCOMPARE(pane->zoom(), PreviewPane::Zoom::Full);
        QVERIFY(!frame->button(cmd::ZoomIn)->isEnabled());
        QVERIFY(!frame->button(cmd::NumPage)->isEnabled()); // pages side by side: whole pages only
        QVERIFY(frame->button(cmd::Pdf)->isEnabled());
        QVERIFY(frame->button(cmd::Diagnose)->isEnabled());
        // Back at the whole page, the choice of one or two pages is open again.
        Click(frame, cmd::ZoomOut);
        Click(frame, cmd::ZoomOut);
        QVERIFY(frame->button(cmd::NumPage)->isEnabled());
        delete frame;
    }

    // The captions' Alt+letter mnemonics run the commands as the buttons do, in both languages;
    // a command that may not run now ignores its key.
    void mnemonicsRunTheCommands_data() {
        // The Chinese captions carry the same letters in brackets, so one sequence of keys serves
        // both rows.
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("Chinese") << "Chinese";
    }
    void mnemonicsRunTheCommands() {
        QFETCH(QString, language);
        PrintWorld w(Days(4), language.toUtf8().constData());
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1, 2, 3}});
        PreviewPane* pane = frame->previewPane(); // pages 1-2, 3
        // Shortcuts reach only the active window, so without the wait the first keys could be
        // lost.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        const auto alt = [&](Qt::Key key) { QTest::keyClick(frame, key, Qt::AltModifier); };

        // A key that is ignored gives nothing to wait for. That it did nothing is seen from the
        // next result: Next must lead to page 2.
        alt(Qt::Key_V); // Prev on the first page
        alt(Qt::Key_N);
        // A button run by its shortcut is pressed and then released a moment later, so each result
        // is waited for instead of being read at once.
        QTRY_COMPARE(pane->currentPage(), 2);
        alt(Qt::Key_V);
        QTRY_COMPARE(pane->currentPage(), 1);
        alt(Qt::Key_T);
        QTRY_COMPARE(pane->pagesShown(), 2);
        alt(Qt::Key_I);
        QTRY_COMPARE(pane->zoom(), PreviewPane::Zoom::Middle);
        alt(Qt::Key_T); // two pages side by side: whole pages only
        alt(Qt::Key_I);
        QTRY_COMPARE(pane->zoom(), PreviewPane::Zoom::Full);
        QCOMPARE(pane->pagesShown(), 2);
        QCOMPARE(pane->currentPage(), 1);
        alt(Qt::Key_C);
        QTRY_VERIFY(frame.isNull());
        QVERIFY(w.mainWindow->isVisible());
    }

    void diagnoseOkRedrawsWithTheNewDiagnosisAndCancelLeavesIt() {
        PrintWorld w(Days(1));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0}});
        // The same page stays in view throughout, so the pictures before and after differ only by
        // what the dialog changed.
        frame->ShowPage(frame->previewPane()->pageCount());
        const QImage before = PaneImage(frame);
        // Read after the picture, because taking it handles waiting paint events that could still
        // add a render.
        const int renders = frame->previewRenders();

        // Set up before the click, since the dialog is modal and the click returns only once it
        // has closed. The name is typed before Cancel, so there is something to throw away.
        OnNextModal("DiagnosisDialog", [](QWidget* modal) {
            auto* dlg = static_cast<DiagnosisDialog*>(modal);
            dlg->physicianEdit()->setText(QStringLiteral("Somebody Else"));
            QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
        });
        Click(frame, cmd::Diagnose);
        // Cancel must leave no trace in three places: no new render, no physician in the session's
        // note, and the same pixels. The count comes first, before PaneImage can cause any
        // painting.
        QCOMPARE(frame->previewRenders(), renders);
        QVERIFY(w.session.diagnosisNote().physician.empty());
        QCOMPARE(PaneImage(frame), before);

        OnNextModal("DiagnosisDialog", [](QWidget* modal) {
            auto* dlg = static_cast<DiagnosisDialog*>(modal);
            dlg->physicianEdit()->setText(QStringLiteral("Dr. Wang"));
            QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        });
        Click(frame, cmd::Diagnose);
        QCOMPARE(w.session.diagnosisNote().physician, std::string("Dr. Wang"));
        QVERIFY(frame->previewRenders() > renders);
        QVERIFY(PaneImage(frame) != before);
        delete frame;
    }

    void thePreviewDrawsForTheScreen() {
        PrintWorld w(Days(1));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0}});
        Click(frame, cmd::ZoomIn); // the paper's own size: the watermark's letters show whole
        int preview = 0, paper = 0;
        // Counts the pixels close to each of two colours, allowing 3 steps in each channel for
        // smoothing: (232, 208, 211) counts as (230, 210, 210), while (234, 210, 210) does not.
        // Both counts start again from zero because the wait below calls this repeatedly.
        const auto count = [&] {
            const QImage pane = PaneImage(frame);
            preview = paper = 0;
            for (int y = 0; y < pane.height(); ++y)
                for (int x = 0; x < pane.width(); ++x) {
                    const QColor c = pane.pixelColor(x, y);
                    const auto near = [&](int r, int g, int b) {
                        return std::abs(c.red() - r) <= 3 && std::abs(c.green() - g) <= 3 &&
                               std::abs(c.blue() - b) <= 3;
                    };
                    // The comparison's result is added as 0 or 1.
                    preview += near(230, 210, 210);
                    paper += near(255, 150, 150);
                }
            return preview;
        };
        // The watermark in its lighter screen colour: the preview is no print job.
        QTRY_VERIFY_WITH_TIMEOUT(count() > 50, 5000);
        // This is the count from the last picture taken by the wait above, so the screen colour is
        // known to be present while the paper colour is missing.
        QCOMPARE(paper, 0);
        delete frame;
    }

    void closeAndTheCloseBoxBringTheMainWindowBack_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Close button") << false;
        QTest::newRow("window's close box") << true;
    }
    void closeAndTheCloseBoxBringTheMainWindowBack() {
        QFETCH(bool, closeBox);
        PrintWorld w(Days(2));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1}});
        QVERIFY(!w.mainWindow->isVisible());
        if (closeBox)
            frame->close();
        else
            Click(frame, cmd::Close);
        // The main window must be back by the time the click or the close returns. The preview may
        // be deleted later by the event loop, so its pointer is waited for.
        QVERIFY(w.mainWindow->isVisible());
        QTRY_VERIFY(frame.isNull());
        // The selection list is released with the preview.
        QVERIFY(w.session.reportSelection().cases.empty());
    }

    // The keyboard alone: Tab reaches the toolbar's buttons and Space presses one; Escape closes
    // the preview and brings the main window back.
    void theKeyboardReachesTheButtonsAndEscapeCloses() {
        PrintWorld w(Days(3));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1, 2}});
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.data()));
        QPushButton* next = frame->button(cmd::Next);
        QVERIFY(next);
        bool reached = false;
        // The toolbar has nine buttons; twelve steps leave room for other stops and still end the
        // loop if Tab never gets to Next.
        for (int step = 0; step < 12 && !reached; ++step) {
            // Each Tab goes to the widget that has the focus now, as from a real keyboard, or to
            // the window while nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget*>(frame.data()),
                            Qt::Key_Tab);
            reached = QApplication::focusWidget() == next;
        }
        QVERIFY(reached);
        QTest::keyClick(next, Qt::Key_Space);
        QTRY_COMPARE(frame->previewPane()->currentPage(), 2);
        QTest::keyClick(frame.data(), Qt::Key_Escape);
        QTRY_VERIFY(frame.isNull());
        QVERIFY(w.mainWindow->isVisible());
    }

    void printWithoutAPrinterSaysSoAndKeepsThePreview() {
        // Where Qt lists a printer the case cannot be brought about, so the test is skipped rather
        // than failed.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed on this machine");
        PrintWorld w(Days(1));
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0}});
        Click(frame, cmd::Print);
        // Exactly one message is expected; a second one would make the lists differ.
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{1260});
        QVERIFY(frame && frame->isVisible());
        QVERIFY(!w.mainWindow->isVisible());
        delete frame;
    }

    void thePdfButtonWritesTheReportAndThePreviewStays() {
        PrintWorld w(Days(2));
        const std::filesystem::path pdf = w.tmp / "report.pdf";
        // Stands in for the save dialog, so this test covers only the export. The path is caught
        // by reference and has to outlive the click.
        w.context.choosePdfFile = [&] { return QString::fromStdString(pdf.string()); };
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1}});
        Click(frame, cmd::Pdf);
        // file_size throws when the file is missing, so this one line covers both that it exists
        // and that it is more than an empty shell.
        QVERIFY(std::filesystem::file_size(pdf) > 1000);
        QVERIFY(frame && frame->isVisible());
        QVERIFY(w.prompter.shown().empty());
        QCOMPARE(frame->statusBar()->currentMessage(),
                 "Saved as " + QString::fromStdString(pdf.string()));
        delete frame;
    }

    // Through the save dialog: the documents folder, the report's name, the filter in the
    // report's language, and the folder kept for the next export.
    void thePdfSaveDialogSuggestsTheReportsName() {
        TempFolder home;
        std::filesystem::create_directories(home / "文档");
        std::filesystem::create_directories(home / "config");
        // Qt on Linux looks up the documents folder in this file, under XDG_CONFIG_HOME, and puts
        // HOME in for $HOME. Both variables are therefore set before the world is built and the
        // dialog asks for the folder.
        home.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
        ScopedEnv homeVar("HOME", home.path().string());
        ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
        PrintWorld w(Days(2), "Chinese");
        QPointer<PreviewWindow> frame = OpenPreview(w, {ReportMode::CasesOnly, {0, 1}});
        QString suggested;
        QStringList filters;
        OnNextModal("QFileDialog", [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            // value(0) gives an empty string when nothing is selected, where an index would fail;
            // the check after the click then reports it.
            suggested = dialog->selectedFiles().value(0);
            filters = dialog->nameFilters();
            // QFileDialog's accept() is protected while QDialog's is public. The call is virtual,
            // so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        Click(frame, cmd::Pdf);
        QTRY_VERIFY(!suggested.isEmpty());
        QCOMPARE(suggested, QString::fromStdString((home / "文档").string()) + "/" +
                                frame->ReportName() + ".pdf");
        QCOMPARE(frame->ReportName(), QStringLiteral("Li 2011-03-01 至 2011-03-02"));
        QCOMPARE(filters, QStringList{"PDF 文件 (*.pdf)"});
        QVERIFY(std::filesystem::file_size(suggested.toStdString()) > 1000);
        QCOMPARE(frame->statusBar()->currentMessage(), "已保存为 " + suggested);
        // The folder is kept without the file name, so the next export can suggest a name of its
        // own.
        QCOMPARE(w.settings.exportFolder, (home / "文档").string());
        delete frame;
    }

    void pagesAreMappedAt1440UnitsAnInchFromTheHorizontalResolution() {
        QPrinter printer(QPrinter::HighResolution);
        // With PDF output the resolution and the page do not depend on an installed printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(600);
        const CanvasMapping m = ReportDocument::PrepareDC(printer);
        // 1440 units cover 600 dots, so one unit is about 0.417 of a dot, the same both ways.
        QCOMPARE(m.scaleX, 600.0 / 1440);
        QCOMPARE(m.scaleY, 600.0 / 1440);
        const Rect page = ReportDocument::PageRectOf(printer);
        // 20 units a point.
        const QRectF points = printer.pageRect(QPrinter::Point);
        // A point is 1/72 inch and 1440 / 72 = 20. The tolerance of 3 units is a little more than
        // one dot, which is 1440 / 600 = 2.4 units, so rounding to whole dots passes and a wrong
        // scale does not.
        QVERIFY(std::abs(page.width() - points.width() * 20) <= 3);
        QVERIFY(std::abs(page.height() - points.height() * 20) <= 3);
        // The page's rectangle starts at its own corner; the margins are not part of it.
        QCOMPARE(page.left, 0);
        QCOMPARE(page.top, 0);
    }
};

// Creates the application object and runs the slots above. The .moc file has to be included
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(PrintPreviewTest)
#include "PrintPreviewTest.moc"
