// A 20-case report with the trend slot (11 pages) written as a PDF file by PdfCanvas, against the
// same pages drawn through PainterCanvas on Qt's QPdfWriter. Prints both times and both file
// sizes, and fails when ours is slower than QPdfWriter or larger than 40 KB a page.
#include "CurveFixture.h"
#include "KeepingReporter.h"
#include "TempFolder.h"
#include "canvas/PainterCanvas.h"
#include "canvas/PdfCanvas.h"
#include "reports/ReportPdfExport.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace {

// Case n is dated day n of March 2011 in Fixture, so this count has to stay at 31 or below for the
// dates to be real ones.
constexpr int kCases = 20;
constexpr int kSamples = 1500;
constexpr double kLimitBytesPerPage = 40 * 1024;
// With 0.12 point a unit this gives a scale of 0.12 * 1200 / 72 = 2 writer pixels for each report
// unit.
constexpr int kWriterDpi = 1200;

// Answers no at once, so a question raised during the timed export can't hold up the run.
class SilentPrompter : public Prompter {
public:
    void inform(const UiText&, const UiText&) override { ++messages; }
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
    int messages = 0;
};

// Holds the input that the benchmarks share. It is built once before they run, so the 20 headers
// and 30,000 samples written to disk stay out of the measured times.
struct Fixture {
    TempFolder folder;
    SystemSettings settings;
    LanguageTable texts;
    CaseList cases;
    ReportSelection selection{ReportMode::CasesAndTrend, {}};
    DiagnosisNote note;

    Fixture() {
        settings.hospital = "City Hospital";
        for (int n = 1; n <= kCases; ++n) {
            // The second argument runs from 3.05 for case 1 to 4.00 for case 20, so the cases
            // don't all draw the same curve.
            const GeneratedCurve curve = MakeExpirationCurve(kSamples, 3.0 + n * 0.05, 8.0);
            CaseHeader h = DefaultCaseHeader();
            h.number = n;
            h.plausible = 1;
            h.stepVolume = curve.stepVolume;
            char date[20];
            std::snprintf(date, sizeof date, "2011-03-%02d 09:30", n);
            SetFieldText(h.dateTime, date);
            // The same name, such as "1.dt", goes to the header, the results and each sample
            // below; it ties the three to one case.
            SetFieldText(h.fileName, std::to_string(n) + ".dt");
            WriteCaseHeader(folder.path(), h);
            // The figures are the same for each case. The sample count among them has to match the
            // number of samples appended below.
            CaseResults r{3.5, 2.9, 7.8, 82, 6.5, 4.2, 2.0, 3.6, kSamples, 0};
            AppendCaseResults(folder.path(), std::to_string(n) + ".dt", r);
            for (const CurveSample& s : curve.samples)
                AppendCurveSample(folder.path(), std::to_string(n) + ".dt", s);
        }
        // The scan must follow the writing, since it fills the list from the folder. The selection
        // then takes positions 0 to 19 in that list, not the case numbers 1 to 20.
        ScanCaseFolder(folder.path(), cases);
        for (int i = 0; i < kCases; ++i)
            selection.cases.push_back(i);
        note.date = {2026, 12, 18};
        SetPhysician(note, "Dr Wang");
        SetDiagnosisResult(note, "Normal ventilatory function.");
    }
    // The benchmarks call this before their loops, so putting the data together isn't timed.
    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note};
    }
};

std::unique_ptr<Fixture> gFixture;
// File sizes under the benchmark's name, the same key main uses to find its time in the reporter.
std::map<std::string, double> gBytes;

double FileSize(const std::filesystem::path& p) {
    // With the error code a missing file doesn't throw: the size comes back as the largest
    // uintmax_t, which is far over the page limit.
    std::error_code ec;
    return static_cast<double>(std::filesystem::file_size(p, ec));
}

// Our canvas, written the way QPdfWriter writes: the document, then the file, no sync.
void BM_PdfCanvas(benchmark::State& state) {
    const ReportData data = gFixture->data();
    const auto file = gFixture->folder / "ours.pdf";
    for (auto _ : state) {
        PdfCanvas canvas;
        for (int page = 1; page <= ReportPageCount(data.selection); ++page) {
            canvas.BeginPage();
            ComposeReportPage(canvas, PdfReportLayout(), kPdfReportPage, page, data);
            canvas.EndPage();
        }
        const auto bytes = canvas.Save();
        if (!bytes) {
            state.SkipWithError("the PDF library failed");
            return;
        }
        // The stream closes at the end of each pass, so its last flush is timed and the file is
        // complete when FileSize reads it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
    }
    gBytes["BM_PdfCanvas"] = FileSize(file);
}

void BM_QPdfWriter(benchmark::State& state) {
    const ReportData data = gFixture->data();
    const auto file = gFixture->folder / "qt.pdf";
    // 0.12 point per unit, as on our canvas.
    const double scale = kPdfPointsPerUnit * kWriterDpi / 72.0;
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(file.string()));
        writer.setResolution(kWriterDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the painter's origin is the corner of the sheet, which the zero offsets
        // of the mapping below rely on.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int page = 1; page <= ReportPageCount(data.selection); ++page) {
            // The writer starts with its first page open; a call before page 1 would put a blank
            // page in front.
            if (page > 1)
                writer.newPage();
            PainterCanvas canvas(painter, CanvasMapping{scale, scale, 0, 0});
            ComposeReportPage(canvas, PdfReportLayout(), kPdfReportPage, page, data);
        }
        // Ending the painter completes the PDF file, so that work counts in the time too.
        painter.end();
    }
    gBytes["BM_QPdfWriter"] = FileSize(file);
}

// The export as the program calls it: with the sync and the rename.
void BM_ExportReportPdf(benchmark::State& state) {
    const ReportData data = gFixture->data();
    SilentPrompter prompter;
    for (auto _ : state)
        if (ExportReportPdf(gFixture->folder / "export.pdf", data, prompter) !=
            PdfExportResult::Written)
            state.SkipWithError("export failed");
}

BENCHMARK(BM_PdfCanvas)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QPdfWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ExportReportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    gFixture = std::make_unique<Fixture>();
    // Taken while the fixture still exists, as it is released before the figures are worked out.
    const int pages = ReportPageCount(gFixture->selection);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gFixture.reset();
    const auto ours = reporter.millis.find("BM_PdfCanvas");
    const auto qt = reporter.millis.find("BM_QPdfWriter");
    if (ours == reporter.millis.end() || qt == reporter.millis.end())
        return 0; // a filtered run has nothing to compare
    const double oursBytes = gBytes["BM_PdfCanvas"], qtBytes = gBytes["BM_QPdfWriter"];
    std::printf("%d pages. PdfCanvas: %.2f ms, %.0f bytes (%.1f KB a page, limit 40); "
                "QPdfWriter: %.2f ms, %.0f bytes (%.1f KB a page)\n",
                pages, ours->second, oursBytes, oursBytes / pages / 1024, qt->second, qtBytes,
                qtBytes / pages / 1024);
    // An equal time passes, but the size must be under the limit: at 11 pages, 450,560 bytes
    // already fails.
    const bool ok = ours->second <= qt->second && oursBytes / pages < kLimitBytesPerPage;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
