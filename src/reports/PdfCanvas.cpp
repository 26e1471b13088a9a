/*
 * Draws a device-context style canvas (pens, brushes, fonts, clips, saved states) into a PDF
 * through libharu. The canvas keeps its own state in st_ and hands it to the library as things are
 * drawn, since a new page or a library restore brings back other settings. Drawing needs a page
 * opened by BeginPage and goes through drawing(), which turns false at the library's first error,
 * so later calls then draw nothing. Text is turned into glyphs, each a WinAnsi byte or a two-byte
 * GBK code, measured here and placed in runs. SaveTo ends the open page and writes the document
 * out.
 */
#include "reports/PdfCanvas.h"

#include "reports/PdfDocumentStreams.h"
#include "reports/Utf8Char.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <hpdf.h>
#include <iconv.h>
#include <numbers>
#include <utility>

namespace {

// WinAnsi bytes 0x80..0x9F (the rest above 0x7F is Latin-1); 0 where the code page has a hole.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the WinAnsi byte of a code point, or -1 when it has none. U+2014 stands at index 23 of the
// table and so becomes 0x80 + 23 = 0x97; U+0085 is in neither range nor in the table and gives -1.
int WinAnsiByte(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F)
        return static_cast<int>(cp);
    if (cp >= 0xA0 && cp <= 0xFF)
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

// In canvas units, because the page matrix scales the pattern too: at 0.12 points a unit a dash of
// 50 is 6 points long and its gap of 25 is 3.
constexpr int kDashOn = 50, kDashOff = 25, kDotOn = 25, kDotOff = 25;

// Top of the text cell to the baseline, and the bottom offsets, as fractions of the font size.
constexpr double kAscentFraction = 0.875;
// TextOut and DrawText set bottom-aligned text at slightly different heights, so each has its own
// fraction.
constexpr double kTextOutDescent = 0.25;
constexpr double kDrawTextDescent = 0.21875;

bool IsBreak(char32_t cp) {
    return cp == U'\r' || cp == U'\n';
}

} // namespace

// Owns the library's handles for the life of the canvas. It lives on the heap, and its address is
// what libharu passes back to OnError, so it must not move while doc exists.
struct PdfCanvas::Library {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    std::array<HPDF_Font, 7> fonts{};
    bool cnsLoaded = false;
    HPDF_STATUS error = 0;
    HPDF_STATUS detail = 0;
    iconv_t toGbk = reinterpret_cast<iconv_t>(-1);

    static void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self) {
        auto* lib = static_cast<Library*>(self);
        // Only the first error is kept, since later ones are often its consequences. Nothing here
        // clears it, so ok() stays false from then on.
        if (lib->error == 0) {
            lib->error = error;
            lib->detail = detail;
        }
    }
    bool ok() const { return doc != nullptr && error == 0; }
};

namespace {

// A Colour holds red in its lowest byte, then green, then blue: 0x0000FF is pure red and gives 1,
// 0, 0.
void SetRgb(HPDF_Page page, Colour c, bool stroke, bool fill) {
    const HPDF_REAL r = static_cast<HPDF_REAL>(c & 0xFF) / 255.0f;
    const HPDF_REAL g = static_cast<HPDF_REAL>((c >> 8) & 0xFF) / 255.0f;
    const HPDF_REAL b = static_cast<HPDF_REAL>((c >> 16) & 0xFF) / 255.0f;
    if (stroke)
        HPDF_Page_SetRGBStroke(page, r, g, b);
    if (fill)
        HPDF_Page_SetRGBFill(page, r, g, b);
}

// Canvas y grows downwards and PDF y upwards. Negating each y, rather than flipping the page
// matrix, keeps glyphs from coming out mirrored. With the sheet height added by the matrix, y =
// 100 lands at 842 - 12 = 830 points.
HPDF_REAL Y(double y) {
    return static_cast<HPDF_REAL>(-y);
}
HPDF_REAL X(double x) {
    return static_cast<HPDF_REAL>(x);
}

} // namespace

// A width of -1 marks a byte not measured yet; latinWidth fills the table as bytes are asked for.
PdfCanvas::PdfCanvas() : lib_(std::make_unique<Library>()) {
    for (auto& face : latinWidths_)
        face.fill(-1);
    lib_->doc = HPDF_New(&Library::OnError, lib_.get());
    if (lib_->doc)
        HPDF_SetCompressionMode(lib_->doc, HPDF_COMP_ALL);
    // When the converter cannot be opened the handle stays -1, and codeOf then shows a question
    // mark for characters outside WinAnsi.
    lib_->toGbk = iconv_open("GBK", "UTF-8");
    st_.font.face = "宋体";
    st_.font.height = 11;
}

PdfCanvas::~PdfCanvas() {
    if (lib_->doc)
        HPDF_Free(lib_->doc);
    if (lib_->toGbk != reinterpret_cast<iconv_t>(-1))
        iconv_close(lib_->toGbk);
}

bool PdfCanvas::ok() const {
    return lib_->ok();
}

std::string PdfCanvas::errorText() const {
    if (!lib_->doc)
        return "the PDF document could not be created";
    if (lib_->error == 0)
        return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "PDF library error 0x%04X (detail %u)",
                  static_cast<unsigned>(lib_->error), static_cast<unsigned>(lib_->detail));
    return buf;
}

// The gate for all calls on the page: one is open and no error has been recorded. Layout and
// measuring in DrawText and GetTextExtent do not need it.
bool PdfCanvas::drawing() const {
    return lib_->page != nullptr && lib_->ok();
}

void PdfCanvas::SetInfo(PdfInfoKey key, std::string_view value) {
    if (!lib_->ok())
        return;
    HPDF_InfoType type = HPDF_INFO_CREATOR;
    switch (key) {
    case PdfInfoKey::Creator:
        type = HPDF_INFO_CREATOR;
        break;
    case PdfInfoKey::Author:
        type = HPDF_INFO_AUTHOR;
        break;
    case PdfInfoKey::Title:
        type = HPDF_INFO_TITLE;
        break;
    case PdfInfoKey::Subject:
        type = HPDF_INFO_SUBJECT;
        break;
    case PdfInfoKey::Keywords:
        type = HPDF_INFO_KEYWORDS;
        break;
    }
    // The copy supplies the terminating zero that the library's C interface needs and a
    // string_view does not promise.
    HPDF_SetInfoAttr(lib_->doc, type, std::string(value).c_str());
}

void PdfCanvas::BeginPage() {
    if (!lib_->ok())
        return;
    if (lib_->page)
        EndPage();
    HPDF_Page page = HPDF_AddPage(lib_->doc);
    // Without a page lib_->page stays null, so drawing() keeps the calls that follow from touching
    // one.
    if (!page)
        return;
    lib_->page = page;
    clips_ = 0;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPdfSheetWidthPt));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPdfSheetHeightPt));
    // Logical (x, y) is handed over as (x, -y): it lands at 0.12·x, 842 - 0.12·y points.
    const auto s = static_cast<HPDF_REAL>(kPdfPointsPerUnit);
    HPDF_Page_Concat(page, s, 0, 0, s, 0, static_cast<HPDF_REAL>(kPdfSheetHeightPt));
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    // A new page starts from the library's defaults: carry the canvas state over.
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(st_.lineWidth));
    // Comes after lib_->page is set, because applyDash does nothing while drawing() is false.
    applyDash();
}

void PdfCanvas::EndPage() {
    if (!lib_->page)
        return;
    // The open path must be stroked while the page is still set, and before any restore, which is
    // not allowed inside a path.
    endLines();
    // Saved states do not outlive their page: the PDF's own save stack is per page.
    if (!saved_.empty())
        RestoreDC(1);
    // RestoreDC(1) goes back only to the clips that stood at the first save; those made before it
    // come off here. After this the library's saves and restores on the page are balanced.
    dropClips(0);
    // Held compressed from now on, as the file will hold it.
    if (lib_->ok())
        PackFinishedPage(lib_->page);
    lib_->page = nullptr;
}

bool PdfCanvas::SaveTo(const PdfSink& sink) {
    EndPage();
    if (!lib_->ok())
        return false;
    // The status is read again because errors met while writing reach OnError and need not show in
    // the sink's result.
    return SaveDocumentTo(lib_->doc, sink) && lib_->ok();
}

std::optional<std::vector<std::uint8_t>> PdfCanvas::Save() {
    std::vector<std::uint8_t> bytes;
    if (!SaveTo([&](std::span<const std::uint8_t> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        }))
        return std::nullopt;
    return bytes;
}

// ---- Lines and shapes ---------------------------------------------------------------------------

void PdfCanvas::applyStroke() {
    SetRgb(lib_->page, st_.pen.colour, true, false);
}

// Lengths go on, off, starting at phase 0. A null pattern means a solid line, which also clears
// the dash of an earlier pen.
void PdfCanvas::applyDash() {
    if (!drawing())
        return;
    if (st_.pen.style == PenStyle::Dash) {
        const HPDF_UINT16 dash[] = {kDashOn, kDashOff};
        HPDF_Page_SetDash(lib_->page, dash, 2, 0);
    } else if (st_.pen.style == PenStyle::Dot) {
        const HPDF_UINT16 dot[] = {kDotOn, kDotOff};
        HPDF_Page_SetDash(lib_->page, dot, 2, 0);
    } else {
        HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
    }
}

// Only the canvas's own point moves. The library hears of it when a line starts there, so moves
// that lead to no line leave nothing in the file.
void PdfCanvas::MoveTo(int x, int y) {
    current_ = {x, y};
}

// Lines drawn one after another with one pen make one path, stroked once when anything else is
// drawn or set (endLines): a curve of a thousand segments costs its corners and one stroke, not a
// thousand colours, moves and strokes. A line that starts where the last one ended continues its
// subpath (round joins where round caps met before); one that goes on straight from it, or is
// no line at all, only moves the subpath's end, which draws the same.
void PdfCanvas::LineTo(int x, int y) {
    const Point from = current_;
    const Point to{x, y};
    // Moves on even when nothing is drawn, so that a null pen or a missing page does not shift the
    // lines that follow.
    current_ = to;
    if (!drawing() || st_.pen.style == PenStyle::Null)
        return;
    // The path as sent to the library ends at linesCorner_, and the segment from there to
    // linesEnd_ is still held back. Lines (0,0) to (10,0) to (20,0) to (20,10) first stretch the
    // held end to (20,0); the turn then sends (20,0) and makes it the corner, and (20,10) waits
    // for the next turn or for endLines.
    if (linesOpen_ && from == linesEnd_) {
        const long dx1 = linesEnd_.x - linesCorner_.x, dy1 = linesEnd_.y - linesCorner_.y;
        const long dx2 = to.x - linesEnd_.x, dy2 = to.y - linesEnd_.y;
        // Straight on means a zero cross product and a dot product that is not negative. A line
        // that doubles back, such as (0,0) to (10,0) to (5,0), has a dot product of -50 and is
        // kept as a corner, or its tip at 10 would be lost.
        const bool straightOn =
            (dx1 == 0 && dy1 == 0) || (dx1 * dy2 == dy1 * dx2 && dx1 * dx2 + dy1 * dy2 >= 0);
        if (!straightOn) {
            HPDF_Page_LineTo(lib_->page, X(linesEnd_.x), Y(linesEnd_.y));
            linesCorner_ = linesEnd_;
        }
        linesEnd_ = to;
        return;
    }
    // A line starting elsewhere opens a new subpath in the same path; the held segment must go out
    // first, or it would be missing from the old one.
    if (linesOpen_) {
        HPDF_Page_LineTo(lib_->page, X(linesEnd_.x), Y(linesEnd_.y));
    } else {
        // Colour and join are set before the first move, since PDF allows no state changes between
        // the start of a path and its painting.
        applyStroke();
        HPDF_Page_SetLineJoin(lib_->page, HPDF_ROUND_JOIN);
        linesOpen_ = true;
    }
    HPDF_Page_MoveTo(lib_->page, X(from.x), Y(from.y));
    linesCorner_ = from;
    linesEnd_ = to;
}

void PdfCanvas::endLines() {
    if (!linesOpen_)
        return;
    // Cleared before the check, so that an error in mid-path does not leave the canvas believing a
    // path is still open.
    linesOpen_ = false;
    if (!drawing())
        return;
    HPDF_Page_LineTo(lib_->page, X(linesEnd_.x), Y(linesEnd_.y));
    HPDF_Page_Stroke(lib_->page);
    // Back to the default join, which the shapes and Polyline are drawn with.
    HPDF_Page_SetLineJoin(lib_->page, HPDF_MITER_JOIN);
}

void PdfCanvas::Polyline(std::span<const Point> points) {
    endLines();
    if (points.empty())
        return;
    // The last point becomes the current one even when nothing is stroked, so a LineTo afterwards
    // goes on from there.
    current_ = points.back();
    if (!drawing() || st_.pen.style == PenStyle::Null || points.size() < 2)
        return;
    applyStroke();
    HPDF_Page_MoveTo(lib_->page, X(points[0].x), Y(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(lib_->page, X(points[i].x), Y(points[i].y));
    HPDF_Page_Stroke(lib_->page);
}

// Finishes the path just built in one of four ways. Even with a null pen and a hollow brush it
// must be ended, because the library refuses state and text calls while a path is open.
void PdfCanvas::strokeOrNot(bool fill) {
    const bool stroke = st_.pen.style != PenStyle::Null;
    if (fill && stroke)
        HPDF_Page_FillStroke(lib_->page);
    else if (fill)
        HPDF_Page_Fill(lib_->page);
    else if (stroke)
        HPDF_Page_Stroke(lib_->page);
    else
        HPDF_Page_EndPath(lib_->page);
}

void PdfCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    endLines();
    if (!drawing())
        return;
    const bool fill = !st_.brush.hollow;
    if (fill)
        SetRgb(lib_->page, st_.brush.colour, false, true);
    applyStroke();
    // The library wants the lower left corner and a height going up, so the larger y is the one
    // passed: y1 = 100 and y2 = 300 give a corner at -300 and a height of 200, reaching up to
    // -100.
    HPDF_Page_Rectangle(lib_->page, X(x1), Y(y2), X(x2 - x1), static_cast<HPDF_REAL>(y2 - y1));
    strokeOrNot(fill);
}

void PdfCanvas::Ellipse(const Rect& r) {
    endLines();
    const int w = r.width(), h = r.height();
    if (!drawing() || w <= 0 || h <= 0)
        return;
    const bool fill = !st_.brush.hollow;
    if (fill)
        SetRgb(lib_->page, st_.brush.colour, false, true);
    applyStroke();
    // Centre and radii are halved as doubles, so an odd width such as 5 keeps its radius of 2.5.
    HPDF_Page_Ellipse(lib_->page, X(r.left + w / 2.0), Y(r.top + h / 2.0),
                      static_cast<HPDF_REAL>(w / 2.0), static_cast<HPDF_REAL>(h / 2.0));
    strokeOrNot(fill);
}

void PdfCanvas::Polygon(std::span<const Point> points) {
    endLines();
    if (!drawing() || points.size() < 2)
        return;
    const bool fill = !st_.brush.hollow;
    if (fill)
        SetRgb(lib_->page, st_.brush.colour, false, true);
    applyStroke();
    HPDF_Page_MoveTo(lib_->page, X(points[0].x), Y(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(lib_->page, X(points[i].x), Y(points[i].y));
    // Areas that the outline crosses twice stay empty (the even-odd rule). Eofill needs no
    // explicit close, since filling closes a subpath by itself; the stroke does, or the last side
    // would be missing.
    const bool stroke = st_.pen.style != PenStyle::Null;
    if (fill && stroke)
        HPDF_Page_ClosePathEofillStroke(lib_->page);
    else if (fill)
        HPDF_Page_Eofill(lib_->page);
    else if (stroke)
        HPDF_Page_ClosePathStroke(lib_->page);
    else
        HPDF_Page_EndPath(lib_->page);
}

void PdfCanvas::FillSolidRect(int x, int y, int w, int h, Colour colour) {
    endLines();
    if (!drawing())
        return;
    // Outlined in its own colour with a 1-unit solid line, so that neighbouring fills meet.
    HPDF_Page_GSave(lib_->page);
    SetRgb(lib_->page, colour, true, true);
    HPDF_Page_SetLineWidth(lib_->page, 1);
    HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
    HPDF_Page_Rectangle(lib_->page, X(x), Y(y + h), X(w), static_cast<HPDF_REAL>(h));
    HPDF_Page_FillStroke(lib_->page);
    HPDF_Page_GRestore(lib_->page);
}

void PdfCanvas::DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) {
    const Point pts[] = {{x1, y1}, {x2, y2}};
    DrawSmoothPolyline(pts, colour);
}

void PdfCanvas::DrawSmoothPolyline(std::span<const Point> points, Colour colour) {
    endLines();
    if (!drawing() || points.size() < 2)
        return;
    // The line is one unit wide and solid whatever pen is selected, so these settings are wrapped
    // in a save and the pen's own come back afterwards.
    HPDF_Page_GSave(lib_->page);
    SetRgb(lib_->page, colour, true, false);
    HPDF_Page_SetLineWidth(lib_->page, 1);
    HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
    HPDF_Page_MoveTo(lib_->page, X(points[0].x), Y(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(lib_->page, X(points[i].x), Y(points[i].y));
    HPDF_Page_Stroke(lib_->page);
    HPDF_Page_GRestore(lib_->page);
}

// ---- State --------------------------------------------------------------------------------------

Pen PdfCanvas::SelectPen(const Pen& pen) {
    // The same pen again leaves the open lines open: nothing of the library's state changes.
    if (linesOpen_ && pen == st_.pen)
        return pen;
    // The lines drawn so far must be stroked with the old pen before its settings are replaced.
    endLines();
    Pen previous = std::exchange(st_.pen, pen);
    // A width of 0 keeps the width already in force rather than asking for the thinnest line.
    if (pen.width > 0)
        st_.lineWidth = pen.width;
    // Dashes and dots of a wide pen would run together; the pattern is drawn one unit wide.
    if ((pen.style == PenStyle::Dash || pen.style == PenStyle::Dot) && st_.lineWidth > 1)
        st_.lineWidth = 1;
    if (drawing()) {
        applyDash();
        HPDF_Page_SetLineWidth(lib_->page, static_cast<HPDF_REAL>(st_.lineWidth));
        SetRgb(lib_->page, pen.colour, true, true);
    }
    return previous;
}

// Nothing is sent yet: the shapes set the fill colour from st_ when they are painted, so open
// lines can stay open.
Brush PdfCanvas::SelectBrush(const Brush& brush) {
    return std::exchange(st_.brush, brush);
}

Font PdfCanvas::SelectFont(const Font& font) {
    Font previous = std::exchange(st_.font, font);
    // The em size is nine tenths of the font height, whichever sign it has: a height of -100 gives
    // 90 units, or 10.8 points on paper.
    st_.size = font.height == 0 ? 10.0 : 0.9 * std::abs(font.height);
    // Italic is tested before bold, so a font that is both comes out as plain italic. The Chinese
    // face ignores both.
    const bool bold = font.weight >= kFontWeightBold;
    if (font.face == "宋体" || font.face == "SimSun")
        st_.face = Face::Chinese;
    else if (font.face == "Times New Roman")
        st_.face = font.italic ? Face::TimesItalic : bold ? Face::TimesBold : Face::TimesRoman;
    else
        st_.face = font.italic ? Face::HelveticaOblique
                   : bold      ? Face::HelveticaBold
                               : Face::Helvetica;
    return previous;
}

Colour PdfCanvas::SetTextColor(Colour c) {
    return std::exchange(st_.textColour, c);
}
Colour PdfCanvas::SetBkColor(Colour c) {
    return std::exchange(st_.bkColour, c);
}
BkMode PdfCanvas::SetBkMode(BkMode m) {
    return std::exchange(st_.bkMode, m);
}
unsigned PdfCanvas::SetTextAlign(unsigned f) {
    return std::exchange(st_.align, f);
}
bool PdfCanvas::SetSmoothing(bool on) {
    return std::exchange(st_.smooth, on);
}

void PdfCanvas::IntersectClipRect(const Rect& r) {
    endLines();
    if (!drawing() || r.width() <= 0 || r.height() <= 0)
        return;
    // A PDF clip can only shrink, so it is widened again by restoring the state saved before it.
    // clips_ counts these saves, and dropClips takes them back.
    HPDF_Page_GSave(lib_->page);
    ++clips_;
    HPDF_Page_Rectangle(lib_->page, X(r.left), Y(r.bottom), X(r.width()),
                        static_cast<HPDF_REAL>(r.height()));
    HPDF_Page_Clip(lib_->page);
    // The clip takes effect only when its path is ended; ending it without painting leaves no
    // mark.
    HPDF_Page_EndPath(lib_->page);
}

void PdfCanvas::ResetClip() {
    endLines();
    // Goes back no further than the clip in force at the innermost save. One restore more would
    // take off that save's own library state and leave RestoreDC with nothing to match.
    dropClips(saved_.empty() ? 0 : saved_.back().clips);
}

void PdfCanvas::dropClips(int depth) {
    if (clips_ <= depth)
        return;
    while (clips_ > depth) {
        if (drawing())
            HPDF_Page_GRestore(lib_->page);
        --clips_;
    }
    // The restores also brought back the width and dash from when each clip was made, so the
    // current ones are sent again. Colours need no such care, as the drawing methods set them each
    // time.
    if (drawing()) {
        HPDF_Page_SetLineWidth(lib_->page, static_cast<HPDF_REAL>(st_.lineWidth));
        applyDash();
    }
}

// The result is the new depth, counted from 1, and RestoreDC takes it as it is. The current point
// is not part of st_ and so is not saved.
int PdfCanvas::SaveDC() {
    endLines();
    Saved s{st_, nullptr, clips_};
    if (drawing()) {
        HPDF_Page_GSave(lib_->page);
        // Remembers which page holds the matching library save; null when the state was saved with
        // no page to draw on.
        s.page = lib_->page;
    }
    saved_.push_back(s);
    return static_cast<int>(saved_.size());
}

// Returns to the state of the given save and forgets it together with the later ones. At depth 3,
// -1 means save 3 and -2 means save 2; RestoreDC(2) undoes 3, then 2, and leaves save 1 standing.
// A number outside the stack changes no state and gives false.
bool PdfCanvas::RestoreDC(int saved) {
    endLines();
    const int depth = static_cast<int>(saved_.size());
    const int target = saved < 0 ? depth + saved + 1 : saved; // -1 is the last save
    if (target < 1 || target > depth)
        return false;
    // Saves are undone from the newest down, because the library's states are strictly nested.
    while (static_cast<int>(saved_.size()) >= target) {
        const Saved s = saved_.back();
        saved_.pop_back();
        // The clips made since this save come off first: their saves lie above it.
        dropClips(s.page == lib_->page ? s.clips : 0);
        st_ = s.state;
        // Only a save made on this page has a library state to restore.
        if (drawing() && s.page == lib_->page)
            HPDF_Page_GRestore(lib_->page);
    }
    return true;
}

// ---- Text ---------------------------------------------------------------------------------------

PdfCanvas::Face PdfCanvas::latinFace() const {
    // Latin characters in a text set in the Chinese face are shown in Times-Roman.
    return st_.face == Face::Chinese ? Face::TimesRoman : st_.face;
}

namespace {

// The names must stay in the order of Face, whose values index both this table and the fonts
// array; entry 0 is the Chinese font.
const char* FontName(int face) {
    static constexpr const char* kNames[] = {"SimSun",           "Times-Roman", "Times-Bold",
                                             "Times-Italic",     "Helvetica",   "Helvetica-Bold",
                                             "Helvetica-Oblique"};
    return kNames[face];
}

// Loads a font at its first use and keeps the handle; gives null when the document is in error.
// The Chinese fonts and encodings must be registered, once a document, before SimSun can be asked
// for.
HPDF_Font LoadFont(PdfCanvas::Library& lib, int face) {
    HPDF_Font& f = lib.fonts[static_cast<std::size_t>(face)];
    if (f || !lib.ok())
        return f;
    if (face == 0) {
        if (!lib.cnsLoaded) {
            HPDF_UseCNSFonts(lib.doc);
            HPDF_UseCNSEncodings(lib.doc);
            lib.cnsLoaded = true;
        }
        f = HPDF_GetFont(lib.doc, "SimSun", "GBK-EUC-H");
    } else {
        f = HPDF_GetFont(lib.doc, FontName(face), "WinAnsiEncoding");
    }
    return f;
}

} // namespace

double PdfCanvas::latinWidth(Face face, unsigned char byte) {
    double& w = latinWidths_[static_cast<std::size_t>(face)][byte];
    if (w < 0) {
        // Set to 0 before the font is loaded, so that a failure is remembered as "cannot be
        // measured" and not tried again for each character. Widths are in thousandths of the em.
        w = 0;
        if (HPDF_Font font = LoadFont(*lib_, static_cast<int>(face))) {
            const HPDF_BYTE b[1] = {byte};
            w = HPDF_Font_TextWidth(font, b, 1).width;
        }
    }
    return w;
}

// Picks the code a character is shown with: WinAnsi first, then a two-byte GBK code, otherwise a
// question mark. Control characters, zero included, become question marks as well, so no code
// starts with a zero byte and glyphs can be joined as C strings.
PdfCanvas::GlyphCode PdfCanvas::codeOf(char32_t cp) {
    if (auto it = codes_.find(cp); it != codes_.end())
        return it->second;
    GlyphCode code;
    code.bytes[0] = '?';
    if (const int b = WinAnsiByte(cp); b >= 0) {
        code.bytes[0] = static_cast<char>(b);
    } else if (cp > 0x7F && lib_->toGbk != reinterpret_cast<iconv_t>(-1)) {
        // The converter takes UTF-8, so the code point is encoded again here: U+4E2D becomes E4 B8
        // AD, and GBK answers with D6 D0.
        char in[4];
        std::size_t inLen = 0;
        if (cp < 0x800) {
            in[0] = static_cast<char>(0xC0 | (cp >> 6));
            in[1] = static_cast<char>(0x80 | (cp & 0x3F));
            inLen = 2;
        } else if (cp < 0x10000) {
            in[0] = static_cast<char>(0xE0 | (cp >> 12));
            in[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            in[2] = static_cast<char>(0x80 | (cp & 0x3F));
            inLen = 3;
        } else {
            in[0] = static_cast<char>(0xF0 | (cp >> 18));
            in[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            in[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            in[3] = static_cast<char>(0x80 | (cp & 0x3F));
            inLen = 4;
        }
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        // Puts the converter back in its initial state, so that nothing left from an earlier
        // failed conversion affects this one.
        iconv(lib_->toGbk, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(lib_->toGbk, &inPtr, &inLen, &outPtr, &outLeft);
        // Only a two-byte code is a character of the Chinese font.
        if (r != static_cast<std::size_t>(-1) && sizeof out - outLeft == 2 &&
            static_cast<unsigned char>(out[0]) >= 0x81) {
            code.chinese = true;
            code.bytes[0] = out[0];
            code.bytes[1] = out[1];
        }
    }
    // Question marks are kept too, so an unknown character is converted only once.
    codes_.emplace(cp, code);
    return code;
}

PdfCanvas::Glyph PdfCanvas::glyphOf(char32_t cp) {
    const GlyphCode code = codeOf(cp);
    Glyph g;
    g.chinese = code.chinese;
    std::memcpy(g.bytes, code.bytes, sizeof g.bytes);
    // A Chinese character takes a full em. A Latin one of width 500 at size 90 takes 500 * 90 /
    // 1000 = 45 units; one that the font cannot measure takes a full em as well.
    if (g.chinese) {
        g.width = st_.size;
    } else {
        const double w = latinWidth(latinFace(), static_cast<unsigned char>(g.bytes[0]));
        g.width = w > 0 ? w * st_.size / 1000.0 : st_.size;
    }
    return g;
}

std::vector<PdfCanvas::Glyph> PdfCanvas::shape(std::string_view text) {
    std::vector<Glyph> out;
    // The byte count is an upper bound here, since a character takes at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = NextUtf8Char(text, i);
        i += ch.length;
        out.push_back(glyphOf(ch.codePoint));
    }
    return out;
}

// Shows the glyphs on one baseline. Runs of one font go out as one string: the viewer advances
// them by the same widths the canvas measured (one em per Chinese character, the font's own widths
// otherwise), so the positions are those of character-by-character placement.
void PdfCanvas::showGlyphs(const std::vector<PlacedGlyph>& glyphs, double baseline, int originX,
                           int originY, int escapement) {
    if (glyphs.empty() || !drawing())
        return;
    const Face latin = latinFace();
    // The Chinese font is loaded only when a glyph needs it, so a document without such text does
    // not register it. Loading is done before BeginText, so that a failure leaves no text object
    // open.
    HPDF_Font chinese = nullptr;
    HPDF_Font latinFont = LoadFont(*lib_, static_cast<int>(latin));
    for (const PlacedGlyph& g : glyphs)
        if (g.glyph.chinese) {
            chinese = LoadFont(*lib_, static_cast<int>(Face::Chinese));
            break;
        }
    if (!latinFont || !lib_->ok())
        return;
    // The escapement is in tenths of a degree, counter-clockwise, and is cut to whole degrees: 900
    // turns the text by 90.
    const double angle = (escapement / 10) * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const auto size = static_cast<HPDF_REAL>(st_.size);

    SetRgb(lib_->page, st_.textColour, true, true);
    HPDF_Page_BeginText(lib_->page);
    HPDF_Font active = nullptr;
    std::string run;
    double runX = 0;
    bool runChinese = false;
    auto flush = [&] {
        if (run.empty())
            return;
        HPDF_Font f = runChinese ? chinese : latinFont;
        if (f != active) {
            HPDF_Page_SetFontAndSize(lib_->page, f, size);
            active = f;
        }
        // Rotated about the reference point by the escapement.
        const double dx = runX - originX, dy = -baseline + originY;
        const double px = originX + dx * c - dy * s;
        const double py = -originY + dx * s + dy * c;
        HPDF_Page_SetTextMatrix(lib_->page, static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(s),
                                static_cast<HPDF_REAL>(-s), static_cast<HPDF_REAL>(c),
                                static_cast<HPDF_REAL>(px), static_cast<HPDF_REAL>(py));
        HPDF_Page_ShowText(lib_->page, run.c_str());
        run.clear();
    };
    double expectedX = 0;
    for (const PlacedGlyph& g : glyphs) {
        if (g.glyph.chinese && !chinese)
            continue;
        // A run goes on while the font stays the same and the glyph stands where the viewer's own
        // advance would put it; the small tolerance absorbs rounding in the sums.
        const bool sameRun =
            !run.empty() && g.glyph.chinese == runChinese && std::abs(g.x - expectedX) < 1e-6;
        if (!sameRun) {
            flush();
            runX = g.x;
            runChinese = g.glyph.chinese;
        }
        run += g.glyph.bytes;
        // A glyph the font cannot measure is placed by the canvas's width; the viewer would
        // advance by the font's own, so the next one starts a run of its own.
        double natural = g.glyph.width;
        if (!g.glyph.chinese &&
            latinWidth(latin, static_cast<unsigned char>(g.glyph.bytes[0])) <= 0)
            natural = -1;
        // The far-off value matches no real position, so the next glyph has to start a new run.
        expectedX = natural < 0 ? -1e12 : g.x + natural;
    }
    // The last run is still waiting when the loop ends.
    flush();
    HPDF_Page_EndText(lib_->page);
}

void PdfCanvas::TextOut(int x, int y, std::string_view text) {
    endLines();
    if (text.empty() || !drawing())
        return;
    const std::vector<Glyph> glyphs = shape(text);
    double total = 0;
    for (const Glyph& g : glyphs)
        total += g.width;
    const double size = st_.size;
    // By default y is the top of the text cell: at size 80 and y = 1000 the baseline is 1070. With
    // bottom alignment it is 1000 - 20 = 980.
    double baseline = y + kAscentFraction * size;
    if (st_.align & 0x10)
        baseline = y;
    else if (st_.align & kTaBottom)
        baseline = y - kTextOutDescent * size;
    // x is the left end, the middle or the right end of the whole text: a text 120 wide at x = 500
    // starts at 500, 440 or 380.
    double start = x;
    if (st_.align & 0x04)
        start = x - total / 2;
    else if (st_.align & kTaRight)
        start = x - total;
    std::vector<PlacedGlyph> placed;
    placed.reserve(glyphs.size());
    double at = start;
    for (const Glyph& g : glyphs) {
        placed.push_back({g, at});
        at += g.width;
    }
    // The text turns about the point given by the caller, not about its own start.
    showGlyphs(placed, baseline, x, y, st_.font.escapement);
}

// Lays the text out in lines first, breaking between any two characters, and then either measures
// or draws them; the result is the height of the lines. Empty text or a rectangle without width
// gives 0 and leaves the rectangle as it is.
int PdfCanvas::DrawText(std::string_view text, Rect& rect, unsigned format) {
    endLines();
    if (text.empty() || rect.width() <= 0)
        return 0;
    const double size = st_.size;
    const bool single = format & kDtSingleLine;
    double top = rect.top, bottom = rect.bottom;
    // Only whole lines count: a height of 200 at size 90 holds 2, and text beyond them is left
    // out.
    int fit = static_cast<int>(std::floor((bottom - top) / size));
    if (fit <= 0) {
        // Too low for a line: one line about the rectangle's middle.
        const double middle = (top + bottom) / 2;
        top = middle - size / 2;
        bottom = middle + size / 2;
        fit = 1;
    }

    struct Line {
        std::vector<PlacedGlyph> glyphs;
        double width = 0;
    };
    std::vector<Line> lines(1);
    char32_t previousBreak = 0;
    bool ended = false;
    for (std::size_t i = 0; i < text.size() && !ended;) {
        const Utf8Char ch = NextUtf8Char(text, i);
        i += ch.length;
        if (IsBreak(ch.codePoint)) {
            // A single-line text ends at its first break.
            if (single)
                break;
            // CR LF and LF CR are one break; two equal breaks are two.
            if (previousBreak != 0 && previousBreak != ch.codePoint) {
                // The second half of a pair is skipped and forgotten, so CR LF CR LF makes two
                // breaks: each CR opens a line and each LF is swallowed.
                previousBreak = 0;
                continue;
            }
            previousBreak = ch.codePoint;
            if (static_cast<int>(lines.size()) >= fit)
                break;
            lines.emplace_back();
            continue;
        }
        previousBreak = 0;
        const Glyph g = glyphOf(ch.codePoint);
        Line* line = &lines.back();
        // On an empty line a character wider than the rectangle is placed all the same; moving it
        // down would only leave a blank line above it. Single-line text is cut there instead.
        if (line->width + g.width > rect.width() && (single || !line->glyphs.empty())) {
            if (single || static_cast<int>(lines.size()) >= fit) {
                ended = true;
                break;
            }
            lines.emplace_back();
            line = &lines.back();
        }
        // Positions count from the start of the line for now; the alignment is added once the
        // line's full width is known.
        line->glyphs.push_back({g, line->width});
        line->width += g.width;
    }

    if (format & kDtCalcRect) {
        double widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        const double height = static_cast<double>(lines.size()) * size;
        // Width and height are cut to whole units. The new bottom is measured from the caller's
        // top, not from the one shifted for a rectangle that is too low.
        rect.right = rect.left + static_cast<int>(widest);
        rect.bottom = rect.top + static_cast<int>(height);
        return static_cast<int>(height);
    }
    if (!drawing())
        return static_cast<int>(static_cast<double>(lines.size()) * size);

    for (std::size_t k = 0; k < lines.size(); ++k) {
        Line& line = lines[k];
        if (line.glyphs.empty())
            continue;
        // Line k starts k sizes below the top: at size 80 the second line's baseline is 1.875 * 80
        // = 150 below it.
        double baseline = top + (static_cast<double>(k) + kAscentFraction) * size;
        // Vertical centring and bottom alignment apply to single-line text only; several lines
        // start at the top. Centred at size 90 between 0 and 120, the baseline is 60 + 30 = 90.
        if (single) {
            if (format & kDtVCenter)
                baseline = top + (bottom - top) / 2 + size / 3;
            else if (format & kDtBottom)
                baseline = bottom - kDrawTextDescent * size;
        }
        double start = rect.left;
        if (format & kDtRight)
            start = rect.right - line.width;
        else if (format & kDtCenter)
            start = rect.left + (rect.width() - line.width) / 2;
        for (PlacedGlyph& g : line.glyphs)
            g.x += start;
        if (st_.bkMode == BkMode::Opaque) {
            // The background is one em high and as wide as the line, and is painted first so that
            // the glyphs lie on it.
            const double cellTop = baseline - kAscentFraction * size;
            HPDF_Page_GSave(lib_->page);
            SetRgb(lib_->page, st_.bkColour, true, true);
            HPDF_Page_SetLineWidth(lib_->page, 1);
            HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
            HPDF_Page_Rectangle(lib_->page, X(start), Y(cellTop + size),
                                static_cast<HPDF_REAL>(line.width), static_cast<HPDF_REAL>(size));
            HPDF_Page_FillStroke(lib_->page);
            HPDF_Page_GRestore(lib_->page);
        }
        showGlyphs(line.glyphs, baseline, 0, 0, 0);
    }
    return static_cast<int>(static_cast<double>(lines.size()) * size);
}

// Measures the text as a single line, cut to whole units. Line breaks get no special treatment, so
// a text with several lines is for DrawText to measure.
Size PdfCanvas::GetTextExtent(std::string_view text) {
    if (text.empty())
        return {0, 0};
    double total = 0;
    for (const Glyph& g : shape(text))
        total += g.width;
    return {static_cast<int>(total), static_cast<int>(st_.size)};
}
