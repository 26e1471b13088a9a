// The report composed with the PDF's layout on both back-ends and compared as pictures: the PDF
// rasterised by pdftoppm, the painter back-end (screen, printer, preview) drawing into an image
// of the same resolution. The digests record the calls, not what a back-end makes of them; this
// catches a back-end that drops a drawing or cuts part of it off (a clip, a half circle).
#include "ReportWorld.h"
#include "canvas/PainterCanvas.h"
#include "reports/ReportPdfExport.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtTest>
#include <fstream>

namespace {

constexpr int kDpi = 150;
constexpr int kUnitsPerInch = 600; // the PDF canvas's 0.12 points a unit
constexpr int kTile = 24;          // pixels of a compared region
// How far a mark may lie from its place in the other picture: text runs a little longer or
// shorter along its line (the faces' advances are rounded to pixels, and the PDF places Latin
// text by the base-14 widths, the screen by its face's: about 14 pixels over the GLI band's
// longest line), nothing moves up or down. Half a predicted circle cut off still misses 18.
constexpr int kReachX = 16, kReachY = 2;
// Ink pixels of one region without a match that still pass: anti-aliased curve edges differ by a
// few (4 measured); half a predicted circle cut off is 18 and more.
constexpr int kMaxMissed = 12;

// A mark: far from white in some channel. The trend's pale zones and the light grids are not
// marks, so that what lies on them is compared.
bool IsInk(QRgb p) {
    return std::min({qRed(p), qGreen(p), qBlue(p)}) < 155;
}

// The ink of the image grown by the reach.
std::vector<bool> Grown(const QImage& img) {
    const int w = img.width(), h = img.height();
    std::vector<bool> row(static_cast<std::size_t>(w * h)), out(row.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (IsInk(line[x]))
                for (int dx = std::max(0, x - kReachX); dx <= std::min(w - 1, x + kReachX); ++dx)
                    row[static_cast<std::size_t>(y * w + dx)] = true;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (row[static_cast<std::size_t>(y * w + x)])
                for (int dy = std::max(0, y - kReachY); dy <= std::min(h - 1, y + kReachY); ++dy)
                    out[static_cast<std::size_t>(dy * w + x)] = true;
    return out;
}

struct TileMiss {
    QPoint at;
    int ink = 0;    // ink pixels of the region in the image
    int missed = 0; // of them, with no ink of the other image near
};

// Regions where ink of `img` has nothing of `other` near it, worst first.
std::vector<TileMiss> Misses(const QImage& img, const QImage& other) {
    const std::vector<bool> near = Grown(other);
    const int w = img.width(), h = img.height();
    std::vector<TileMiss> out;
    for (int ty = 0; ty < h; ty += kTile)
        for (int tx = 0; tx < w; tx += kTile) {
            TileMiss m{{tx, ty}};
            for (int y = ty; y < std::min(h, ty + kTile); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                for (int x = tx; x < std::min(w, tx + kTile); ++x)
                    if (IsInk(line[x])) {
                        ++m.ink;
                        m.missed += !near[static_cast<std::size_t>(y * w + x)];
                    }
            }
            if (m.missed > 0)
                out.push_back(m);
        }
    std::sort(out.begin(), out.end(),
              [](const TileMiss& a, const TileMiss& b) { return a.missed > b.missed; });
    return out;
}

QImage PainterPage(const ReportData& data, int page, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(kDpi, kDpi, kUnitsPerInch), false);
    ComposeReportPage(canvas, PdfReportLayout(), kPdfReportPage, page, data);
    return img;
}

QImage PdfPage(const std::filesystem::path& pdf, int page, const std::filesystem::path& stem) {
    // Without vector anti-aliasing a pen thinner than a pixel (the trend's joins) is a line one
    // pixel wide, as the painter and a printer draw it, not a faint trace.
    QProcess p;
    p.start("pdftoppm",
            {"-r", QString::number(kDpi), "-aaVector", "no", "-png", "-f", QString::number(page),
             "-l", QString::number(page), "-singlefile", QString::fromStdString(pdf.string()),
             QString::fromStdString(stem.string())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(QString::fromStdString(stem.string()) + ".png")
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class ReportBackEndRasterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InstallFontSubstitutions();
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
    }
    void bothBackEndsDrawTheSamePicture_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("gli");
        QTest::addColumn<bool>("bronchodilator");
        QTest::addColumn<bool>("standard");
        const int trend = static_cast<int>(ReportMode::CasesAndTrend);
        const int cases = static_cast<int>(ReportMode::CasesOnly);
        QTest::newRow("english-cases-and-trend") << "English" << trend << false << false << false;
        QTest::newRow("chinese-cases-and-trend") << "Chinese" << trend << false << false << false;
        QTest::newRow("english-gli") << "English" << cases << true << false << false;
        QTest::newRow("chinese-bronchodilator") << "Chinese" << cases << false << true << false;
        QTest::newRow("english-standard") << "English" << trend << true << false << true;
        QTest::newRow("chinese-standard") << "Chinese" << cases << true << false << true;
        QTest::newRow("chinese-gli-bronchodilator") << "Chinese" << cases << true << true << false;
    }
    void bothBackEndsDrawTheSamePicture() {
        QFETCH(QString, language);
        QFETCH(int, mode);
        QFETCH(bool, gli);
        QFETCH(bool, bronchodilator);
        QFETCH(bool, standard);
        reportworld::ReportWorld w;
        // A white plot and a blue curve, so that every mark in the plot is ink on paper.
        w.settings.bkColor = 0xFFFFFF;
        w.settings.curveColor = 0xFF0000;
        w.settings.gli = gli ? 1 : 0;
        if (language == "Chinese") {
            w.texts = LanguageTable(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
            w.texts.SetLanguage("Chinese");
            w.settings.language = "Chinese";
            w.settings.hospital = "市医院";
            SetDiagnosisResult(w.note, "肺功能正常，建议一年后复查。");
        }
        w.selection = {static_cast<ReportMode>(mode),
                       bronchodilator ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2},
                       bronchodilator};
        w.selection.style = standard ? ReportStyle::Standard : ReportStyle::Classic;
        std::string error;
        const auto bytes = RenderReportPdf(w.data(), error);
        QVERIFY2(bytes, error.c_str());
        const std::filesystem::path pdf = w.folder / "report.pdf";
        {
            std::ofstream out(pdf, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
        }
        // KX30_RASTER_DUMP=<folder> keeps both pictures of every page to look at.
        const QString dump = qEnvironmentVariable("KX30_RASTER_DUMP");
        for (int page = 1; page <= ReportPageCount(w.data()); ++page) {
            const QImage fromPdf = PdfPage(pdf, page, w.folder / ("page" + std::to_string(page)));
            QVERIFY(!fromPdf.isNull());
            const QImage painted = PainterPage(w.data(), page, fromPdf.size());
            if (!dump.isEmpty()) {
                const QString stem =
                    QString("%1/%2-%3").arg(dump, QTest::currentDataTag()).arg(page);
                fromPdf.save(stem + "-pdf.png");
                painted.save(stem + "-painter.png");
            }
            const struct {
                const char* name;
                const QImage& image;
                const QImage& other;
            } sides[] = {{"the PDF", fromPdf, painted}, {"the painter", painted, fromPdf}};
            for (const auto& side : sides) {
                const std::vector<TileMiss> misses = Misses(side.image, side.other);
                if (misses.empty())
                    continue;
                const TileMiss& worst = misses.front();
                QVERIFY2(worst.missed <= kMaxMissed,
                         qPrintable(QString("page %1: %2 draws %3 pixels at (%4, %5) that the "
                                            "other back-end lacks")
                                        .arg(page)
                                        .arg(side.name)
                                        .arg(worst.missed)
                                        .arg(worst.at.x())
                                        .arg(worst.at.y())));
            }
        }
    }
};

QTEST_MAIN(ReportBackEndRasterTest)
#include "ReportBackEndRasterTest.moc"
