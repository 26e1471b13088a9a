#include "charts/CurveChartView.h"

#include "CurveFixture.h"
#include "TempFolder.h"
#include "canvas/PainterCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A Colour holds red in the lowest byte, then green, then blue: 0x0000C0 is a dark red, not a
// blue.
QColor Rgb(Colour c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // sendEvent delivers the event before it returns, so the effect can be checked at once. button
    // is the one that changed, NoButton for a move, while buttons lists those held.
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A case file as the device download writes it, read back the way the main window does.
struct WrittenCase {
    TempFolder folder;
    CaseHeader header = DefaultCaseHeader();
    CaseResults results;
    std::vector<CurveSample> samples;

    explicit WrittenCase(int count) {
        const GeneratedCurve curve = MakeExpirationCurve(count, 4.2, 8.5);
        // The samples hold step counts, not volumes, so the header must carry the step volume the
        // curve was generated with.
        header.stepVolume = curve.stepVolume;
        SetFieldText(header.fileName, "1.dt");
        results.fvc = 4.2;
        results.sampleCount = count;
        WriteCaseHeader(folder.path(), header);
        AppendCaseResults(folder.path(), "1.dt", results);
        for (const CurveSample& s : curve.samples)
            AppendCurveSample(folder.path(), "1.dt", s);
        samples = ReadCurveSamples(folder.path(), FieldText(header.fileName), results);
    }
};

PredictedValues SomePrediction() {
    return {4.6, 3.8, 9.1, 82.0, 7.9, 5.0, 2.3, 4.1};
}

// Pixels within `tolerance` of the colour on every channel (anti-aliased lines blend).
int CountColour(const QImage& img, const QRect& area, QColor c, int tolerance = 0) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside, hence <=. QRect(0, 0, 700,
    // 30) covers rows 0 to 29.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) <= tolerance &&
                 std::abs(p.green() - c.green()) <= tolerance &&
                 std::abs(p.blue() - c.blue()) <= tolerance;
        }
    return n;
}

} // namespace

class CurveChartViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void dragXHandleHalvesTheUnit();
    void cursorsFollowTheStrips();
    void bothChartsRenderedFromACaseFile();
    void fitToTheTestScalesBothAxesToTheCase();
};

// With CURVEFIT a 2.4 l test fills the chart (axes to 3 l and to the time, volume and flow the case
// and its predicted overlay reach); without it the axes stay at the rule's 10 divisions. A drag
// still rescales; the next case fits again.
void CurveChartViewTest::fitToTheTestScalesBothAxesToTheCase() {
    const GeneratedCurve curve = MakeExpirationCurve(120, 2.4, 5.0);
    CaseHeader header = DefaultCaseHeader();
    header.stepVolume = curve.stepVolume;
    SystemSettings settings;
    CurveChartState vtState, fvState;
    CurveChartView vt(CurveChartKind::VolumeTime, settings, vtState);
    CurveChartView fv(CurveChartKind::FlowVolume, settings, fvState);
    for (CurveChartView* v : {&vt, &fv}) {
        v->resize(652, 400);
        v->setCase(header, curve.samples, PredictedValues{});
        v->composeNow();
    }
    // As today: 0-10 s and 0-10 l, 0-10 l and 0-16 l/s.
    QCOMPARE(qRound(vt.axisMaxima().y), 10);
    QCOMPARE(qRound(fv.axisMaxima().y), 16);

    settings.curveFit = 1;
    for (CurveChartView* v : {&vt, &fv})
        v->composeNow();
    const AxisMaxima vtFit =
        FitAxisMaxima(CurveChartKind::VolumeTime, curve.samples, header.stepVolume, {});
    const AxisMaxima fvFit =
        FitAxisMaxima(CurveChartKind::FlowVolume, curve.samples, header.stepVolume, {});
    QCOMPARE(vtFit.y, 3.0); // 2.4 l and a tenth, up to a whole litre
    QCOMPARE(fvFit.x, 3.0);
    QVERIFY(fvFit.y >= 6.0 && fvFit.y <= 8.0); // about 5 l/s peak, in steps of 2
    QVERIFY(std::abs(vt.axisMaxima().x - vtFit.x) < 0.05);
    QVERIFY(std::abs(vt.axisMaxima().y - 3.0) < 0.05);
    QVERIFY(std::abs(fv.axisMaxima().x - 3.0) < 0.05);
    QVERIFY(std::abs(fv.axisMaxima().y - fvFit.y) < 0.05);

    // A drag rescales as ever and is kept while the case stays.
    const Rect p = vt.plotRectPixels();
    SendMouse(vt, QEvent::MouseButtonPress, {p.left + 100, p.bottom + 5}, Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(vt, QEvent::MouseMove, {p.left + 50, p.bottom + 5}, Qt::NoButton, Qt::LeftButton);
    SendMouse(vt, QEvent::MouseButtonRelease, {p.left + 50, p.bottom + 5}, Qt::LeftButton,
              Qt::NoButton);
    vt.composeNow();
    QVERIFY(vt.axisMaxima().x > 1.9 * vtFit.x);
    vt.composeNow();
    QVERIFY(vt.axisMaxima().x > 1.9 * vtFit.x);
    // Another case (a 4.6 l prediction) fits again, the predicted FVC circle at 6 s in view.
    vt.setCase(header, curve.samples, {4.6, 3.8, 9.1, 82.0, 7.9, 5.0, 2.3, 4.1});
    vt.composeNow();
    QVERIFY(std::abs(vt.axisMaxima().y - 6.0) < 0.05);
    QVERIFY(std::abs(vt.axisMaxima().x - 7.0) < 0.05);
    // No case: the rule's axes.
    vt.clearCase();
    vt.composeNow();
    QCOMPARE(qRound(vt.axisMaxima().y), 10);
}

void CurveChartViewTest::dragXHandleHalvesTheUnit() {
    SystemSettings settings;
    CurveChartState viewState;
    CurveChartView view(CurveChartKind::VolumeTime, settings, viewState);
    view.resize(652, 400);
    view.composeNow();
    const int before = view.chartState().units.x;
    const AxisMaxima maxBefore = view.axisMaxima();
    QSignalSpy dragged(&view, &CurveChartView::axisDragged);

    const Rect p = view.plotRectPixels();
    SendMouse(view, QEvent::MouseButtonPress, {p.left + 100, p.bottom + 5}, Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, {p.left + 50, p.bottom + 5}, Qt::NoButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, {p.left + 50, p.bottom + 5}, Qt::LeftButton,
              Qt::NoButton);
    QCOMPARE(dragged.count(), 1);
    view.composeNow();
    QCOMPARE(view.chartState().units.x, (before + 1) / 2);
    QCOMPARE(view.axisMaxima().y, maxBefore.y);
    QVERIFY(view.axisMaxima().x > 1.99 * maxBefore.x);

    // A move with the right button held, or one outside the strips, changes nothing.
    SendMouse(view, QEvent::MouseButtonPress, {p.left + 100, p.bottom + 5}, Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, {p.left + 300, p.bottom + 5}, Qt::NoButton,
              Qt::LeftButton | Qt::RightButton);
    SendMouse(view, QEvent::MouseMove, {p.left + 300, p.top + 50}, Qt::NoButton, Qt::LeftButton);
    view.composeNow();
    QCOMPARE(view.chartState().units.x, (before + 1) / 2);
    QCOMPARE(dragged.count(), 1);
}

void CurveChartViewTest::cursorsFollowTheStrips() {
    SystemSettings settings;
    CurveChartState viewState;
    CurveChartView view(CurveChartKind::FlowVolume, settings, viewState);
    view.resize(652, 400);
    view.composeNow();
    const Rect p = view.plotRectPixels();
    SendMouse(view, QEvent::MouseMove, {p.left + 200, p.top + 100}, Qt::NoButton, Qt::NoButton);
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    SendMouse(view, QEvent::MouseMove, {p.left - 5, p.top + 100}, Qt::NoButton, Qt::NoButton);
    const Qt::CursorShape hover = view.cursor().shape();
    SendMouse(view, QEvent::MouseButtonPress, {p.left - 5, p.top + 100}, Qt::LeftButton,
              Qt::LeftButton);
    const Qt::CursorShape yDrag = view.cursor().shape();
    SendMouse(view, QEvent::MouseButtonRelease, {p.left - 5, p.top + 100}, Qt::LeftButton,
              Qt::NoButton);
    SendMouse(view, QEvent::MouseButtonPress, {p.left + 100, p.bottom + 5}, Qt::LeftButton,
              Qt::LeftButton);
    const Qt::CursorShape xDrag = view.cursor().shape();
    QVERIFY(hover != Qt::ArrowCursor);
    QVERIFY(yDrag != hover && xDrag != hover && xDrag != yDrag);
}

// Renders both charts of a generated case into one picture (build folder, chart-preview.png) to
// be looked at, and checks what a person would see first.
void CurveChartViewTest::bothChartsRenderedFromACaseFile() {
    SystemSettings settings;
    settings.curveColor = 0x0000C0;
    settings.predicted = 0;
    const WrittenCase c(600);
    QCOMPARE(c.samples.size(), std::size_t{600});

    CurveChartState vtState;
    CurveChartView vt(CurveChartKind::VolumeTime, settings, vtState);
    CurveChartState fvState;
    CurveChartView fv(CurveChartKind::FlowVolume, settings, fvState);
    CaseHeader implausible = c.header;
    implausible.plausible = 0;
    vt.setCase(c.header, c.samples, SomePrediction());
    fv.setCase(implausible, c.samples, SomePrediction());
    QImage picture(700, 2 * 440, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        vt.resize(700, 440);
        fv.resize(700, 440);
        painter.drawImage(0, 0, vt.composeNow());
        painter.drawImage(0, 440, fv.composeNow());
    }
    QVERIFY(picture.save(QStringLiteral(KX30_BINARY_DIR "/chart-preview.png")));

    for (CurveChartView* v : {&vt, &fv}) {
        const QImage& img = v->composeNow();
        const Rect p = v->plotRectPixels();
        const QRect plot(p.left + 2, p.top + 2, p.right - p.left - 4, p.bottom - p.top - 4);
        QCOMPARE(img.pixelColor(2, 2), Rgb(0xF2DED5));
        QVERIFY(CountColour(img, plot, Rgb(settings.bkColor)) > plot.width() * plot.height() / 2);
        QVERIFY2(CountColour(img, plot, Rgb(settings.curveColor), 110) > 100, "curve drawn");
    }
    // The shaded predicted area of the flow-volume chart.
    QVERIFY(CountColour(fv.composeNow(), fv.rect(), Rgb(0xE1E1C8)) > 1000);
    // The red warning title of the implausible case.
    QVERIFY(CountColour(fv.composeNow(), QRect(0, 0, 700, 30), Rgb(0x0000FF), 110) > 20);
    QVERIFY(CountColour(vt.composeNow(), QRect(0, 0, 700, 30), Rgb(0x0000FF), 110) == 0);
}

// Supplies main with the QApplication that widgets need. The moc include below is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(CurveChartViewTest)
#include "CurveChartViewTest.moc"
