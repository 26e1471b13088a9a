// Leafing through the print preview of a 20-case report with the trend slot (11 pages). The
// pane composes a page into an image the first time it is shown (and again after Diagnose, a
// zoom or a new size) and keeps it. Measured: showing each page once from a fresh preview, per
// page, and Next on pages already composed, both against composing the same pages into a QImage
// of the size shown. Five repetitions each; fails when the median of a page shown passes 2 times
// the QImage figure, or Next on a composed page 0.2 times.
#include "CurveFixture.h"
#include "KeepingReporter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "canvas/PainterCanvas.h"
#include "cases/CaseRecord.h"
#include "charts/TrendView.h"
#include "reports/PreviewPane.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportComposer.h"
#include "reports/ReportFlow.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kCases = 20;
constexpr int kSamples = 1500;
constexpr double kLimitShown = 2.0;
constexpr double kLimitNext = 0.2;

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
    // The size a page is shown at: that of the page in view (page 1 is out of view once the
    // leafing benchmarks have left the pane on a later page).
    QSize shownPageSize() const {
        const PreviewPane* pane = frame->previewPane();
        return pane->pageRectInViewport(pane->currentPage()).size();
    }
};

std::unique_ptr<Fixture> gFixture;
int gPages = 0;

void ShowPane(PreviewPane* pane) {
    pane->viewport()->repaint(); // now, not at idle
}

// What the user waits for while leafing through a fresh preview (as after Diagnose): each page
// composed and shown in turn.
void BM_PreviewLeafPerPage(benchmark::State& state) {
    PreviewWindow* frame = gFixture->frame;
    PreviewPane* pane = frame->previewPane();
    for (auto _ : state) {
        frame->ShowPage(1);
        state.PauseTiming();
        pane->invalidate(); // composes page 1 ...
        state.ResumeTiming();
        pane->invalidate(); // ... and so does the timed one, so that each page is composed once
        ShowPane(pane);
        for (int page = 2; page <= gPages; ++page) {
            frame->action(PreviewCommand::Next)->trigger();
            ShowPane(pane);
        }
    }
    state.SetItemsProcessed(state.iterations() * gPages);
}

// Showing a page already composed: Next and the repaint only.
void BM_PreviewNextOnly(benchmark::State& state) {
    PreviewWindow* frame = gFixture->frame;
    PreviewPane* pane = frame->previewPane();
    for (int page = 1; page <= gPages; ++page) { // every page composed before the timing
        frame->ShowPage(page);
        ShowPane(pane);
    }
    frame->ShowPage(1);
    int page = 1;
    for (auto _ : state) {
        if (page >= gPages) {
            frame->ShowPage(1);
            page = 1;
        } else {
            frame->action(PreviewCommand::Next)->trigger();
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
    const ReportPaper paper = ReportDocument::PaperOf(printer);
    const double dpi = gFixture->frame->previewPane()->pixelsPerInch();
    if (size.isEmpty()) { // a figure of nothing drawn would pass the limits for nothing
        std::fprintf(stderr, "no page in view to measure\n");
        std::exit(2);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int p = 1; p <= gPages; ++p) {
            image.fill(Qt::white);
            QPainter painter(&image);
            PainterCanvas canvas(painter, CanvasMapping::ForUnitsPerInch(dpi, dpi, 1440));
            ComposeReportPage(canvas, PrinterReportLayout(), paper.page, p, data);
        }
    }
    state.SetItemsProcessed(state.iterations() * gPages);
}

BENCHMARK(BM_PreviewLeafPerPage)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_PreviewNextOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_QImagePerPage)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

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
    const auto leaf = reporter.runs.find("BM_PreviewLeafPerPage");
    const auto image = reporter.runs.find("BM_QImagePerPage");
    const auto next = reporter.runs.find("BM_PreviewNextOnly");
    if (leaf == reporter.runs.end() || image == reporter.runs.end() || next == reporter.runs.end())
        return 0; // a filtered run has nothing to compare
    const auto perPage = [](const std::vector<double>& runs) {
        std::vector<double> pages;
        for (double ms : runs)
            pages.push_back(ms / gPages);
        return KeptFigures(pages);
    };
    const KeptFigures shownPage = perPage(leaf->second), imagePage = perPage(image->second);
    const KeptFigures nextPage = KeptFigures(next->second);
    std::printf("%d pages shown at %dx%d px; ms a page, min / median / max of %zu runs:\n", gPages,
                shown.width(), shown.height(), leaf->second.size());
    std::printf("  composing into a QImage  %7.3f %7.3f %7.3f\n", imagePage.min, imagePage.median,
                imagePage.max);
    std::printf("  a page shown             %7.3f %7.3f %7.3f  %.2f x (limit %.1f)\n",
                shownPage.min, shownPage.median, shownPage.max, shownPage.median / imagePage.median,
                kLimitShown);
    std::printf("  Next on a composed page  %7.3f %7.3f %7.3f  %.3f x (limit %.1f)\n", nextPage.min,
                nextPage.median, nextPage.max, nextPage.median / imagePage.median, kLimitNext);
    const bool ok = shownPage.median <= kLimitShown * imagePage.median &&
                    nextPage.median <= kLimitNext * imagePage.median;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
