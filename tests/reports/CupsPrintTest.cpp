// Printing to a real queue: a private cupsd with a cups-pdf queue, the Print button of the
// preview with its print dialog answered by the test, and the PDF the queue writes read back
// through pdftoppm: the report's pages, the watermark in its paper colour, black curves.
// Skipped, with the reason, where the queue cannot be made (not root, packages missing).
#include "PrintWorld.h"
#include "PrivateCups.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportComposer.h"
#include "reports/ReportFlow.h"
#include "users/DiagnosisArchive.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Diagnoses kept in memory, by user and cases.
class MemoryArchive : public DiagnosisArchive {
public:
    std::map<std::pair<int, std::string>, DiagnosisNote> kept;
    KeptDiagnosis FindReportDiagnosis(int user, const std::string& key) override {
        const auto it = kept.find({user, key});
        return {it == kept.end() ? std::nullopt : std::optional(it->second)};
    }
    bool StoreReportDiagnosis(int user, const std::string& key, const DiagnosisNote& n) override {
        kept[{user, key}] = n;
        return true;
    }
};

std::set<fs::path> PdfFiles(const fs::path& folder) {
    std::set<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".pdf")
            files.insert(e.path());
    return files;
}

int CountNear(const QImage& img, QColor c, int tolerance) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance &&
                std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

class CupsPrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InstallFontSubstitutions();
        if (const std::optional<QString> reason = PrivateCups::Unavailable()) {
            skip_ = *reason;
            return;
        }
        cups_ = std::make_unique<PrivateCups>();
        if (const std::optional<QString> error = cups_->Start())
            QFAIL(qPrintable(*error));
    }
    void cleanupTestCase() { cups_.reset(); }

    void printsATwoCaseReportThroughThePrintButton() {
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        PrintWorld w(Days(2));
        w.settings.curveColor = 0x00C000; // green on screen: paper must show black instead
        const fs::path out = PrivateCups::OutputFolder();
        const std::set<fs::path> before = PdfFiles(out);
        w.session.reportSelection() = {ReportMode::CasesOnly, {0, 1}};
        const int pages = ReportPageCount(w.session.reportSelection());
        QPointer<PreviewWindow> frame = OpenReportPreview(w.mainWindow.get(), w.context);

        QString chosenPrinter, jobName;
        OnNextModal("QPrintDialog", [&](QWidget* modal) {
            auto* dialog = static_cast<QPrintDialog*>(modal);
            chosenPrinter = dialog->printer()->printerName();
            jobName = dialog->printer()->docName();
            dialog->accept();
        });
        QTest::mouseClick(frame->button(PreviewCommand::Print), Qt::LeftButton);
        QCOMPARE(chosenPrinter, QString::fromUtf8(PrivateCups::kQueue));
        // The job is named after the report: its user and the days of its two tests.
        QCOMPARE(jobName, QStringLiteral("Li 2011-03-01 to 2011-03-02"));
        QVERIFY(w.prompter.shown().empty());
        QVERIFY(w.mainWindow->isVisible());
        QTRY_VERIFY(frame.isNull());

        QVERIFY2(cups_->WaitForJobs(60), qPrintable(cups_->ErrorLog()));
        std::vector<fs::path> made;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                made.clear();
                for (const fs::path& f : PdfFiles(out))
                    if (!before.count(f))
                        made.push_back(f);
                return made.size() == 1;
            }(),
            10000);
        const fs::path pdf = made.front();
        struct Remove {
            fs::path file;
            ~Remove() { fs::remove(file); }
        } remove{pdf};

        TempFolder images;
        const QString prefix = QString::fromStdString((images / "page").string());
        QVERIFY(RunTool(QStringLiteral("pdftoppm"),
                        {"-r", "40", "-png", QString::fromStdString(pdf.string()), prefix}));
        const QStringList rendered =
            QDir(QString::fromStdString(images.path().string())).entryList({"page-*.png"});
        QCOMPARE(rendered.size(), pages);

        const QImage first(prefix + "-1.png");
        QVERIFY(!first.isNull());
        // The watermark in its paper colour, never in the lighter one of the preview.
        QVERIFY(CountNear(first, QColor(255, 150, 150), 10) > 100);
        QCOMPARE(CountNear(first, QColor(230, 210, 210), 4), 0);
        // The curves are black on paper, not in the curve colour of the screen.
        QCOMPARE(CountNear(first, QColor(0, 192, 0), 40), 0);
        QVERIFY(CountNear(first, QColor(0, 0, 0), 60) > 200);
    }

    // A cancelled print dialog goes back to the preview with its pages and the diagnosis typed;
    // printing then keeps that diagnosis for the report's cases.
    void aCancelledPrintDialogGoesBackToThePreviewWithItsDiagnosis() {
        if (!skip_.isEmpty())
            QSKIP(qPrintable(skip_));
        PrintWorld w(Days(3));
        MemoryArchive archive;
        w.context.diagnoses = &archive;
        w.session.reportSelection() = {ReportMode::CasesOnly, {0, 2}};
        QPointer<PreviewWindow> frame = OpenReportPreview(w.mainWindow.get(), w.context);
        w.session.diagnosisNote().physician = "Dr. Wang";
        w.session.diagnosisNote().result = "Mild obstruction.";
        const int pages = frame->document().PageCount();
        QVERIFY(!w.mainWindow->isVisible());
        OnNextModal("QPrintDialog", [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        QTest::mouseClick(frame->button(PreviewCommand::Print), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!frame.isNull());
        QVERIFY(frame->isVisible());
        QVERIFY(!w.mainWindow->isVisible());
        QCOMPARE(frame->document().PageCount(), pages);
        QCOMPARE(w.session.reportSelection().cases, (std::vector<int>{0, 2}));
        QCOMPARE(w.session.diagnosisNote().physician, std::string("Dr. Wang"));
        QCOMPARE(frame->reportData().diagnosis.result, std::string("Mild obstruction."));
        QVERIFY(archive.kept.empty());
        const std::optional<QString> jobs =
            RunTool(QStringLiteral("lpstat"), {"-o", PrivateCups::kQueue});
        QVERIFY(jobs && jobs->trimmed().isEmpty());

        OnNextModal("QPrintDialog", [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
        QTest::mouseClick(frame->button(PreviewCommand::Print), Qt::LeftButton);
        QTRY_VERIFY(frame.isNull());
        QVERIFY(w.mainWindow->isVisible());
        QCOMPARE(archive.kept.size(), std::size_t(1));
        const auto& [key, note] = *archive.kept.begin();
        QCOMPARE(key.first, 7);
        QCOMPARE(note.physician, std::string("Dr. Wang"));
        QVERIFY(cups_->WaitForJobs(60));
    }

private:
    QString skip_;
    std::unique_ptr<PrivateCups> cups_;
};

QTEST_MAIN(CupsPrintTest)
#include "CupsPrintTest.moc"
