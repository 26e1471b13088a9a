// A user with 10,000 cases over 10 years: building the trend points, and a repaint of the trend
// chart at 150 days shown (scrolling a day each time) against drawing the visible points' bare
// polyline on an image of the same size. Five repetitions; prints min / median / max and fails
// when the median repaint takes more than 3 times the median polyline or more than 8 ms.
#include "KeepingReporter.h"
#include "TrendFixture.h"
#include "canvas/PainterCanvas.h"
#include "charts/TrendChartView.h"
#include "charts/TrendControls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The chart size of the trend dialog on a 1920 × 1080 screen.
constexpr int kChartWidth = 1080, kChartHeight = 560;
constexpr int kCases = 10000;

CaseList TenYears() {
    CaseList list;
    list.reserve(kCases);
    const std::int64_t first = TrendTimeOf("2015-01-01 08:00");
    const CalendarDay day0 = LocalDayOf(first);
    for (int i = 0; i < kCases; ++i) {
        // 3652 days: about 2.7 cases a day, at hours spread over the day.
        const CalendarDay d = CalendarDayAfter(day0, static_cast<int>(i * 3652LL / kCases));
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day,
                      7 + (i * 5) % 14, (i * 17) % 60);
        list.push_back(MakeTrendCase({date, 2.5 + (i % 37) * 0.03}, i + 1));
    }
    return {list.rbegin(), list.rend()}; // newest first
}

struct Fixture {
    CaseList cases = TenYears();
    SystemSettings settings;
    TrendView copy;
    TrendControls controls{cases};
    TrendChartView chart{controls, copy, settings};
    Fixture() {
        controls.view.daysShown = 150;
        controls.view.dayMode = false;
        controls.view.monthMode = true;
        controls.view.origin = TrendTimeOf("2020-03-01 08:00");
        chart.resize(kChartWidth, kChartHeight);
        chart.composeNow();
    }
    // The pixel polyline of the points the last repaint drew.
    QPolygonF visiblePolyline() const {
        const double upx = double(kTrendUnitsPerInch) / chart.logicalDpiX();
        const double upy = double(kTrendUnitsPerInch) / chart.logicalDpiY();
        const TrendFrame frame = TrendFrameOnScreen(kChartWidth, kChartHeight, upx, upy);
        const TrendLayout layout = ComputeTrendLayout(frame, controls.view, controls.points, true,
                                                      ScreenTrendTarget(), TrendTexts{});
        QPolygonF poly;
        for (const Point& p : layout.joins)
            poly << QPointF(p.x / upx + 0.5, p.y / upy + 0.5);
        return poly;
    }
};

std::unique_ptr<Fixture> gFixture;

void BM_BuildTrendPoints(benchmark::State& state) {
    for (auto _ : state) {
        TrendPointList list = BuildTrendPoints(gFixture->cases);
        benchmark::DoNotOptimize(list.points.data());
    }
}

void BM_RepaintAt150Days(benchmark::State& state) {
    Fixture& f = *gFixture;
    int step = 0;
    for (auto _ : state) {
        f.controls.screen = {step++ % 2 ? TrendScroll::Back : TrendScroll::Forward, 1};
        benchmark::DoNotOptimize(f.chart.composeNow().constBits());
    }
    state.counters["visible"] = static_cast<double>(f.copy.visiblePoints.size());
}

// The numbers of one repaint without drawing them: how much of the repaint is ours.
void BM_LayoutAt150Days(benchmark::State& state) {
    Fixture& f = *gFixture;
    const double upx = double(kTrendUnitsPerInch) / f.chart.logicalDpiX();
    const double upy = double(kTrendUnitsPerInch) / f.chart.logicalDpiY();
    const TrendFrame frame = TrendFrameOnScreen(kChartWidth, kChartHeight, upx, upy);
    for (auto _ : state) {
        TrendLayout layout = ComputeTrendLayout(frame, f.controls.view, f.controls.points, true,
                                                ScreenTrendTarget(), TrendTexts{});
        benchmark::DoNotOptimize(layout.joins.data());
    }
}

void BM_BareVisiblePolyline(benchmark::State& state) {
    Fixture& f = *gFixture;
    const QPolygonF line = f.visiblePolyline();
    QImage image = f.chart.composeNow().copy();
    const QPen pen(QColor(255, 0, 255), 0.0);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.drawPolyline(line);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = static_cast<double>(line.size());
}

BENCHMARK(BM_BuildTrendPoints)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RepaintAt150Days)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_LayoutAt150Days)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BareVisiblePolyline)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    gFixture = std::make_unique<Fixture>();
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gFixture.reset();
    const auto build = reporter.millis.find("BM_BuildTrendPoints");
    const auto repaint = reporter.runs.find("BM_RepaintAt150Days");
    const auto bare = reporter.runs.find("BM_BareVisiblePolyline");
    if (repaint == reporter.runs.end() || bare == reporter.runs.end())
        return 0; // a filtered run has nothing to compare
    if (build != reporter.millis.end())
        std::printf("BuildTrendPoints of %d cases: %.3f ms\n", kCases, build->second);
    const KeptFigures r(repaint->second), b(bare->second);
    const double ratio = r.median / b.median;
    std::printf("ms, min / median / max of %zu runs:\n", repaint->second.size());
    std::printf("  bare polyline        %.3f %.3f %.3f\n", b.min, b.median, b.max);
    std::printf("  repaint at 150 days  %.3f %.3f %.3f  %.2f x (limits 3 x and 8 ms)\n", r.min,
                r.median, r.max, ratio);
    const bool ok = r.median <= 8.0 && ratio <= 3.0;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
