// What a font draws, judged by the glyphs and not by family names: which faces draw a text, and
// whether its Latin face is a serif one whose "l" does not look like "1".
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

namespace faceprobe {

// The faces that draw `text` in `font`, one per run of glyphs.
inline QList<QRawFont> FacesOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<QRawFont> faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont();
    return faces;
}

// One character, 64 pixels high, black on white, its ink's bottom-left corner at a fixed point.
inline QImage Glyph(QFont font, QChar c) {
    font.setPixelSize(64);
    const QRect box = QFontMetrics(font).boundingRect(c);
    QImage img(160, 160, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(20 - box.left(), 140 - box.bottom()), QString(c));
    return img;
}

inline bool Inked(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y)) < 128;
}

// The share of the ink of "l" and "1" that only one of them has: about half (0.55) in the CJK
// face's Latin letters, four fifths in a Latin serif face.
inline double LAndOneDiffer(const QFont& font) {
    const QImage l = Glyph(font, QLatin1Char('l')), one = Glyph(font, QLatin1Char('1'));
    int differ = 0, either = 0;
    for (int y = 0; y < l.height(); ++y)
        for (int x = 0; x < l.width(); ++x) {
            const bool a = Inked(l, x, y), b = Inked(one, x, y);
            differ += a != b;
            either += a || b;
        }
    return either ? double(differ) / either : 0.0;
}

// Ink width of one row of a glyph image.
inline int RowInk(const QImage& img, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (Inked(img, x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// Serif feet: the bottom row of "l" is wider than its stem half-way up.
inline bool HasSerifFeet(const QFont& font) {
    const QImage l = Glyph(font, QLatin1Char('l'));
    int top = -1, bottom = -1;
    for (int y = 0; y < l.height(); ++y)
        if (RowInk(l, y) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return top >= 0 && RowInk(l, bottom) >= RowInk(l, (top + bottom) / 2) + 2;
}

// Latin text in a face of its own (one that has no Chinese), Chinese text in a face that has it.
inline bool LatinAndChineseInTheirFaces(const QFont& font) {
    const QChar chinese(0x80BA);
    const QList<QRawFont> latin = FacesOf(QStringLiteral("4.01 (l) FVC [ l/s ]"), font);
    const QList<QRawFont> cjk = FacesOf(QString::fromUtf8("肺活量"), font);
    return latin.size() == 1 && !latin[0].supportsCharacter(chinese) && cjk.size() == 1 &&
           cjk[0].supportsCharacter(chinese);
}

} // namespace faceprobe
