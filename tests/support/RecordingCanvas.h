// A PageCanvas that records what is drawn, with the pen, brush, text colour and clipping in
// force at each call, for tests of drawing routines.
#pragma once

#include "canvas/PageCanvas.h"

#include <string>
#include <vector>

struct CanvasCall {
    std::string op; // "LineTo", "Rectangle", "Ellipse", "Polygon", "FillSolidRect", "TextOut",
                    // "DrawText", "DrawSmoothLine", "DrawSmoothPolyline", "Polyline"
    std::vector<Point> points;
    Rect rect;
    std::string text;
    unsigned format = 0;
    Colour colour = 0; // fill colour, smooth line colour or text colour
    Pen pen;
    Brush brush;
    Font font;
    bool clipped = false;
    Rect clip;
    bool smooth = false;
};

class RecordingCanvas : public PageCanvas {
public:
    std::vector<CanvasCall> calls;

    // Calls of one operation, in order.
    std::vector<CanvasCall> ops(const std::string& op) const;
    int depth() const { return static_cast<int>(saved_.size()); }

    void MoveTo(int x, int y) override { st_.current = {x, y}; }
    void LineTo(int x, int y) override;
    void Polyline(std::span<const Point> points) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(const Rect& r) override;
    void Polygon(std::span<const Point> points) override;
    void FillSolidRect(int x, int y, int w, int h, Colour colour) override;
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
    // Every character is 100 × 200 units.
    Size GetTextExtent(std::string_view text) override;
    void IntersectClipRect(const Rect& r) override;
    void ResetClip() override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;
    void DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) override;
    void DrawSmoothPolyline(std::span<const Point> points, Colour colour) override;
    bool IsPrinterOutput() const override { return false; }

    struct State {
        Pen pen;
        Brush brush;
        Font font;
        Colour textColour = 0;
        Colour bkColour = 0xFFFFFF;
        BkMode bkMode = BkMode::Opaque;
        unsigned align = 0;
        bool smooth = false;
        bool clipped = false;
        Rect clip;
        Point current;
    };
    const State& state() const { return st_; }

private:
    CanvasCall make(const std::string& op) const;
    State st_;
    std::vector<State> saved_;
};
