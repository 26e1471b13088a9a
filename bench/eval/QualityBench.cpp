// Grading a 5,000-sample case against drawing it: both curve charts composed as the main window
// shows the case, and the bare volume-time polyline alone, the least any drawing of the case costs.
// Every operator new of the grading thread is counted. Prints the figures and fails (exit 1) when
// grading allocates or costs as much as the bare polyline.
#include "AllocationCounter.h"
#include "CurveFixture.h"
#include "KeepingReporter.h"
#include "canvas/PainterCanvas.h"
#include "charts/CurveChartView.h"
#include "eval/TestQuality.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The chart size of a 1920 × 1080 main window, and the curve of the chart benchmark.
constexpr int kChartWidth = 1048, kChartHeight = 483;
// Both the curve generator and the line printed by main use this count.
constexpr int kSamples = 5000;

struct Fixture {
    SystemSettings settings;
    GeneratedCurve curve = MakeExpirationCurve(kSamples, 4.5, 9.0);
    CurveChartState vtState;
    CurveChartState fvState;
    CurveChartView vt{CurveChartKind::VolumeTime, settings, vtState};
    CurveChartView fv{CurveChartKind::FlowVolume, settings, fvState};
    Fixture() {
        CaseHeader header = DefaultCaseHeader();
        header.stepVolume = curve.stepVolume;
        const PredictedValues predicted{4.6, 3.8, 9.1, 82.0, 7.9, 5.0, 2.3, 4.1};
        for (CurveChartView* v : {&vt, &fv}) {
            v->resize(kChartWidth, kChartHeight);
            v->setCase(header, curve.samples, predicted);
            v->composeNow();
        }
    }
};

std::unique_ptr<Fixture> gFixture;
// Stays -1 until BM_GradeCase has run. A filtered run without it therefore passes the "> 0" test
// in main, while the full verdict asks for exactly 0.
long gGradeAllocations = -1;

void BM_GradeCase(benchmark::State& state) {
    const Fixture& f = *gFixture;
    // The counter is never reset, so the loop's share is the difference of two readings. It is a
    // total over all iterations: one allocation in each of 1,000 iterations gives 1000.
    const long before = AllocationCount();
    CountAllocationsHere(true);
    for (auto _ : state) {
        TestQuality q = AssessTestQuality(f.curve.samples, f.curve.stepVolume);
        benchmark::DoNotOptimize(q);
    }
    // Counting stops before state.counters is touched, because adding an entry to that map
    // allocates.
    CountAllocationsHere(false);
    gGradeAllocations = AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(gGradeAllocations);
}

void BM_ComposeBothCharts(benchmark::State& state) {
    Fixture& f = *gFixture;
    for (auto _ : state)
        for (CurveChartView* v : {&f.vt, &f.fv})
            benchmark::DoNotOptimize(v->composeNow().constBits());
}

// The points are computed and the image is made before the loop, so the timing covers only setting
// up the painter and stroking the line.
void BM_BareVolumeTimePolyline(benchmark::State& state) {
    Fixture& f = *gFixture;
    const ChartDeviceScale device =
        ChartDeviceScale::ForDpi(f.vt.logicalDpiX(), f.vt.logicalDpiY());
    const Rect plot = ToChartUnits(f.vt.plotRectPixels(), device);
    const CurveChartState& st = f.vt.chartState();
    QPolygonF line;
    // Dividing by the units per pixel gives pixels, and 0.5 moves the point to the pixel's centre:
    // at 15 units per pixel, p.x = 300 becomes 20.5.
    for (const Point& p :
         VolumeTimePoints(plot, st.units.x, st.units.y, f.curve.samples, f.curve.stepVolume))
        line << QPointF(p.x / device.unitsPerPixelX + 0.5, p.y / device.unitsPerPixelY + 0.5);
    // A deep copy, so the strokes land on an image of the chart's size and not on the one the view
    // composed.
    QImage image = f.vt.composeNow().copy();
    const QPen pen(QColor(0x60, 0x71, 0xB5), 0.0);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.drawPolyline(line);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_GradeCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeBothCharts)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareVolumeTimePolyline)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // The counter must see allocations at all, or a zero below would prove nothing.
    CountAllocationsHere(true);
    // Read after counting is switched on, so the vector's buffer must raise it. DoNotOptimize
    // keeps the compiler from removing the unused allocation.
    const long probe = AllocationCount();
    {
        std::vector<int> v(16);
        benchmark::DoNotOptimize(v.data());
    }
    CountAllocationsHere(false);
    if (AllocationCount() == probe) {
        std::fprintf(stderr, "bench_quality: the allocation counter is not active\n");
        return 1;
    }
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    // A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gFixture = std::make_unique<Fixture>();
    const TestQuality q = AssessTestQuality(gFixture->curve.samples, gFixture->curve.stepVolume);
    std::printf("the case: %d samples, t0 %.4f s, BEV %.4f l, FET %.3f s, FVC %.3f l, last second "
                "%.4f l, acceptable %d\n",
                kSamples, q.t0, q.bev, q.fet, q.fvc, q.lastSecondVolume, q.acceptable ? 1 : 0);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The views must be gone before app is destroyed at the end of main; left to the global's own
    // destruction, they would outlive it.
    gFixture.reset();
    const auto grade = reporter.micros.find("BM_GradeCase");
    const auto charts = reporter.micros.find("BM_ComposeBothCharts");
    const auto line = reporter.micros.find("BM_BareVolumeTimePolyline");
    if (grade == reporter.micros.end() || charts == reporter.micros.end() ||
        line == reporter.micros.end())
        return gGradeAllocations > 0 ? 1 : 0; // a filtered run has nothing to compare
    std::printf("grading: %.2f us, %ld allocations; both charts composed: %.2f us; the bare "
                "volume-time polyline: %.2f us; grading / polyline %.3f (limit below 1)\n",
                grade->second, gGradeAllocations, charts->second, line->second,
                grade->second / line->second);
    // Both limits are strict: one allocation in the whole loop fails, and so does a grading time
    // equal to the polyline's. 20 us against 80 us gives a ratio of 0.25 and passes.
    const bool ok = gGradeAllocations == 0 && grade->second < line->second;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
