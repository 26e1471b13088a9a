/*
 * Draws a page canvas's lines, shapes and text through a QPainter, turning logical integer
 * coordinates into device pixels at the moment of drawing. Select and Set calls mostly just store
 * values in the canvas state; pens and brushes are built from it at each draw, while the font is
 * resolved when it changes because its metrics are needed for layout. The clip and the
 * antialiasing hint live in the painter, so saving and restoring must move the canvas state and
 * the painter's own stack together. An optional text cache, owned by the caller, keeps measured
 * texts and one composed picture across canvases.
 */
#include "canvas/PainterCanvas.h"

#include "canvas/LineBreaking.h"

#include <QPaintDevice>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Red sits in the lowest byte, then green, then blue: 0x0000FF is pure red, and the bits above the
// third byte are ignored.
QColor ToQColor(Colour c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Splits one paragraph into lines no wider than maxWidth by the rule every back-end shares.
QStringList WrapLine(const QString& text, const QFontMetricsF& fm, double maxWidth) {
    // Works on whole code points, so that a character stored as a surrogate pair is never cut in
    // two by a line break.
    const QList<uint> ucs4 = text.toUcs4();
    std::vector<char32_t> chars;
    std::vector<QString> pieces;
    std::vector<double> widths;
    for (const uint c : ucs4) {
        chars.push_back(static_cast<char32_t>(c));
        const char32_t one[1] = {static_cast<char32_t>(c)};
        pieces.push_back(QString::fromUcs4(one, 1));
        // Each character is measured alone, so the sum for a line can differ slightly from the
        // width of the same line shaped as a whole. The widths and maxWidth are both in device
        // pixels.
        widths.push_back(fm.horizontalAdvance(pieces.back()));
    }
    QStringList lines;
    for (const LineSpan& span : BreakParagraph(chars, widths, maxWidth)) {
        QString line;
        for (std::size_t k = span.begin; k < span.end; ++k)
            line += pieces[k];
        lines << line;
    }
    return lines;
}

} // namespace

// Gives pixels per logical unit on each axis and leaves the origin at zero. With 96 dpi and 1440
// units per inch the scale is 1/15, so 15 units make one pixel. unitsPerInch must not be zero.
CanvasMapping CanvasMapping::ForUnitsPerInch(double dpiX, double dpiY, int unitsPerInch) {
    CanvasMapping m;
    m.scaleX = dpiX / unitsPerInch;
    m.scaleY = dpiY / unitsPerInch;
    return m;
}

CanvasMapping CanvasMapping::ForUnitsPerInch(const QPaintDevice& device, int unitsPerInch) {
    return ForUnitsPerInch(device.logicalDpiX(), device.logicalDpiY(), unitsPerInch);
}

void InstallFontSubstitutions() {
    // Latin serif first, so that "l" and "1" differ and the text reads as it does in the PDF's
    // Times; the CJK face's own Latin letters are too alike. Chinese falls through to the CJK face.
    const QStringList song{"Liberation Serif", "AR PL UMing CN", "AR PL UMing TW",
                           "AR PL UMing HK"};
    QFont::insertSubstitutions(QString::fromUtf8(kTextFace), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
}

// Takes the font by value, so the caller's own is untouched; the whole family list is replaced,
// and size, weight and style stay.
QFont InTextFace(QFont font) {
    font.setFamilies({QString::fromUtf8(kTextFace)});
    return font;
}

// The limit counts texts under one font key, not over the whole cache; a font that reaches it
// loses all its texts at once and fills up again.
constexpr qsizetype kMaxTextsPerFont = 2048;

// Looks a line up under its font key and measures it only on a miss. fontKey must stand for
// exactly this font and these metrics, because a hit never looks at them and would return a width
// from another font. Use the returned reference at once: a later get may insert into or clear the
// table that holds it.
const PainterTextCache::Entry& PainterTextCache::get(const QString& line, const QFont& font,
                                                     const QString& fontKey,
                                                     const QFontMetricsF& metrics) {
    QHash<QString, Entry>& texts = byFont_[fontKey];
    auto it = texts.find(line);
    if (it == texts.end()) {
        if (texts.size() >= kMaxTextsPerFont)
            texts.clear(); // a bound for a window that shows ever new texts
        Entry e;
        e.width = metrics.horizontalAdvance(line);
        // Only printable ASCII, 0x20 to 0x7E, counts; one other character, a tab included, leaves
        // the entry with a width and no prepared layout, and drawTextLine then takes the drawText
        // path.
        const bool ascii = std::all_of(line.begin(), line.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7F;
        });
        if (ascii && !line.isEmpty()) {
            QStaticText& t = e.prepared.emplace(line);
            // Plain text keeps a label such as "<b>" from being read as markup.
            t.setTextFormat(Qt::PlainText);
            t.setPerformanceHint(QStaticText::AggressiveCaching);
            // Laid out for this font with no transform. The painter must have the same font set
            // when the text is drawn, or Qt lays it out again and the gain is lost.
            t.prepare(QTransform(), font);
        }
        it = texts.insert(line, std::move(e));
    }
    return *it;
}

// The save here is matched by the last restore in the destructor, which gives the caller its
// painter back unchanged. metrics_ starts from a default font only because it needs some value;
// resolveFont replaces it and needs the mapping and the cache pointer already set.
PainterCanvas::PainterCanvas(QPainter& painter, CanvasMapping mapping, bool printerOutput,
                             PainterTextCache* texts)
    : p_(painter), map_(mapping), printerOutput_(printerOutput), metrics_(QFont()), texts_(texts) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    resolveFont();
}

PainterCanvas::~PainterCanvas() {
    // Undoes SaveDC calls that were never restored, so that the restore after the loop meets the
    // constructor's save and not one of theirs.
    while (painterSaves_ > 0) {
        p_.restore();
        --painterSaves_;
    }
    p_.restore();
}

QPointF PainterCanvas::map(int x, int y) const {
    return {map_.originX + x * map_.scaleX, map_.originY + y * map_.scaleY};
}

// Floors toward minus infinity, so the pixel grid is the same on both sides of zero: 2.9 becomes 2
// and -0.3 becomes -1.
QPointF PainterCanvas::mapPixel(int x, int y) const {
    const QPointF p = map(x, y);
    return {std::floor(p.x()), std::floor(p.y())};
}

QRectF PainterCanvas::mapRect(int x1, int y1, int x2, int y2) const {
    return QRectF(map(x1, y1), map(x2, y2)).normalized();
}

// Builds the pen from the selected one at each use. The width follows the horizontal scale alone:
// a width of 30 at 1/15 gives 2 pixels, while 10 gives 0.67 and so the thin pen.
QPen PainterCanvas::devicePen() const {
    if (st_.pen.style == PenStyle::Null)
        return QPen(Qt::NoPen);
    // Logical widths below one pixel draw one pixel, as a thin (cosmetic) pen.
    const double w = st_.pen.width * map_.scaleX;
    QPen pen(ToQColor(st_.pen.colour), w <= 1.0 ? 0.0 : w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (st_.pen.style == PenStyle::Dash) {
        // Dash lengths are counted in pen widths, so the pattern grows with the line.
        pen.setDashPattern({6, 2});
    } else if (st_.pen.style == PenStyle::Dot) {
        // Round caps would lengthen each one-width dot by half a width at both ends and close the
        // gaps between them.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({1, 1});
    }
    return pen;
}

QBrush PainterCanvas::deviceBrush() const {
    return st_.brush.hollow ? QBrush(Qt::NoBrush) : QBrush(ToQColor(st_.brush.colour));
}

void PainterCanvas::MoveTo(int x, int y) {
    st_.current = {x, y};
}

// Draws from the current point and then moves it to the end. The point is kept in logical units,
// so a chain of calls gathers no rounding error. Without smoothing both ends go to whole pixels;
// with it they keep their fractions.
void PainterCanvas::LineTo(int x, int y) {
    p_.setPen(devicePen());
    if (st_.smooth)
        p_.drawLine(map(st_.current.x, st_.current.y), map(x, y));
    else
        p_.drawLine(mapPixel(st_.current.x, st_.current.y), mapPixel(x, y));
    st_.current = {x, y};
}

// Takes the points in pairs, each pair one separate line; an odd last point is ignored.
void PainterCanvas::LineSegments(std::span<const Point> ends) {
    if (ends.size() < 2)
        return;
    // One pen and one call for all: a pen made per segment costs more than the line.
    p_.setPen(devicePen());
    QVector<QLineF> lines;
    lines.reserve(static_cast<qsizetype>(ends.size() / 2));
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2)
        lines.append(st_.smooth ? QLineF(map(ends[i].x, ends[i].y), map(ends[i + 1].x, ends[i + 1].y))
                                : QLineF(mapPixel(ends[i].x, ends[i].y),
                                         mapPixel(ends[i + 1].x, ends[i + 1].y)));
    p_.drawLines(lines);
    // The end of the last complete pair: with 5 points this is index 3, with 4 points also 3.
    st_.current = ends[ends.size() / 2 * 2 - 1];
}

// Fills the rectangles and then draws the line pairs over them, reusing the cached picture when
// nothing it depends on has changed. Without a cache, on printer output, or when the rectangles do
// not tile, the base class does the work. The picture is kept in device pixels, and there is one
// per cache, so two alternating callers would redraw it every time.
void PainterCanvas::FillRectsThenLines(std::span<const Rect> rects, std::span<const Colour> colours,
                                       std::span<const Point> lineEnds, const Pen& linePen) {
    // Kept only where the rectangles tile their bounds exactly (the trend's zones, one above
    // the other): then the picture is opaque and drawing it costs what filling them would.
    QRect bounds;
    long long area = 0;
    std::vector<QRect> pixels;
    for (std::size_t i = 0; i < rects.size() && i < colours.size(); ++i) {
        const Rect& r = rects[i];
        // Uses the same rounding as FillSolidRect, so tiling is judged on the pixels really filled
        // and not on logical sizes.
        const QRect px = fillPixels(r.left, r.top, r.width(), r.height());
        pixels.push_back(px);
        bounds |= px;
        area += static_cast<long long>(px.width()) * px.height();
    }
    // Equal areas are the cheap first test: zones of 10x4 and 10x6 stacked give 40 + 60 = 100, the
    // area of their 10x10 bounds.
    bool tiled = texts_ && !pixels.empty() && !printerOutput_ &&
                 area == static_cast<long long>(bounds.width()) * bounds.height();
    // Area alone does not prove a tiling, since an overlap can make up for a gap; with no pair
    // intersecting as well, each pixel of the bounds is covered exactly once.
    for (std::size_t i = 0; tiled && i < pixels.size(); ++i)
        for (std::size_t j = i + 1; tiled && j < pixels.size(); ++j)
            tiled = !pixels[i].intersects(pixels[j]);
    if (!tiled) {
        PageCanvas::FillRectsThenLines(rects, colours, lineEnds, linePen);
        return;
    }
    // Must come before the picture is made, as devicePen reads the selected pen. The pen stays
    // selected afterwards.
    if (!lineEnds.empty())
        SelectPen(linePen);
    PainterTextCache::Layer& kept = texts_->layer;
    // Whatever can change the picture has to be compared here; a new input must also be stored in
    // Layer below, or a stale picture is drawn. The four-iterator form of std::equal compares
    // lengths too, so lists of different size count as different.
    const bool same = kept.at == bounds && !kept.image.isNull() && kept.linePen == linePen &&
                      kept.smooth == st_.smooth && kept.scaleX == map_.scaleX &&
                      kept.scaleY == map_.scaleY && kept.originX == map_.originX &&
                      kept.originY == map_.originY &&
                      std::equal(kept.rects.begin(), kept.rects.end(), rects.begin(), rects.end()) &&
                      std::equal(kept.colours.begin(), kept.colours.end(), colours.begin(),
                                 colours.end()) &&
                      std::equal(kept.lineEnds.begin(), kept.lineEnds.end(), lineEnds.begin(),
                                 lineEnds.end());
    if (!same) {
        // The format has no transparency and the pixels start undefined, which is sound only
        // because the tiling test proved that every one gets filled.
        QImage image(bounds.size(), QImage::Format_RGB32);
        {
            // The inner block ends this painter before the image is moved into the cache.
            QPainter ip(&image);
            // Lets the same device coordinates serve in the image, whose own origin is the top
            // left of the bounds.
            ip.translate(-bounds.topLeft());
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ip.fillRect(pixels[i], ToQColor(colours[i]));
            ip.setPen(devicePen());
            QVector<QLineF> lines;
            for (std::size_t i = 0; i + 1 < lineEnds.size(); i += 2)
                lines.append(
                    st_.smooth ? QLineF(map(lineEnds[i].x, lineEnds[i].y),
                                        map(lineEnds[i + 1].x, lineEnds[i + 1].y))
                               : QLineF(mapPixel(lineEnds[i].x, lineEnds[i].y),
                                        mapPixel(lineEnds[i + 1].x, lineEnds[i + 1].y)));
            // A new painter has its own hints, so the canvas's current smoothing is carried over
            // for the lines.
            ip.setRenderHint(QPainter::Antialiasing, p_.testRenderHint(QPainter::Antialiasing));
            ip.drawLines(lines);
        }
        // The values go in the order in which Layer declares its members; reordering either side
        // alone would mix them up.
        kept = {{rects.begin(), rects.end()},
                {colours.begin(), colours.end()},
                {lineEnds.begin(), lineEnds.end()},
                linePen,
                map_.scaleX,
                map_.scaleY,
                map_.originX,
                map_.originY,
                st_.smooth,
                bounds,
                std::move(image)};
    }
    p_.drawImage(bounds.topLeft(), kept.image);
    // Leaves the current point where LineSegments would.
    if (lineEnds.size() >= 2)
        st_.current = lineEnds[lineEnds.size() / 2 * 2 - 1];
}

QPolygonF PainterCanvas::mapPoints(std::span<const Point> points) const {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(points.size()));
    for (const Point& pt : points)
        poly << (st_.smooth ? map(pt.x, pt.y) : mapPixel(pt.x, pt.y));
    return poly;
}

// Unlike LineTo it starts at its own first point, not the current one, but it moves the current
// point to its last.
void PainterCanvas::Polyline(std::span<const Point> points) {
    if (points.empty())
        return;
    const QPolygonF poly = mapPoints(points);
    p_.setPen(devicePen());
    p_.drawPolyline(poly);
    st_.current = points.back();
}

void PainterCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    p_.setPen(devicePen());
    p_.setBrush(deviceBrush());
    // The outline lies inside the rectangle, whose right and bottom edges are exclusive.
    const QPointF a = mapPixel(x1, y1), b = mapPixel(x2, y2);
    // An outline of one pixel covers one pixel more than the rectangle it is given, so the far
    // corner moves back by one: corners 0 and 10 paint pixels 0 to 9.
    p_.drawRect(QRectF(a, b - QPointF(1, 1)).normalized());
}

void PainterCanvas::Ellipse(const Rect& r) {
    p_.setPen(devicePen());
    p_.setBrush(deviceBrush());
    p_.drawEllipse(mapRect(r.left, r.top, r.right, r.bottom));
}

// Closes and fills the shape with the selected brush, leaving the current point alone. By the
// odd-even rule, areas enclosed twice stay unfilled.
void PainterCanvas::Polygon(std::span<const Point> points) {
    if (points.empty())
        return;
    const QPolygonF poly = mapPoints(points);
    p_.setPen(devicePen());
    p_.setBrush(deviceBrush());
    p_.drawPolygon(poly, Qt::OddEvenFill);
}

// Rounds the two edges, not the width, so rectangles that share a logical edge meet without a gap
// or an overlap. At a scale of 0.5, spans 0 to 5 and 5 to 10 have edges 0, 3 and 5 and fill pixels
// 0 to 2 and 3 to 4. The minus one is there because QRect's right and bottom are inclusive; a zero
// size therefore gives an empty rectangle.
QRect PainterCanvas::fillPixels(int x, int y, int w, int h) const {
    const QPointF a = map(x, y), b = map(x + w, y + h);
    const QRect r(
        QPoint(static_cast<int>(std::lround(a.x())), static_cast<int>(std::lround(a.y()))),
        QPoint(static_cast<int>(std::lround(b.x())) - 1, static_cast<int>(std::lround(b.y())) - 1));
    return r.normalized();
}

void PainterCanvas::FillSolidRect(int x, int y, int w, int h, Colour colour) {
    p_.fillRect(fillPixels(x, y, w, h), ToQColor(colour));
}

// Fills many rectangles of one colour in a single painter call, dropping those that come to no
// pixels. The painter's pen and brush are left changed, which does no harm because the other
// drawing methods set what they use first.
void PainterCanvas::FillRects(std::span<const Rect> rects, Colour colour) {
    std::vector<QRect> pixels;
    pixels.reserve(rects.size());
    for (const Rect& r : rects) {
        const QRect px = fillPixels(r.left, r.top, r.width(), r.height());
        if (!px.isEmpty())
            pixels.push_back(px);
    }
    if (pixels.empty())
        return;
    // Without a pen and unsmoothed, the painter fills each whole-pixel rectangle as fillRect does.
    const bool smooth = p_.testRenderHint(QPainter::Antialiasing);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setPen(Qt::NoPen);
    p_.setBrush(ToQColor(colour));
    p_.drawRects(pixels.data(), static_cast<int>(pixels.size()));
    // The hint belongs to SetSmoothing, so it goes back to what it was.
    p_.setRenderHint(QPainter::Antialiasing, smooth);
}

// Returns the previous pen, as the other selectors do with their values, so that a caller can put
// it back when done.
Pen PainterCanvas::SelectPen(const Pen& pen) {
    return std::exchange(st_.pen, pen);
}
Brush PainterCanvas::SelectBrush(const Brush& brush) {
    return std::exchange(st_.brush, brush);
}

Font PainterCanvas::SelectFont(const Font& font) {
    // Resolving a font builds and measures Qt fonts, so selecting an equal one again skips it.
    Font previous = std::exchange(st_.font, font);
    if (!(previous == font))
        resolveFont();
    return previous;
}

Colour PainterCanvas::SetTextColor(Colour c) {
    return std::exchange(st_.textColour, c);
}
Colour PainterCanvas::SetBkColor(Colour c) {
    return std::exchange(st_.bkColour, c);
}
BkMode PainterCanvas::SetBkMode(BkMode m) {
    return std::exchange(st_.bkMode, m);
}
unsigned PainterCanvas::SetTextAlign(unsigned f) {
    return std::exchange(st_.align, f);
}

// The hint and st_.smooth must change together: the hint decides how edges are painted, the flag
// whether points are snapped to whole pixels.
bool PainterCanvas::SetSmoothing(bool on) {
    p_.setRenderHint(QPainter::Antialiasing, on);
    return std::exchange(st_.smooth, on);
}

// Turns the logical font into a Qt font and its metrics in device pixels. Both depend on the
// mapping and the device, and text is laid out by metrics_, so this must run after every change of
// st_.font. The escapement is not part of the result; it is applied as a rotation when text is
// drawn.
void PainterCanvas::resolveFont() {
    const Font& f = st_.font;
    QFont q(ToQString(f.face));
    // A weight of 0 means normal; others are held to 1 to 1000, the range Qt accepts.
    q.setWeight(static_cast<QFont::Weight>(
        std::clamp(f.weight == 0 ? kFontWeightNormal : f.weight, 1, 1000)));
    q.setItalic(f.italic);
    q.setStyleStrategy(f.quality == 3 ? QFont::NoAntialias : QFont::PreferDefault);
    const double dpiY = p_.device() ? p_.device()->logicalDpiY() : 96.0;
    // A height of 0 stands for 200 logical units and, like a positive one, is taken as a cell
    // height.
    const double wantedPx = (f.height == 0 ? 200 : std::abs(f.height)) * map_.scaleY;
    // A positive height is the cell (ascent + descent), a negative one the character (em) height.
    double emPx = wantedPx;
    // The ratio of cell to em depends on the face, so it is measured at 100 pixels. If that cell
    // is 116 high, a wanted cell of 16 needs an em of 16 * 100 / 116 = 13.8 pixels.
    if (f.height >= 0) {
        QFont probe = q;
        probe.setPixelSize(100);
        const double cell = QFontMetricsF(probe, p_.device()).height();
        if (cell > 0)
            emPx = wantedPx * 100.0 / cell;
    }
    // Converts pixels to points by the device's resolution: 13.8 pixels at 96 dpi are about 10.3
    // points. The lower bound keeps the size positive, as Qt requires.
    q.setPointSizeF(std::max(0.5, emPx * 72.0 / dpiY));
    if (f.width > 0) {
        // The width asks for an average character width: stretch the face's own to it.
        const double natural = QFontMetricsF(q, p_.device()).horizontalAdvance(QLatin1Char('x'));
        if (natural > 0)
            q.setStretch(std::clamp(
                static_cast<int>(std::lround(100.0 * f.width * map_.scaleX / natural)), 1, 4000));
    }
    qfont_ = q;
    metrics_ = QFontMetricsF(qfont_, p_.device());
    if (texts_)
        fontKey_ = qfont_.key() + QLatin1Char('@') + QString::number(dpiY);
}

// With a cache this also creates the entry that drawTextLine looks up next, so a line is measured
// once.
double PainterCanvas::lineWidth(const QString& line) {
    return texts_ ? texts_->get(line, qfont_, fontKey_, metrics_).width
                  : metrics_.horizontalAdvance(line);
}

// The caller must have set the painter's font and text colour already. width is the line's
// measured width and serves only for the opaque background, which is painted first.
void PainterCanvas::drawTextLine(const QString& line, QPointF topLeft, double width) {
    if (st_.bkMode == BkMode::Opaque && !line.isEmpty())
        p_.fillRect(QRectF(topLeft, QSizeF(width, metrics_.height())), ToQColor(st_.bkColour));
    if (texts_ && !line.isEmpty()) {
        const PainterTextCache::Entry& e = texts_->get(line, qfont_, fontKey_, metrics_);
        if (e.prepared) {
            // Static text is placed by its top left corner, while drawText below takes the
            // baseline, hence the ascent added there.
            p_.drawStaticText(topLeft, *e.prepared);
            return;
        }
    }
    p_.drawText(QPointF(topLeft.x(), topLeft.y() + metrics_.ascent()), line);
}

// Draws one line whose reference point is (x, y). The painter is moved to that point and the
// alignment becomes an offset from it, so slanted text turns about the reference point whatever
// the alignment.
void PainterCanvas::TextOut(int x, int y, std::string_view text) {
    if (text.empty())
        return;
    const QString s = ToQString(text);
    const double w = lineWidth(s);
    double dx = 0;
    // Centre is compared against its full mask and before right, so a centre value that shares a
    // bit with right is not taken for right; baseline and bottom follow the same pattern.
    if ((st_.align & kTaCenter) == kTaCenter)
        dx = -w / 2;
    else if (st_.align & kTaRight)
        dx = -w;
    double dy = 0;
    if ((st_.align & kTaBaseline) == kTaBaseline)
        dy = -metrics_.ascent();
    else if (st_.align & kTaBottom)
        dy = -metrics_.height();
    p_.save();
    p_.setFont(qfont_);
    p_.setPen(ToQColor(st_.textColour));
    p_.translate(map(x, y));
    if (st_.font.escapement != 0)
        p_.rotate(-st_.font.escapement / 10.0);
    drawTextLine(s, QPointF(dx, dy), w);
    p_.restore();
}

// Splits the text into lines, measures them, and then either reports the size or draws. Layout is
// done in device pixels; the rectangle and the returned height are in logical units. The height
// covers all lines, even those cut off by the box.
int PainterCanvas::DrawText(std::string_view text, Rect& rect, unsigned format) {
    const QRectF box = mapRect(rect.left, rect.top, rect.right, rect.bottom);
    QStringList lines;
    QString all = ToQString(text);
    if (format & kDtSingleLine) {
        // The pair is replaced first, so that a Windows line end becomes one space and not two.
        all.replace(QLatin1String("\r\n"), QLatin1String(" "));
        all.replace(QLatin1Char('\n'), QLatin1Char(' '));
        all.replace(QLatin1Char('\r'), QLatin1Char(' '));
        lines << all;
    } else {
        // Dropping carriage returns makes both kinds of line end split alike; an empty line
        // between two breaks still takes up a line.
        all.remove(QLatin1Char('\r'));
        for (const QString& para : all.split(QLatin1Char('\n')))
            lines << ((format & kDtWordBreak) ? WrapLine(para, metrics_, box.width())
                                              : QStringList{para});
    }
    const double lh = metrics_.height();
    double widest = 0;
    std::vector<double> widths;
    widths.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& l : lines) {
        widths.push_back(lineWidth(l));
        widest = std::max(widest, widths.back());
    }
    const double total = lh * static_cast<double>(lines.size());
    const int logicalHeight = static_cast<int>(std::lround(total / map_.scaleY));
    // Measuring only: the right and bottom edges are rewritten and nothing is drawn. The width is
    // rounded up so that the text fits the reported box.
    if (format & kDtCalcRect) {
        rect.right = rect.left + static_cast<int>(std::ceil(widest / map_.scaleX));
        rect.bottom = rect.top + logicalHeight;
        return logicalHeight;
    }
    double y = box.top();
    if (format & kDtSingleLine) {
        if (format & kDtBottom)
            y = box.bottom() - lh;
        else if (format & kDtVCenter)
            y = box.top() + (box.height() - lh) / 2;
    }
    p_.setFont(qfont_);
    p_.setPen(ToQColor(st_.textColour));
    const bool overflows = widest > box.width() || y < box.top() || y + total > box.bottom();
    // The painter's state is saved only for the clip: most texts fit their box.
    const bool clip = !(format & kDtNoClip) && overflows;
    if (clip) {
        // This save is undone before the method returns, so it is not counted in painterSaves_.
        p_.save();
        p_.setClipRect(box, Qt::IntersectClip);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double w = widths[static_cast<std::size_t>(i)];
        double x = box.left();
        if (format & kDtRight)
            x = box.right() - w;
        else if (format & kDtCenter)
            x = box.left() + (box.width() - w) / 2;
        if (st_.font.escapement != 0) {
            // A slanted line (the report's watermark) turns about its own centre, so that a
            // centred text stays centred in its box.
            p_.save();
            p_.translate(x + w / 2, y + lh / 2);
            p_.rotate(-st_.font.escapement / 10.0);
            drawTextLine(lines[i], QPointF(-w / 2, -lh / 2), w);
            p_.restore();
        } else {
            drawTextLine(lines[i], QPointF(x, y), w);
        }
        y += lh;
    }
    if (clip)
        p_.restore();
    return logicalHeight;
}

// Measures directly and not through the cache, so texts that are only measured take no room there.
Size PainterCanvas::GetTextExtent(std::string_view text) {
    if (text.empty())
        return {0, 0};
    const QString s = ToQString(text);
    return {static_cast<int>(std::lround(metrics_.horizontalAdvance(s) / map_.scaleX)),
            static_cast<int>(std::lround(metrics_.height() / map_.scaleY))};
}

void PainterCanvas::IntersectClipRect(const Rect& r) {
    p_.setClipRect(mapRect(r.left, r.top, r.right, r.bottom), Qt::IntersectClip);
}

void PainterCanvas::ResetClip() {
    p_.setClipping(false);
}

// Pushes the canvas state and the painter's state together and returns the new depth, counted from
// 1, which RestoreDC accepts as its argument.
int PainterCanvas::SaveDC() {
    saved_.push_back(st_);
    p_.save();
    ++painterSaves_;
    return static_cast<int>(saved_.size());
}

bool PainterCanvas::RestoreDC(int saved) {
    const int depth = static_cast<int>(saved_.size());
    // With three saves, -1 means level 3 and -2 level 2; 0 and anything out of range fail and
    // change nothing.
    const int target = saved < 0 ? depth + saved + 1 : saved; // -1 is the last save
    if (target < 1 || target > depth)
        return false;
    const Font before = st_.font;
    // Restoring an earlier level also discards the later ones: RestoreDC(1) at depth 3 pops three
    // states, and the painter pops with each one.
    while (static_cast<int>(saved_.size()) >= target) {
        st_ = saved_.back();
        saved_.pop_back();
        p_.restore();
        --painterSaves_;
    }
    // The face drawn with is resolved from the state's font: a font selected since the save must
    // not outlive it (a later SelectFont of the restored font would then change nothing).
    if (!(st_.font == before))
        resolveFont();
    return true;
}

void PainterCanvas::DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) {
    const Point pts[] = {{x1, y1}, {x2, y2}};
    DrawSmoothPolyline(pts, colour);
}

// Draws a thin antialiased line whatever SetSmoothing says, with its own pen, leaving the selected
// pen and the current point as they are.
void PainterCanvas::DrawSmoothPolyline(std::span<const Point> points, Colour colour) {
    if (points.size() < 2)
        return;
    // Half a pixel off the grid: a one-pixel line on whole coordinates would straddle two pixels.
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(points.size()));
    const QPointF half(0.5, 0.5);
    for (const Point& pt : points)
        poly << map(pt.x, pt.y) + half;
    const bool wasSmooth = p_.testRenderHint(QPainter::Antialiasing);
    p_.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ToQColor(colour), 0.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p_.setPen(pen);
    p_.drawPolyline(poly);
    p_.setRenderHint(QPainter::Antialiasing, wasSmooth);
}
