// A report page composed for the printer and drawn through PainterCanvas, the back-end of the
// printer and the preview: the watermark shows in its paper or preview colour.
#include "ReportWorld.h"
#include "TempFolder.h"
#include "canvas/PainterCanvas.h"
#include "reports/ReportComposer.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

constexpr int kDpi = 50;
const Rect kA4{0, 0, 11906, 16838}; // 1440 units per inch

struct PageImage {
    SystemSettings settings;
    LanguageTable texts;
    CaseList cases;
    ReportSelection selection{ReportMode::CasesOnly, {0}};
    DiagnosisNote note;
    TempFolder folder;

    PageImage() {
        CaseEntry e;
        e.header = DefaultCaseHeader();
        e.header.plausible = 1;
        SetFieldText(e.header.dateTime, "2011-03-05 08:15");
        e.fileName = "1.dt";
        cases.push_back(e);
        settings.hospital = "City Hospital";
    }
    // The flag is the only input that differs between two calls, so a difference between the
    // images comes from the canvas being told that it draws on paper.
    QImage draw(bool paper) const {
        // At 50 dots per inch the page is 11906 * 50 / 1440 = 413 by 584 pixels, few enough to
        // look at one by one.
        QImage img(kA4.right * kDpi / 1440, kA4.bottom * kDpi / 1440, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(kDpi, kDpi, 1440), paper);
        const ReportData data{.settings = settings,
                              .texts = texts,
                              .userName = "Li",
                              .userId = 7,
                              .caseFolder = folder.path(),
                              .cases = cases,
                              .selection = selection,
                              .diagnosis = note};
        ComposeReportPage(canvas, PrinterReportLayout(), kA4, 1, data);
        return img;
    }
};

// Pixels close to the colour (anti-aliased text has lighter edges).
int CountNear(const QImage& img, QColor c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // Allows up to 7 steps in each channel. The two watermark colours differ by 25 in red
            // and by 60 in green and blue, so no pixel can count for both.
            if (std::abs(p.red() - c.red()) < 8 && std::abs(p.green() - c.green()) < 8 &&
                std::abs(p.blue() - c.blue()) < 8)
                ++n;
        }
    return n;
}

// A page of the world drawn for paper at the test's resolution.
QImage DrawWorldPage(const reportworld::ReportWorld& w, int pageNumber) {
    QImage img(kA4.right * kDpi / 1440, kA4.bottom * kDpi / 1440, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(kDpi, kDpi, 1440), true);
    ComposeReportPage(canvas, PrinterReportLayout(), kA4, pageNumber, w.data());
    return img;
}

QRect ToPixels(const Rect& r) {
    return QRect(QPoint(r.left * kDpi / 1440, r.top * kDpi / 1440),
                 QPoint(r.right * kDpi / 1440, r.bottom * kDpi / 1440));
}

} // namespace

class ReportOnPainterTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test functions, so the substitutions are in place before the first text
    // is drawn.
    void initTestCase() { InstallFontSubstitutions(); }
    void watermarkIsStrongerOnPaperThanInThePreview() {
        const PageImage page;
        const QImage paper = page.draw(true), preview = page.draw(false);
        const QColor onPaper(255, 150, 150), inPreview(230, 210, 210);
        QVERIFY(CountNear(paper, onPaper) > 200);
        // Text edges on paper fade from (255, 150, 150) to white and pass near (255, 210, 210),
        // but their red stays at 255, which is 25 away from the preview's 230. They are therefore
        // not counted here.
        QCOMPARE(CountNear(paper, inPreview), 0);
        QVERIFY(CountNear(preview, inPreview) > 200);
        QCOMPARE(CountNear(preview, onPaper), 0);
    }

    // The watermark shows only between the bands: each band, the GLI band and the
    // bronchodilator slot's too, lies on the paper's white.
    void everyBandCoversTheWatermark_data() {
        QTest::addColumn<bool>("gli");
        QTest::addColumn<bool>("bronchodilator");
        QTest::newRow("classic") << false << false;
        QTest::newRow("gli") << true << false;
        QTest::newRow("bronchodilator") << false << true;
    }
    void everyBandCoversTheWatermark() {
        QFETCH(bool, gli);
        QFETCH(bool, bronchodilator);
        reportworld::ReportWorld w;
        w.settings.gli = gli ? 1 : 0;
        w.selection = {ReportMode::CasesOnly, {0, 1}, bronchodilator};
        const QImage img = DrawWorldPage(w, 1);
        const QColor watermark(255, 150, 150);
        // The classic page leaves room between its bands where the watermark shows.
        if (!gli && !bronchodilator)
            QVERIFY(CountNear(img, watermark) > 200);
        for (const ReportBand& band :
             PlanReportPage(kA4, PrinterReportLayout(), w.selection, 1, ReportShowsGli(w.data()))) {
            if (band.kind == ReportBandKind::Watermark)
                continue;
            const QRect inside = ToPixels(band.rect).adjusted(1, 1, -1, -1);
            QVERIFY2(CountNear(img.copy(inside), watermark) == 0,
                     qPrintable(QString("band %1").arg(static_cast<int>(band.kind))));
        }
    }
};

QTEST_MAIN(ReportOnPainterTest)
#include "ReportOnPainterTest.moc"
