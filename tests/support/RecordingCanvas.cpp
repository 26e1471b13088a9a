/*
 * Keeps a drawing state in memory and turns drawing calls into entries of a list instead of
 * painting. A drawing call gets a copy of the present state from make(), adds its own geometry,
 * text or colour, and is appended in the order of the calls. Selecting tools, moving, clipping,
 * saving and restoring add no entry; they change the state that later entries copy. The selecting
 * calls return the previous value, so a routine can put it back.
 */
#include "RecordingCanvas.h"

#include <algorithm>
#include <utility>

std::vector<CanvasCall> RecordingCanvas::ops(const std::string& op) const {
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

// The colour starts as the text colour; fills and smooth lines overwrite it with their own.
// Background colour, background mode and alignment are not copied and can be read through state().
CanvasCall RecordingCanvas::make(const std::string& op) const {
    CanvasCall c;
    c.op = op;
    c.pen = st_.pen;
    c.brush = st_.brush;
    c.font = st_.font;
    c.colour = st_.textColour;
    c.clipped = st_.clipped;
    c.clip = st_.clip;
    c.smooth = st_.smooth;
    return c;
}

void RecordingCanvas::LineTo(int x, int y) {
    CanvasCall c = make("LineTo");
    // Holds both ends of the line, so it has to be built before the current position moves on.
    c.points = {st_.current, {x, y}};
    calls.push_back(std::move(c));
    st_.current = {x, y};
}

void RecordingCanvas::Polyline(std::span<const Point> points) {
    CanvasCall c = make("Polyline");
    c.points.assign(points.begin(), points.end());
    calls.push_back(std::move(c));
    // An empty polyline is still recorded but leaves the current position alone.
    if (!points.empty())
        st_.current = points.back();
}

void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    CanvasCall c = make("Rectangle");
    c.rect = {x1, y1, x2, y2};
    calls.push_back(std::move(c));
}

void RecordingCanvas::Ellipse(const Rect& r) {
    CanvasCall c = make("Ellipse");
    c.rect = r;
    calls.push_back(std::move(c));
}

void RecordingCanvas::Polygon(std::span<const Point> points) {
    CanvasCall c = make("Polygon");
    c.points.assign(points.begin(), points.end());
    calls.push_back(std::move(c));
}

void RecordingCanvas::FillSolidRect(int x, int y, int w, int h, Colour colour) {
    CanvasCall c = make("FillSolidRect");
    // Turns width and height into edges: 10, 20, 30, 40 becomes {10, 20, 40, 60}.
    c.rect = {x, y, x + w, y + h};
    c.colour = colour;
    calls.push_back(std::move(c));
}

Pen RecordingCanvas::SelectPen(const Pen& pen) {
    return std::exchange(st_.pen, pen);
}
Brush RecordingCanvas::SelectBrush(const Brush& brush) {
    return std::exchange(st_.brush, brush);
}
Font RecordingCanvas::SelectFont(const Font& font) {
    return std::exchange(st_.font, font);
}
Colour RecordingCanvas::SetTextColor(Colour c) {
    return std::exchange(st_.textColour, c);
}
Colour RecordingCanvas::SetBkColor(Colour c) {
    return std::exchange(st_.bkColour, c);
}
BkMode RecordingCanvas::SetBkMode(BkMode m) {
    return std::exchange(st_.bkMode, m);
}
unsigned RecordingCanvas::SetTextAlign(unsigned f) {
    return std::exchange(st_.align, f);
}
bool RecordingCanvas::SetSmoothing(bool on) {
    return std::exchange(st_.smooth, on);
}

void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
    CanvasCall c = make("TextOut");
    c.points = {{x, y}};
    c.text = std::string(text);
    calls.push_back(std::move(c));
}

int RecordingCanvas::DrawText(std::string_view text, Rect& rect, unsigned format) {
    CanvasCall c = make("DrawText");
    c.rect = rect;
    c.text = std::string(text);
    c.format = format;
    calls.push_back(std::move(c));
    // A fixed height, equal to one line in GetTextExtent; the caller's rectangle stays unchanged.
    return 200;
}

Size RecordingCanvas::GetTextExtent(std::string_view text) {
    return {static_cast<int>(text.size()) * 100, 200};
}

void RecordingCanvas::IntersectClipRect(const Rect& r) {
    if (st_.clipped) {
        // Clipping can only shrink: {0, 0, 100, 100} cut with {50, 50, 200, 200} leaves {50, 50,
        // 100, 100}.
        st_.clip = {std::max(st_.clip.left, r.left), std::max(st_.clip.top, r.top),
                    std::min(st_.clip.right, r.right), std::min(st_.clip.bottom, r.bottom)};
    } else {
        st_.clip = r;
        st_.clipped = true;
    }
}

void RecordingCanvas::ResetClip() {
    st_.clipped = false;
    st_.clip = {};
}

int RecordingCanvas::SaveDC() {
    saved_.push_back(st_);
    // The level returned counts from 1, so it equals the depth after the push.
    return static_cast<int>(saved_.size());
}

bool RecordingCanvas::RestoreDC(int saved) {
    const int d = static_cast<int>(saved_.size());
    // A negative number counts back from the newest level: at depth 3, -1 means level 3 and -2
    // means level 2. Zero and levels that do not exist are refused without changing anything.
    const int target = saved < 0 ? d + saved + 1 : saved;
    if (target < 1 || target > d)
        return false;
    // The current position is carried over, so restoring does not move the start of the next line.
    const Point current = st_.current;
    st_ = saved_[static_cast<std::size_t>(target - 1)];
    st_.current = current;
    // Drops the restored level together with those saved after it.
    saved_.resize(static_cast<std::size_t>(target - 1));
    return true;
}

void RecordingCanvas::DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) {
    CanvasCall c = make("DrawSmoothLine");
    c.points = {{x1, y1}, {x2, y2}};
    c.colour = colour;
    calls.push_back(std::move(c));
}

void RecordingCanvas::DrawSmoothPolyline(std::span<const Point> points, Colour colour) {
    CanvasCall c = make("DrawSmoothPolyline");
    c.points.assign(points.begin(), points.end());
    c.colour = colour;
    calls.push_back(std::move(c));
}
