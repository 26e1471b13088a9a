// The one drawing surface of the program: the charts, the trend and the report pages draw only
// through this interface, and each back-end (screen and printer on QPainter, the PDF file) turns
// the operations into its own calls. Plain value types, logical units chosen by the back-end's
// mapping, x to the right and y downwards, text in UTF-8.
#pragma once

#include "base/Colour.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// (left, top) inclusive, (right, bottom) exclusive, as the page composer gives its rectangles.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool operator==(const Rect&) const = default;
};

enum class PenStyle { Solid, Dash, Dot, Null };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1; // logical units; every back-end draws at least one device pixel
    Colour colour = 0x000000;
    bool operator==(const Pen&) const = default;
};

struct Brush {
    bool hollow = false; // a hollow brush fills nothing
    Colour colour = 0xFFFFFF;
    static Brush Hollow() { return {true, 0xFFFFFF}; }
    static Brush Solid(Colour c) { return {false, c}; }
    bool operator==(const Brush&) const = default;
};

inline constexpr int kFontWeightNormal = 400;
inline constexpr int kFontWeightBold = 700;

// A font request: height is the cell height in logical units, width the average character width
// (0 = the face's own), escapement the text angle in tenths of a degree, counter-clockwise.
struct Font {
    std::string face = "宋体";
    int height = 200;
    int width = 0;
    int escapement = 0;
    int weight = kFontWeightNormal;
    int quality = 0;
    int pitchAndFamily = 0;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

enum class BkMode { Transparent = 1, Opaque = 2 };

// Text alignment flags of TextOut: the reference point is the box's left/centre/right and
// top/baseline/bottom.
inline constexpr unsigned kTaLeft = 0x00;
inline constexpr unsigned kTaRight = 0x02;
inline constexpr unsigned kTaCenter = 0x06;
inline constexpr unsigned kTaTop = 0x00;
inline constexpr unsigned kTaBottom = 0x08;
inline constexpr unsigned kTaBaseline = 0x18;

// DrawText format bits. Vertical centring and bottom alignment apply to single-line text only.
inline constexpr unsigned kDtLeft = 0x000;
inline constexpr unsigned kDtCenter = 0x001;
inline constexpr unsigned kDtRight = 0x002;
inline constexpr unsigned kDtVCenter = 0x004;
inline constexpr unsigned kDtBottom = 0x008;
inline constexpr unsigned kDtWordBreak = 0x010;
inline constexpr unsigned kDtSingleLine = 0x020;
inline constexpr unsigned kDtNoClip = 0x100;
inline constexpr unsigned kDtCalcRect = 0x400;

class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    // Lines with the current pen.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Connected segments through the points with the current pen; the current point ends at the
    // last one.
    virtual void Polyline(std::span<const Point> points) {
        if (points.empty())
            return;
        MoveTo(points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i)
            LineTo(points[i].x, points[i].y);
    }
    // Each rectangle filled with its colour, then separate segments with `linePen` over them
    // (`lineEnds` as LineSegments takes them; with any, `linePen` stays selected). A back-end
    // may keep the picture for the next call with the same arguments (a window repainting the
    // same zones).
    virtual void FillRectsThenLines(std::span<const Rect> rects, std::span<const Colour> colours,
                                    std::span<const Point> lineEnds, const Pen& linePen) {
        for (std::size_t i = 0; i < rects.size() && i < colours.size(); ++i)
            FillRect(rects[i], colours[i]);
        if (lineEnds.empty())
            return;
        SelectPen(linePen);
        LineSegments(lineEnds);
    }
    // Separate segments with the current pen, `ends` holding each one's start and end in turn;
    // the current point ends at the last end.
    virtual void LineSegments(std::span<const Point> ends) {
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            MoveTo(ends[i].x, ends[i].y);
            LineTo(ends[i + 1].x, ends[i + 1].y);
        }
    }

    // Outlined with the current pen and filled with the current brush.
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    virtual void Ellipse(const Rect& r) = 0;
    virtual void Polygon(std::span<const Point> points) = 0;

    // Filled without outline, current brush untouched.
    virtual void FillSolidRect(int x, int y, int w, int h, Colour colour) = 0;
    void FillRect(const Rect& r, Colour colour) {
        FillSolidRect(r.left, r.top, r.width(), r.height(), colour);
    }
    // Many rectangles of one colour, as FillRect would fill them one by one.
    virtual void FillRects(std::span<const Rect> rects, Colour colour) {
        for (const Rect& r : rects)
            FillRect(r, colour);
    }

    // Each select returns the previous value so that the caller can restore it.
    virtual Pen SelectPen(const Pen& pen) = 0;
    virtual Brush SelectBrush(const Brush& brush) = 0;
    Brush SelectStockHollowBrush() { return SelectBrush(Brush::Hollow()); }
    virtual Font SelectFont(const Font& font) = 0;
    virtual Colour SetTextColor(Colour colour) = 0;
    virtual Colour SetBkColor(Colour colour) = 0;
    virtual BkMode SetBkMode(BkMode mode) = 0;
    virtual unsigned SetTextAlign(unsigned flags) = 0;
    // Anti-aliasing of later lines, outlines and fills (a no-op where the back-end has none).
    virtual bool SetSmoothing(bool on) = 0;

    // One line of text at the reference point, honouring the text alignment.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // Text laid out in the rectangle by the kDt* bits; returns the text's height. With
    // kDtCalcRect nothing is drawn and rect's right and bottom become the text's extent.
    virtual int DrawText(std::string_view text, Rect& rect, unsigned format) = 0;
    int DrawText(std::string_view text, const Rect& rect, unsigned format) {
        Rect r = rect;
        return DrawText(text, r, format);
    }
    virtual Size GetTextExtent(std::string_view text) = 0;

    // Limits later drawing to the rectangle (intersected with any limit in force) until
    // ResetClip. Back-ends without clipping ignore both.
    virtual void IntersectClipRect(const Rect& r) = 0;
    virtual void ResetClip() = 0;

    // Save and restore pens, brush, font, colours, modes, alignment, smoothing and clipping.
    virtual int SaveDC() = 0;
    virtual bool RestoreDC(int saved) = 0;

    // An anti-aliased line one device pixel wide in an opaque colour, whatever the current pen.
    virtual void DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) = 0;
    // The same for connected segments through the points (a long curve in one call).
    virtual void DrawSmoothPolyline(std::span<const Point> points, Colour colour) {
        for (std::size_t i = 1; i < points.size(); ++i)
            DrawSmoothLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour);
    }

    // True while rendering for paper; false on the screen, in the preview and in the PDF.
    virtual bool IsPrinterOutput() const = 0;
};

// Restores the pen, brush and font a drawing routine selected, whatever way it leaves.
class CanvasStateGuard {
public:
    explicit CanvasStateGuard(PageCanvas& canvas) : canvas_(canvas), saved_(canvas.SaveDC()) {}
    ~CanvasStateGuard() { canvas_.RestoreDC(saved_); }
    CanvasStateGuard(const CanvasStateGuard&) = delete;
    CanvasStateGuard& operator=(const CanvasStateGuard&) = delete;

private:
    PageCanvas& canvas_;
    int saved_;
};
