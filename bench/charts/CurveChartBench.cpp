// Redrawing both curve charts of a 5,000-sample case as an axis drag does, against drawing the
// bare polylines of the same points with QPainter on images of the same size. Prints both
// figures and fails when the redraw takes more than 3 times the polylines or more than 8 ms.
#include "CurveFixture.h"
#include "KeepingReporter.h"
#include "canvas/PainterCanvas.h"
#include "charts/CurveChartView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The chart size of a 1920 × 1080 main window.
constexpr int kChartWidth = 1048, kChartHeight = 483;
constexpr int kSamples = 5000;

// Members are built in the order they are declared, so the settings, the curve and each chart
// state have to stand before the views that are constructed with them.
struct Fixture {
    SystemSettings settings;
    GeneratedCurve curve = MakeExpirationCurve(kSamples, 4.5, 9.0);
    CurveChartState vtState;
    CurveChartView vt{CurveChartKind::VolumeTime, settings, vtState};
    CurveChartState fvState;
    CurveChartView fv{CurveChartKind::FlowVolume, settings, fvState};
    Fixture() {
        CaseHeader header = DefaultCaseHeader();
        header.stepVolume = curve.stepVolume;
        const PredictedValues predicted{4.6, 3.8, 9.1, 82.0, 7.9, 5.0, 2.3, 4.1};
        for (CurveChartView* v : {&vt, &fv}) {
            v->resize(kChartWidth, kChartHeight);
            v->setCase(header, curve.samples, predicted);
            // One composition per chart before anything is timed, so the first drawing of each is
            // not counted in the redraw figure.
            v->composeNow();
        }
    }
    // The pixel polyline each chart draws at its current scales.
    QPolygonF devicePoints(const CurveChartView& v) const {
        const ChartDeviceScale device = ChartDeviceScale::ForDpi(v.logicalDpiX(), v.logicalDpiY());
        const Rect plot = ToChartUnits(v.plotRectPixels(), device);
        const CurveChartState& st = v.chartState();
        QPolygonF poly;
        // CurvePoints works in chart units, so each point is divided back into pixels; the added
        // 0.5 puts it at the middle of a pixel. At 3 units per pixel, x = 300 becomes 100.5.
        for (const Point& p :
             CurvePoints(v.kind(), plot, st.units.x, st.units.y, curve.samples, curve.stepVolume))
            poly << QPointF(p.x / device.unitsPerPixelX + 0.5, p.y / device.unitsPerPixelY + 0.5);
        return poly;
    }
};

// Global because the benchmark functions receive nothing but their state. It holds widgets, so
// main creates it after the QApplication and resets it before that object goes.
std::unique_ptr<Fixture> gFixture;

// Sends presses and releases as well as moves. `buttons` is what is held after the event, hence
// NoButton for a release. sendEvent returns once the widget has handled the event, so the next
// call sees its effect.
void SendMove(QWidget& w, QPoint at, Qt::MouseButtons buttons, QEvent::Type type) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The press and the release stay outside the timed loop; one iteration is a move and a redraw of
// both charts together.
void BM_RedrawBothChartsDuringDrag(benchmark::State& state) {
    Fixture& f = *gFixture;
    const Rect p = f.vt.plotRectPixels();
    for (CurveChartView* v : {&f.vt, &f.fv})
        SendMove(*v, {p.left + 200, p.bottom + 5}, Qt::LeftButton, QEvent::MouseButtonPress);
    // Even steps go to p.left + 198 and odd ones to p.left + 202, so no move repeats the position
    // before it, however many iterations run.
    int step = 0;
    for (auto _ : state) {
        // Each move rescales the x axis a little, back and forth.
        const int x = p.left + 200 + (step++ % 2 ? 2 : -2);
        for (CurveChartView* v : {&f.vt, &f.fv}) {
            SendMove(*v, {x, p.bottom + 5}, Qt::LeftButton, QEvent::MouseMove);
            benchmark::DoNotOptimize(v->composeNow().constBits());
        }
    }
    // The library may call this function several times while it settles the iteration count, so
    // each call ends the drag it began.
    for (CurveChartView* v : {&f.vt, &f.fv})
        SendMove(*v, {p.left + 200, p.bottom + 5}, Qt::NoButton, QEvent::MouseButtonRelease);
}

void BM_BarePolylines(benchmark::State& state) {
    Fixture& f = *gFixture;
    const QPolygonF lines[] = {f.devicePoints(f.vt), f.devicePoints(f.fv)};
    // Deep copies, so the lines are drawn over images of the charts' size and format without
    // touching the charts' own.
    QImage images[] = {f.vt.composeNow().copy(), f.fv.composeNow().copy()};
    QPen pen(QColor(0x60, 0x71, 0xB5), 0.0);
    for (auto _ : state) {
        // Each painter ends with its pass through this loop, before the pixels are read below.
        for (int i = 0; i < 2; ++i) {
            QPainter painter(&images[i]);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(pen);
            painter.drawPolyline(lines[i]);
        }
        benchmark::DoNotOptimize(images[0].constBits());
    }
}

BENCHMARK(BM_RedrawBothChartsDuringDrag)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BarePolylines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform when constructed; a value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    gFixture = std::make_unique<Fixture>();
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gFixture.reset();
    const auto redraw = reporter.millis.find("BM_RedrawBothChartsDuringDrag");
    const auto bare = reporter.millis.find("BM_BarePolylines");
    if (redraw == reporter.millis.end() || bare == reporter.millis.end())
        return 0; // a filtered run has nothing to compare
    const double ratio = redraw->second / bare->second;
    std::printf("redraw of both charts: %.3f ms (limit 8 ms); bare polylines: %.3f ms; ratio %.2f "
                "(limit 3)\n",
                redraw->second, bare->second, ratio);
    // Both limits must hold: 7 ms against polylines of 2 ms is under 8 ms, but its ratio of 3.5
    // still gives exit status 1.
    const bool ok = redraw->second <= 8.0 && ratio <= 3.0;
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
