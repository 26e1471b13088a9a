// PageCanvas on a QPainter: the screen's off-screen images now, the printer and the print
// preview later. The caller chooses its logical units; the mapping turns them into device pixels.
#pragma once

#include "canvas/CanvasState.h"
#include "canvas/PageCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStaticText>
#include <optional>
#include <vector>

class QPaintDevice;

// device = origin + logical · scale, on each axis.
struct CanvasMapping {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    // unitsPerInch logical units per inch of a device with the given resolution.
    static CanvasMapping ForUnitsPerInch(double dpiX, double dpiY, int unitsPerInch);
    static CanvasMapping ForUnitsPerInch(const QPaintDevice& device, int unitsPerInch);
};

// The face of the charts, the panels and the report.
inline constexpr const char* kTextFace = "宋体";

// The application calls this once at start, before any window draws: the face the texts ask for
// (kTextFace) and the watermark's face are not installed under those names here. kTextFace draws
// Latin letters in a Latin serif face and Chinese characters in the CJK face.
void InstallFontSubstitutions();

// `font` (its size and weight) in kTextFace, for widgets that show values the way the charts do.
QFont InTextFace(QFont font);

// Texts measured and laid out once per text and font, kept from one composition to the next by
// the owner of the canvases (a window that repaints the same labels): a canvas with a cache
// places a text it has met before without shaping it again, and draws a text of one font (ASCII)
// from its prepared layout. A text that mixes fonts is drawn as before: its prepared layout stands
// on a baseline of its own.
class PainterTextCache {
public:
    struct Entry {
        double width = 0;
        std::optional<QStaticText> prepared; // ASCII texts only
    };
    const Entry& get(const QString& line, const QFont& font, const QString& fontKey,
                     const QFontMetricsF& metrics);
    void clear() {
        byFont_.clear();
        layer = {};
    }

    // The picture of the last FillRectsThenLines, with what it was drawn from.
    struct Layer {
        std::vector<Rect> rects;
        std::vector<Colour> colours;
        std::vector<Point> lineEnds;
        Pen linePen;
        double scaleX = 0, scaleY = 0, originX = 0, originY = 0;
        bool smooth = false;
        QRect at;
        QImage image;
    };
    Layer layer;

private:
    QHash<QString, QHash<QString, Entry>> byFont_;
};

class PainterCanvas final : public PageCanvas {
public:
    // The painter must be active on its device and outlive the canvas. The canvas leaves the
    // painter's own save stack as it found it. `texts`, when given, outlives the canvas.
    PainterCanvas(QPainter& painter, CanvasMapping mapping, bool printerOutput = false,
                  PainterTextCache* texts = nullptr);
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas&) = delete;
    PainterCanvas& operator=(const PainterCanvas&) = delete;

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(std::span<const Point> points) override;
    void LineSegments(std::span<const Point> ends) override;
    void FillRectsThenLines(std::span<const Rect> rects, std::span<const Colour> colours,
                            std::span<const Point> lineEnds, const Pen& linePen) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(const Rect& r) override;
    void Polygon(std::span<const Point> points) override;
    void FillSolidRect(int x, int y, int w, int h, Colour colour) override;
    void FillRects(std::span<const Rect> rects, Colour colour) override;

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    Font SelectFont(const Font& font) override;
    Colour SetTextColor(Colour colour) override;
    Colour SetBkColor(Colour colour) override;
    BkMode SetBkMode(BkMode mode) override;
    unsigned SetTextAlign(unsigned flags) override;
    bool SetSmoothing(bool on) override;

    void TextOut(int x, int y, std::string_view text) override;
    using PageCanvas::DrawText;
    int DrawText(std::string_view text, Rect& rect, unsigned format) override;
    Size GetTextExtent(std::string_view text) override;

    void IntersectClipRect(const Rect& r) override;
    void ResetClip() override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;

    void DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) override;
    void DrawSmoothPolyline(std::span<const Point> points, Colour colour) override;
    bool IsPrinterOutput() const override { return printerOutput_; }

    const CanvasMapping& mapping() const { return map_; }

private:
    // The current point is saved and restored with the rest.
    struct State : CanvasState {
        Point current;
    };

    QPointF map(int x, int y) const;
    QPointF mapPixel(int x, int y) const; // rounded to a whole pixel for crisp aliased lines
    QPolygonF mapPoints(std::span<const Point> points) const; // as lines are mapped now
    QRectF mapRect(int x1, int y1, int x2, int y2) const;
    QRect fillPixels(int x, int y, int w, int h) const; // what FillSolidRect fills
    QPen devicePen() const;
    QBrush deviceBrush() const;
    void resolveFont();
    double lineWidth(const QString& line);
    void drawTextLine(const QString& line, QPointF topLeft, double width);

    QPainter& p_;
    CanvasMapping map_;
    bool printerOutput_;
    State st_;
    std::vector<State> saved_;
    int painterSaves_ = 0;
    QFont qfont_;
    QFontMetricsF metrics_;
    PainterTextCache* texts_;
    QString fontKey_; // the font and the device's resolution, for the text cache
};
