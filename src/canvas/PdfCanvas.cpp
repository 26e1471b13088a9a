#include "canvas/PdfCanvas.h"

#include "canvas/PdfDocumentStreams.h"
#include "canvas/PdfLibrary.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int kDashOn = 50, kDashOff = 25, kDotOn = 25, kDotOff = 25;

} // namespace

PdfCanvas::PdfCanvas() : lib_(std::make_unique<PdfLibrary>()) {
    for (auto& face : latinWidths_)
        face.fill(-1);
    lib_->doc = HPDF_New(&PdfLibrary::OnError, lib_.get());
    if (lib_->doc)
        HPDF_SetCompressionMode(lib_->doc, HPDF_COMP_ALL);
    lib_->metrics = HPDF_New(nullptr, nullptr);
    lib_->toGbk = iconv_open("GBK", "UTF-8");
    st_.font.face = "宋体";
    st_.font.height = 11;
}

PdfCanvas::~PdfCanvas() {
    // The open page's stream of ours is not the library's to free.
    if (lib_->page)
        EndPageContent(lib_->page, lib_->content, false);
    if (lib_->doc)
        HPDF_Free(lib_->doc);
    if (lib_->metrics)
        HPDF_Free(lib_->metrics);
    if (lib_->toGbk != reinterpret_cast<iconv_t>(-1))
        iconv_close(lib_->toGbk);
}

bool PdfCanvas::ok() const {
    return lib_->ok();
}

std::string PdfCanvas::errorText() const {
    if (!lib_->doc)
        return "the PDF document could not be created";
    if (!lib_->failure.empty())
        return lib_->failure;
    if (lib_->error == 0)
        return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "PDF library error 0x%04X (detail %u)",
                  static_cast<unsigned>(lib_->error), static_cast<unsigned>(lib_->detail));
    return buf;
}

bool PdfCanvas::drawing() const {
    return lib_->page != nullptr && lib_->ok();
}

void PdfCanvas::SetInfo(PdfInfoKey key, std::string_view value) {
    PdfDocumentInfo& info = lib_->info;
    switch (key) {
    case PdfInfoKey::Creator:
        info.creator = value;
        break;
    case PdfInfoKey::Author:
        info.author = value;
        break;
    case PdfInfoKey::Title:
        info.title = value;
        break;
    case PdfInfoKey::Subject:
        info.subject = value;
        break;
    case PdfInfoKey::Keywords:
        info.keywords = value;
        break;
    }
}

void PdfCanvas::BeginPage() {
    if (!lib_->ok())
        return;
    if (lib_->page)
        EndPage();
    HPDF_Page page = HPDF_AddPage(lib_->doc);
    if (!page)
        return;
    lib_->page = page;
    // Where the page cannot be diverted it is written into the library's stream, as before.
    BeginPageContent(page, lib_->content);
    clips_ = 0;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(kPdfSheetWidthPt));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(kPdfSheetHeightPt));
    // Logical (x, y) is handed over as (x, -y): it lands at 0.12·x, 842 - 0.12·y points.
    const auto s = static_cast<HPDF_REAL>(kPdfPointsPerUnit);
    HPDF_Page_Concat(page, s, 0, 0, s, 0, static_cast<HPDF_REAL>(kPdfSheetHeightPt));
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    // A new page starts from the library's defaults: carry the canvas state over.
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(st_.lineWidth));
    applyDash();
}

void PdfCanvas::EndPage() {
    if (!lib_->page)
        return;
    endLines();
    // Saved states do not outlive their page: the PDF's own save stack is per page.
    if (!saved_.empty())
        RestoreDC(1);
    dropClips(0);
    // Deflated beside the next pages, and held deflated from then on, as the file will hold it.
    PdfPageContent content = EndPageContent(lib_->page, lib_->content, lib_->ok());
    if (!content.ok && lib_->failure.empty())
        lib_->failure = "a finished page could not be kept";
    if (content.toPack) {
        if (!lib_->packer)
            lib_->packer = std::make_unique<PdfPagePacker>();
        lib_->packer->add(lib_->page, std::move(content.bytes));
    }
    putPackedPages(false);
    lib_->page = nullptr;
}

void PdfCanvas::putPackedPages(bool all) {
    if (!lib_->packer)
        return;
    // A page that zlib could not deflate is put back raw: the save deflates it.
    for (const PdfPagePacker::Page& p : lib_->packer->take(all)) {
        auto* page = static_cast<HPDF_Page>(const_cast<void*>(p.id));
        const bool kept = p.ok ? PutPackedContent(page, p.bytes) : PutPageContent(page, p.bytes);
        if (!kept && lib_->failure.empty())
            lib_->failure = "a finished page could not be kept";
    }
}

void PdfCanvas::pathStep(Point p, bool move) {
    lib_->path.push_back({p.x, -p.y, move});
}

void PdfCanvas::strokePath() {
    if (!StrokePath(lib_->page, lib_->path) && lib_->failure.empty())
        lib_->failure = "the page's lines could not be written";
    lib_->path.clear();
}

bool PdfCanvas::SaveTo(const PdfSink& sink) {
    EndPage();
    putPackedPages(true);
    if (!lib_->ok())
        return false;
    // The fonts are written once the glyphs of every page are known; the archive's records
    // once the text is, for the ID.
    if (lib_->finished)
        return SaveDocumentTo(lib_->doc, sink) && lib_->ok();
    lib_->finished = true;
    if (kPdfEmbedsFonts && !lib_->embedded.finish(lib_->doc, lib_->failure) && lib_->failure.empty())
        lib_->failure = "the fonts could not be written";
    if (lib_->ok() &&
        !WriteArchiveRecords(lib_->doc, lib_->info, lib_->embedded.digest(), lib_->failure) &&
        lib_->failure.empty())
        lib_->failure = "the document's records could not be written";
    if (!lib_->ok())
        return false;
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
    current_ = to;
    if (!drawing() || st_.pen.style == PenStyle::Null)
        return;
    if (linesOpen_ && from == linesEnd_) {
        const long dx1 = linesEnd_.x - linesCorner_.x, dy1 = linesEnd_.y - linesCorner_.y;
        const long dx2 = to.x - linesEnd_.x, dy2 = to.y - linesEnd_.y;
        const bool straightOn =
            (dx1 == 0 && dy1 == 0) || (dx1 * dy2 == dy1 * dx2 && dx1 * dx2 + dy1 * dy2 >= 0);
        if (!straightOn) {
            pathStep(linesEnd_, false);
            linesCorner_ = linesEnd_;
        }
        linesEnd_ = to;
        return;
    }
    if (linesOpen_) {
        pathStep(linesEnd_, false);
    } else {
        applyStroke();
        HPDF_Page_SetLineJoin(lib_->page, HPDF_ROUND_JOIN);
        linesOpen_ = true;
    }
    pathStep(from, true);
    linesCorner_ = from;
    linesEnd_ = to;
}

void PdfCanvas::endLines() {
    if (!linesOpen_)
        return;
    linesOpen_ = false;
    if (!drawing()) {
        lib_->path.clear();
        return;
    }
    pathStep(linesEnd_, false);
    strokePath();
    HPDF_Page_SetLineJoin(lib_->page, HPDF_MITER_JOIN);
}

void PdfCanvas::Polyline(std::span<const Point> points) {
    endLines();
    if (points.empty())
        return;
    current_ = points.back();
    if (!drawing() || st_.pen.style == PenStyle::Null || points.size() < 2)
        return;
    applyStroke();
    for (std::size_t i = 0; i < points.size(); ++i)
        pathStep(points[i], i == 0);
    strokePath();
}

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
    HPDF_Page_GSave(lib_->page);
    SetRgb(lib_->page, colour, true, false);
    HPDF_Page_SetLineWidth(lib_->page, 1);
    HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        pathStep(points[i], i == 0);
    strokePath();
    HPDF_Page_GRestore(lib_->page);
}

// ---- State --------------------------------------------------------------------------------------

Pen PdfCanvas::SelectPen(const Pen& pen) {
    // The same pen again leaves the open lines open: nothing of the library's state changes.
    if (linesOpen_ && pen == st_.pen)
        return pen;
    endLines();
    Pen previous = std::exchange(st_.pen, pen);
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

Brush PdfCanvas::SelectBrush(const Brush& brush) {
    return std::exchange(st_.brush, brush);
}

Font PdfCanvas::SelectFont(const Font& font) {
    Font previous = std::exchange(st_.font, font);
    st_.size = font.height == 0 ? 10.0 : 0.9 * std::abs(font.height);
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
    HPDF_Page_GSave(lib_->page);
    ++clips_;
    HPDF_Page_Rectangle(lib_->page, X(r.left), Y(r.bottom), X(r.width()),
                        static_cast<HPDF_REAL>(r.height()));
    HPDF_Page_Clip(lib_->page);
    HPDF_Page_EndPath(lib_->page);
}

void PdfCanvas::ResetClip() {
    endLines();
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
    if (drawing()) {
        HPDF_Page_SetLineWidth(lib_->page, static_cast<HPDF_REAL>(st_.lineWidth));
        applyDash();
    }
}

int PdfCanvas::SaveDC() {
    endLines();
    Saved s{st_, nullptr, clips_};
    if (drawing()) {
        HPDF_Page_GSave(lib_->page);
        s.page = lib_->page;
    }
    saved_.push_back(s);
    return static_cast<int>(saved_.size());
}

bool PdfCanvas::RestoreDC(int saved) {
    endLines();
    const int depth = static_cast<int>(saved_.size());
    const int target = saved < 0 ? depth + saved + 1 : saved; // -1 is the last save
    if (target < 1 || target > depth)
        return false;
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
