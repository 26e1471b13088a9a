// A canvas that passes every call on to another and keeps the texts drawn, in the order they are
// drawn (the order a PDF of the same page holds them): the preview gives a screen reader the
// page's words this way while it composes the page's picture.
#pragma once

#include "canvas/PageCanvas.h"

#include <string>
#include <vector>

// Holds no drawing state of its own: the selected pen, brush, font, colours, clip and saved states
// live in the target, and what the target returns goes back to the caller unchanged. A call that
// draws text must go through keep() as well as on to the target, or its words are missing from
// texts().
class TextCollectingCanvas : public PageCanvas {
public:
    explicit TextCollectingCanvas(PageCanvas& target) : target_(target) {}

    // The texts drawn so far (a measurement with kDtCalcRect draws none).
    const std::vector<std::string>& texts() const { return texts_; }

    void MoveTo(int x, int y) override { target_.MoveTo(x, y); }
    void LineTo(int x, int y) override { target_.LineTo(x, y); }
    void Polyline(std::span<const Point> points) override { target_.Polyline(points); }
    void Rectangle(int x1, int y1, int x2, int y2) override { target_.Rectangle(x1, y1, x2, y2); }
    void Ellipse(const Rect& r) override { target_.Ellipse(r); }
    void Polygon(std::span<const Point> points) override { target_.Polygon(points); }
    void FillSolidRect(int x, int y, int w, int h, Colour colour) override {
        target_.FillSolidRect(x, y, w, h, colour);
    }
    void FillRects(std::span<const Rect> rects, Colour colour) override {
        target_.FillRects(rects, colour);
    }
    Pen SelectPen(const Pen& pen) override { return target_.SelectPen(pen); }
    Brush SelectBrush(const Brush& brush) override { return target_.SelectBrush(brush); }
    Font SelectFont(const Font& font) override { return target_.SelectFont(font); }
    Colour SetTextColor(Colour colour) override { return target_.SetTextColor(colour); }
    Colour SetBkColor(Colour colour) override { return target_.SetBkColor(colour); }
    BkMode SetBkMode(BkMode mode) override { return target_.SetBkMode(mode); }
    unsigned SetTextAlign(unsigned flags) override { return target_.SetTextAlign(flags); }
    bool SetSmoothing(bool on) override { return target_.SetSmoothing(on); }
    // The text is kept whatever the position or the clip, so words the target clips away are
    // listed too.
    void TextOut(int x, int y, std::string_view text) override {
        keep(text);
        target_.TextOut(x, y, text);
    }
    using PageCanvas::DrawText;
    // A measuring call still reaches the target, which works out the rectangle; keeping its text
    // as well would list a text twice when it is measured first and then drawn.
    int DrawText(std::string_view text, Rect& rect, unsigned format) override {
        if (!(format & kDtCalcRect))
            keep(text);
        return target_.DrawText(text, rect, format);
    }
    Size GetTextExtent(std::string_view text) override { return target_.GetTextExtent(text); }
    void IntersectClipRect(const Rect& r) override { target_.IntersectClipRect(r); }
    void ResetClip() override { target_.ResetClip(); }
    // The number returned is the target's own, so it must come back through RestoreDC here or on
    // that same target. Restoring does not remove texts already kept.
    int SaveDC() override { return target_.SaveDC(); }
    bool RestoreDC(int saved) override { return target_.RestoreDC(saved); }
    void DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) override {
        target_.DrawSmoothLine(x1, y1, x2, y2, colour);
    }
    void DrawSmoothPolyline(std::span<const Point> points, Colour colour) override {
        target_.DrawSmoothPolyline(points, colour);
    }
    bool IsPrinterOutput() const override { return target_.IsPrinterOutput(); }

private:
    // Skips empty and blank texts, for both of which the search finds nothing. A text with one
    // other character is kept whole, its leading and trailing blanks included.
    void keep(std::string_view text) {
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
            texts_.emplace_back(text);
    }

    // Not owned: the target must outlive this canvas.
    PageCanvas& target_;
    // Copies, since the characters behind a string_view need not outlast the call.
    std::vector<std::string> texts_;
};
