/*
 * Draws text, lines and filled rectangles through a PainterCanvas onto an in-memory white image,
 * then checks the result by where the non-white pixels lie. A Page bundles image, painter and
 * canvas; a test draws on its canvas, calls done() to end painting, and passes the returned image
 * to Ink for a bounding box. Coordinates go in as logical units and come out as pixels, 15 to 1,
 * so expected values are written as 15 * pixel. Areas passed to Ink separate the several drawings
 * that share one page.
 */
#include "canvas/PainterCanvas.h"

#include "FaceProbe.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

namespace {

// Red sits in the lowest byte, so 0xFF0000 further down is blue.
constexpr Colour kRed = 0x0000FF;
constexpr int kUnitsPerPixel = 15; // 1440 units per inch at 96 dpi

// A white image with a canvas at 1440 units per inch on it.
struct Page {
    // In logical units the image is 6300 wide and 4500 high.
    QImage image{420, 300, QImage::Format_RGB32};
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<PainterCanvas> canvas;
    explicit Page(PainterTextCache* texts = nullptr) {
        // A new QImage holds undefined pixels, which Ink would count as drawing.
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        canvas = std::make_unique<PainterCanvas>(
            *painter, CanvasMapping::ForUnitsPerInch(96, 96, 1440), false, texts);
    }
    // Ends painting before the pixels are read. The canvas goes first because it draws through the
    // painter, and the painter before the image is used. Afterwards page.canvas is null and a
    // PageCanvas reference taken from it dangles, so all drawing and measuring must come before
    // this call. The returned reference is valid as long as the Page.
    const QImage& done() {
        canvas.reset();
        painter.reset();
        return image;
    }
};

// One dark channel is enough: pure red counts because its green and blue are 0. Pale antialiasing
// fringes with every channel at 200 or more do not count.
bool IsInk(QRgb p) {
    return qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200;
}

// Bounding box of everything not (nearly) white.
QRect Ink(const QImage& img, QRect area = {}) {
    // A default QRect is null and stands for the whole image.
    if (area.isNull())
        area = img.rect();
    // Starts null, and united() with a null rectangle gives the other one, so the first ink pixel
    // sets the box. With no ink the result stays null, which callers test with isNull().
    QRect box;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(img.pixel(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

// Qt Test runs the private slots in the order declared here, so a new test must be added to this
// list to run.
class PainterCanvasTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so the substitutions are in place before a test makes a
    // font.
    void initTestCase() { InstallFontSubstitutions(); }
    void logicalUnitsMapToPixels();
    void penWidthsAndClipping();
    void chineseFaceHasChineseGlyphs();
    void latinInASerifFaceWhereLAndOneDiffer();
    void textSizesFollowTheFont();
    void drawTextAlignment();
    void textOutAlignmentAndEscapement();
    void drawTextTurnsByTheEscapementAboutItsCentre();
    void keptTextsAndFilledRectanglesDrawTheSamePixels();
};

void PainterCanvasTest::logicalUnitsMapToPixels() {
    Page page;
    // The last two arguments are width and height: 1440 / 15 = 96 pixels and 720 / 15 = 48.
    page.canvas->FillSolidRect(1440, 1440, 1440, 720, kRed);
    const QImage& img = page.done();
    QCOMPARE(Ink(img), QRect(96, 96, 96, 48));
    QCOMPARE(img.pixelColor(100, 100), QColor(255, 0, 0));
}

void PainterCanvasTest::penWidthsAndClipping() {
    Page page;
    PageCanvas& c = *page.canvas;
    c.SelectPen({PenStyle::Solid, 1, kRed}); // below one pixel: one pixel
    c.MoveTo(0, 15 * 10);
    c.LineTo(15 * 100, 15 * 10);
    c.SelectPen({PenStyle::Solid, 30, kRed}); // two pixels
    c.MoveTo(0, 15 * 20);
    c.LineTo(15 * 100, 15 * 20);

    const int saved = c.SaveDC();
    // A Rect holds corners, unlike FillSolidRect's sizes: the clip is pixels 200..250 by 100..150.
    // The blue fill below covers 150..350 by 50..250, so only a 50 by 50 square at (200, 100) may
    // remain.
    c.IntersectClipRect({15 * 200, 15 * 100, 15 * 250, 15 * 150});
    c.SelectPen({PenStyle::Solid, 1, 0x00FF00});
    c.FillSolidRect(15 * 150, 15 * 50, 15 * 200, 15 * 200, 0xFF0000);
    QVERIFY(c.RestoreDC(saved));
    QCOMPARE(c.SelectPen({}).colour, kRed);                          // the pen of before the save
    c.FillSolidRect(15 * 300, 15 * 250, 15 * 10, 15 * 10, 0xFF0000); // no clip any more
    // The first restore used up the saved state, so the same number is refused now.
    QVERIFY(!c.RestoreDC(saved));

    const QImage& img = page.done();
    QCOMPARE(Ink(img, QRect(0, 0, 150, 15)).height(), 1);
    QCOMPARE(Ink(img, QRect(0, 15, 150, 10)).height(), 2);
    QCOMPARE(Ink(img, QRect(140, 40, 150, 200)), QRect(200, 100, 50, 50));
    QCOMPARE(Ink(img, QRect(290, 240, 110, 60)), QRect(300, 250, 10, 10));
}

void PainterCanvasTest::chineseFaceHasChineseGlyphs() {
    // The substitution, not a family name, is what matters: the face must draw Chinese text.
    const QFont font(QStringLiteral("宋体"));
    QVERIFY(QFontMetrics(font).inFont(QChar(0x4E2D)));
    Page page;
    page.canvas->SelectFont({"宋体", 400});
    page.canvas->TextOut(150, 150, "中文");
    QVERIFY(Ink(page.done()).width() > 20);
}

void PainterCanvasTest::latinInASerifFaceWhereLAndOneDiffer() {
    const QFont font(QString::fromUtf8(kTextFace));
    QVERIFY(faceprobe::LatinAndChineseInTheirFaces(font));
    const double differ = faceprobe::LAndOneDiffer(font);
    QVERIFY2(differ > 0.7, qPrintable(QString::number(differ)));
    QVERIFY(faceprobe::HasSerifFeet(font));
}

void PainterCanvasTest::textSizesFollowTheFont() {
    Page page;
    PageCanvas& c = *page.canvas;
    c.SelectFont({"宋体", 200, 90});
    const Size narrow = c.GetTextExtent("0123456789");
    // Sizes may be off by one pixel, 15 units, from rounding to the pixel grid.
    QVERIFY2(std::abs(narrow.cy - 200) <= kUnitsPerPixel, "cell height in logical units");
    QVERIFY2(std::abs(narrow.cx - 900) <= 200, "about ten average widths");
    c.SelectFont({"宋体", 200, 180});
    const Size wide = c.GetTextExtent("0123456789");
    // The third Font value doubles from 90 to 180, so the width should about double while the
    // height stays.
    QVERIFY(wide.cx > 1.6 * narrow.cx && wide.cx < 2.4 * narrow.cx);
    QCOMPARE(wide.cy, narrow.cy);
    c.SelectFont({"宋体", 400});
    QVERIFY(std::abs(c.GetTextExtent("x").cy - 400) <= kUnitsPerPixel);
    QCOMPARE(c.GetTextExtent(""), (Size{0, 0}));

    Rect r{0, 0, 0, 0};
    // kDtCalcRect writes the measured size into r. Two lines of 400 give a height near 800, and
    // the longer line, "cdef", sets the right edge. The bottom equals the height only because r
    // starts at 0.
    const int h = c.DrawText("ab\ncdef", r, kDtCalcRect);
    QCOMPARE(r.bottom, h);
    QVERIFY(std::abs(h - 800) <= 2 * kUnitsPerPixel);
    QVERIFY(std::abs(r.right - c.GetTextExtent("cdef").cx) <= kUnitsPerPixel);
    QVERIFY(Ink(page.done()).isNull()); // measuring draws nothing
}

void PainterCanvasTest::drawTextAlignment() {
    Page page;
    PageCanvas& c = *page.canvas;
    c.SelectFont({"宋体", 300});
    c.SetBkMode(BkMode::Transparent);
    const Rect box{15 * 20, 15 * 20, 15 * 380, 15 * 80}; // pixels 20..380 × 20..80
    c.DrawText("88", box, kDtCenter | kDtVCenter | kDtSingleLine);
    c.DrawText("88", Rect{15 * 20, 15 * 100, 15 * 380, 15 * 160},
               kDtRight | kDtBottom | kDtSingleLine);
    // Vertical centring needs a single line; without it the text stays at the top.
    c.DrawText("88", Rect{15 * 20, 15 * 180, 15 * 380, 15 * 280}, kDtVCenter);
    const QImage& img = page.done();
    // The three boxes lie in separate bands of rows, 0..89, 90..169 and 170..299, so each Ink call
    // sees one text.
    const QRect centred = Ink(img, QRect(0, 0, 400, 90));
    QVERIFY(std::abs(centred.center().x() - 200) <= 2);
    QVERIFY(std::abs(centred.center().y() - 50) <= 4);
    const QRect right = Ink(img, QRect(0, 90, 400, 80));
    QVERIFY(right.right() <= 380 && right.right() >= 374);
    QVERIFY(right.bottom() <= 160 && right.bottom() >= 150);
    const QRect top = Ink(img, QRect(0, 170, 400, 130));
    QVERIFY(top.left() >= 20 && top.left() <= 24);
    // Centred in 180..280, text of about 20 pixels would start near 220, so this range rules
    // centring out.
    QVERIFY(top.top() >= 180 && top.top() <= 190);
}

void PainterCanvasTest::textOutAlignmentAndEscapement() {
    Page page;
    PageCanvas& c = *page.canvas;
    c.SelectFont({"宋体", 300});
    c.SetBkMode(BkMode::Transparent);
    // SetTextAlign returns the previous setting, here that of a new canvas.
    QCOMPARE(c.SetTextAlign(kTaCenter | kTaTop), kTaLeft | kTaTop);
    c.TextOut(15 * 100, 15 * 20, "LLLL");
    c.SetTextAlign(kTaRight | kTaBottom);
    c.TextOut(15 * 390, 15 * 90, "LLLL");
    c.SetTextAlign(kTaLeft | kTaTop);
    Font up{"宋体", 300};
    // Escapement is in tenths of a degree: 900 is a quarter turn, so the text climbs from y 290.
    up.escapement = 900; // rising text
    c.SelectFont(up);
    c.TextOut(15 * 100, 15 * 290, "LLLLLL");
    // Opaque mode fills the text's cell with the background colour.
    c.SelectFont({"宋体", 300});
    c.SetBkMode(BkMode::Opaque);
    c.SetBkColor(0x00FF00);
    c.TextOut(15 * 250, 15 * 200, "L");
    const QImage& img = page.done();
    const QRect centred = Ink(img, QRect(0, 0, 200, 60));
    QVERIFY(std::abs(centred.center().x() - 100) <= 2);
    const QRect right = Ink(img, QRect(200, 0, 200, 100));
    QVERIFY(right.right() <= 390 && right.right() >= 385);
    QVERIFY(right.bottom() <= 90);
    const QRect rotated = Ink(img, QRect(80, 110, 100, 190));
    QVERIFY(rotated.height() > 2 * rotated.width());
    QVERIFY(rotated.bottom() <= 290 + 2);
    // One pixel inside the cell's top left corner, where the letter leaves the background visible.
    QCOMPARE(img.pixelColor(251, 201), QColor(0, 255, 0));
}

// The report's watermark is a centred DrawText in a font of escapement 450: it rises at 45
// degrees and stays centred in its box.
void PainterCanvasTest::drawTextTurnsByTheEscapementAboutItsCentre() {
    Page page;
    PageCanvas& c = *page.canvas;
    Font slanted{"宋体", 600};
    slanted.escapement = 450;
    c.SelectFont(slanted);
    c.SetBkMode(BkMode::Transparent);
    c.DrawText("LLLLLL", Rect{15 * 60, 15 * 50, 15 * 360, 15 * 250},
               kDtCenter | kDtVCenter | kDtSingleLine);
    const QImage& img = page.done();
    const QRect ink = Ink(img);
    QVERIFY(!ink.isNull());
    // Level text is many times wider than high; at 45 degrees its box is nearly square.
    QVERIFY2(ink.height() * 10 > ink.width() * 7,
             qPrintable(QString("%1 x %2").arg(ink.width()).arg(ink.height())));
    // The box spans pixels 60..360 by 50..250, so its centre is (210, 150).
    QVERIFY(std::abs(ink.center().x() - 210) <= 4);
    QVERIFY(std::abs(ink.center().y() - 150) <= 6);
    // Rising to the right: the left end lies lower than the right end.
    const QRect leftEnd = Ink(img, QRect(ink.left(), ink.top(), ink.width() / 4, ink.height()));
    const QRect rightEnd =
        Ink(img, QRect(ink.right() - ink.width() / 4, ink.top(), ink.width() / 4, ink.height()));
    // Pixel y grows downwards, so a larger y is lower. Text falling at 45 degrees would pass the
    // checks above; only this one tells the direction.
    QVERIFY(leftEnd.center().y() > rightEnd.center().y() + ink.height() / 3);
}

// A window keeps its texts laid out between paints and fills many squares in one call: the
// pixels are those of texts shaped anew and squares filled one by one.
void PainterCanvasTest::keptTextsAndFilledRectanglesDrawTheSamePixels() {
    const auto draw = [](PainterCanvas& c, bool together) {
        c.SetBkMode(BkMode::Transparent);
        const Font faces[] = {{"宋体", 200, 0, 0, kFontWeightNormal},
                              {"宋体", -260, 0, 0, kFontWeightBold},
                              {"Times New Roman", 180, 0, 0, kFontWeightNormal}};
        int y = 100;
        for (const Font& f : faces) {
            c.SelectFont(f);
            // The same strings recur across faces and formats, so a kept layout reused for the
            // wrong one would change the pixels.
            for (unsigned format : {kDtLeft | kDtSingleLine, kDtCenter | kDtSingleLine,
                                    kDtRight | kDtSingleLine | kDtVCenter, kDtWordBreak}) {
                Rect box{100, y, 2900, y + 400};
                c.DrawText("Personal best Value: 3200   ml 12mo. 最佳值", box, format);
                Rect latin{3000, y, 5900, y + 400};
                c.DrawText("Personal best Value: 3200   l/min", latin, format);
                y += 450;
            }
        }
        // The edges mostly fall between pixels, 4000 / 15 = 266.67 for one, so both ways of
        // filling must round alike. The last rectangle has zero width and must also come out the
        // same.
        const std::vector<Rect> squares{{4000, 300, 4100, 400},
                                        {4207, 517, 4307, 617},
                                        {4413, 733, 4523, 843},
                                        {4000, 4000, 4000, 4100}};
        if (together)
            c.FillRects(squares, 0x000000);
        else
            for (const Rect& r : squares)
                c.FillRect(r, 0x000000);
    };
    Page plain;
    draw(*plain.canvas, false);
    // Declared before the pages that use it, so it is destroyed after their canvases.
    PainterTextCache texts;
    Page first(&texts);
    draw(*first.canvas, true);
    Page again(&texts); // every text met before
    draw(*again.canvas, true);
    const QImage& reference = plain.done();
    // Three blank images would be equal too, so the reference must contain drawing.
    QVERIFY(Ink(reference).width() > 100);
    QCOMPARE(first.done(), reference);
    QCOMPARE(again.done(), reference);
}

// Supplies main() with the application object that fonts need. The moc include after it is
// required because a Q_OBJECT class is declared in a source file.
QTEST_MAIN(PainterCanvasTest)
#include "PainterCanvasTest.moc"
