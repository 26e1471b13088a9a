// Leafing through the print preview of a 20-case report with the trend slot (11 pages): the
// preview composes every page when it opens or is redrawn (QPrintPreviewWidget records them all)
// and shows one page per Next. Measured per page shown: a fresh composition of all pages plus
// showing each in turn, against composing the same pages once each into a QImage of the size the
// preview shows them at. Fails above 2 times the QImage figure or above 50 ms a page.
#include "CurveFixture.h"
#include "KeepingReporter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "charts/TrendView.h"
#include "reports/PainterCanvas.h"
#include "reports/PreviewPane.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportComposer.h"
#include "reports/ReportFlow.h"
#include "session/Session.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QScreen>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kCases = 20;
constexpr int kSamples = 1500;
constexpr double kLimitRatio = 2.0;
constexpr double kLimitMillis = 50.0;

class SilentPrompter : public Prompter {
public:
    void inform(const UiText&, const UiText&) override {}
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
};

struct Fixture {
    TempFolder folder;
    SystemSettings settings;
    std::filesystem::path settingsFile = folder / "System.ini";
    LanguageTable texts;
    SilentPrompter prompter;
    TrendView trendView;
    Session session{folder / "Case"};
    QWidget mainWindow;
    ReportContext context{session, settings, settingsFile, texts, prompter, trendView};
    PreviewWindow* frame = nullptr;

    Fixture() {
        settings.hospital = "City Hospital";
        const std::filesystem::path cases = folder / "7";
        std::filesystem::create_directories(cases);
        std::filesystem::create_directories(folder / "Case");
        for (int n = 1; n <= kCases; ++n) {
            const GeneratedCurve curve = MakeExpirationCurve(kSamples, 3.0 + n * 0.05, 8.0);
            CaseHeader h = DefaultCaseHeader();
            h.number = n;
            h.plausible = 1;
            h.stepVolume = curve.stepVolume;
            char date[20];
            std::snprintf(date, sizeof date, "2011-03-%02d 09:30", n);
            SetFieldText(h.dateTime, date);
            const std::string name = std::to_string(n) + ".dt";
            SetFieldText(h.fileName, name);
            WriteCaseHeader(cases, h);
            AppendCaseResults(cases, name,
                              CaseResults{3.5, 2.9, 7.8, 82, 6.5, 4.2, 2.0, 3.6, kSamples, 0});
            for (const CurveSample& s : curve.samples)
                AppendCurveSample(cases, name, s);
        }
        session.SwitchUser(UserAccount{7, "Li", {}, 1, folder.path().string()});
        ReportSelection& sel = session.reportSelection();
        sel.mode = ReportMode::CasesAndTrend;
        for (int i = 0; i < kCases; ++i)
            sel.cases.push_back(i);
        mainWindow.setWindowTitle(QStringLiteral("KX30"));
        mainWindow.show();
        frame = OpenReportPreview(&mainWindow, context);
        QCoreApplication::processEvents();
    }
    ~Fixture() { delete frame; }

    // The page as the preview shows it, in screen pixels.
    QSize shownPageSize() const {
        const QPrinter printer(QPrinter::HighResolution);
        const QRectF inches = printer.paperRect(QPrinter::Inch);
        const double dpi = frame->logicalDpiX() * frame->previewPane()->zoomFactor();
        return {int(inches.width() * dpi), int(inches.height() * dpi)};
    }
};

std::unique_ptr<Fixture> gFixture;
int gPages = 0;

void ShowPane(PreviewPane* pane) {
    // The pane's graphics view paints the recorded page; repaint() does it now, not at idle.
    if (auto* view = pane->findChild<QGraphicsView*>())
        view->viewport()->repaint();
}

// What the user waits for while leafing: the preview composes the pages (it composes them all
// at once, as after Diagnose) and then shows each one in turn.
void BM_PreviewLeafPerPage(benchmark::State& state) {
    PreviewWindow* frame = gFixture->frame;
    PreviewPane* pane = frame->previewPane();
    for (auto _ : state) {
        pane->updatePreview();
        pane->setCurrentPage(1);
        ShowPane(pane);
        for (int page = 2; page <= gPages; ++page) {
            frame->OnCommand(PreviewCommand::Next);
            ShowPane(pane);
        }
    }
    state.SetItemsProcessed(state.iterations() * gPages);
}

// Showing an already composed page: Next and the repaint only.
void BM_PreviewNextOnly(benchmark::State& state) {
    PreviewWindow* frame = gFixture->frame;
    PreviewPane* pane = frame->previewPane();
    int page = pane->currentPage();
    for (auto _ : state) {
        if (page >= gPages) {
            pane->setCurrentPage(1);
            page = 1;
        } else {
            frame->OnCommand(PreviewCommand::Next);
            ++page;
        }
        ShowPane(pane);
    }
}

// The same pages composed once each into an image of the shown size.
void BM_QImagePerPage(benchmark::State& state) {
    const ReportData& data = gFixture->frame->reportData();
    const QSize size = gFixture->shownPageSize();
    const QPrinter printer(QPrinter::HighResolution);
    const QRectF inches = printer.pageRect(QPrinter::Inch);
    const Rect page{0, 0, int(inches.width() * 1440), int(inches.height() * 1440)};
    const double dpi = size.width() / printer.paperRect(QPrinter::Inch).width();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int p = 1; p <= gPages; ++p) {
            image.fill(Qt::white);
            QPainter painter(&image);
            PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(dpi, dpi, 1440));
            ComposeReportPage(canvas, PrinterReportLayout(), page, p, data);
        }
    }
    state.SetItemsProcessed(state.iterations() * gPages);
}

BENCHMARK(BM_PreviewLeafPerPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreviewNextOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Composing the pages into the framework's recorded pages, nothing shown.
void BM_PreviewComposeOnly(benchmark::State& state) {
    PreviewPane* pane = gFixture->frame->previewPane();
    for (auto _ : state)
        pane->updatePreview();
}
BENCHMARK(BM_PreviewComposeOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One page recorded as the framework records it (a QPicture) and played back into an image of
// the shown size: the framework's two steps without its window.
void BM_PicturePlayback(benchmark::State& state) {
    const ReportData& data = gFixture->frame->reportData();
    const QSize size = gFixture->shownPageSize();
    const QPrinter printer(QPrinter::HighResolution);
    const QRectF inches = printer.pageRect(QPrinter::Inch);
    const Rect page{0, 0, int(inches.width() * 1440), int(inches.height() * 1440)};
    const double dpi = printer.resolution();
    QPicture pic;
    {
        QPainter painter(&pic);
        PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(dpi, dpi, 1440));
        ComposeReportPage(canvas, PrinterReportLayout(), page, 2, data);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const double scale = size.width() / (printer.paperRect(QPrinter::Inch).width() * dpi);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.drawPicture(0, 0, pic);
    }
}
BENCHMARK(BM_PicturePlayback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImagePerPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    gFixture = std::make_unique<Fixture>();
    gPages = gFixture->frame->previewPane()->pageCount();
    const QSize shown = gFixture->shownPageSize();
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gFixture.reset();
    const auto leaf = reporter.millis.find("BM_PreviewLeafPerPage");
    const auto image = reporter.millis.find("BM_QImagePerPage");
    const auto next = reporter.millis.find("BM_PreviewNextOnly");
    if (leaf == reporter.millis.end() || image == reporter.millis.end())
        return 0; // a filtered run has nothing to compare
    const double leafPage = leaf->second / gPages, imagePage = image->second / gPages;
    std::printf("%d pages shown at %dx%d px. Preview, composing and showing: %.2f ms a page "
                "(Next on a composed page: %.2f ms); QImage: %.2f ms a page; ratio %.2f "
                "(limits %.1f and %.0f ms)\n",
                gPages, shown.width(), shown.height(), leafPage,
                next != reporter.millis.end() ? next->second : 0.0, imagePage, leafPage / imagePage,
                kLimitRatio, kLimitMillis);
    const bool ok = leafPage <= kLimitRatio * imagePage && leafPage < kLimitMillis;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
