// PageCanvas on a PDF document (libharu): every page is A4 portrait, 5000 × 7000 logical units of
// 0.12 point with y downwards. The canvas lays out its own text: the library places glyphs but
// neither breaks lines nor mixes a Latin and a Chinese font in one string. Text arrives as UTF-8;
// a character WinAnsi has is shown in the Latin font, one GBK has in the Chinese font, any
// other as "?". The fonts are embedded as subsets (PdfEmbeddedFonts: Liberation Serif and Sans
// for Times and Helvetica, AR PL UMing for the Chinese), placed by the widths the layout is made
// with (base-14 Times and Helvetica, one em per Chinese character); the document is PDF/A-1b
// (PdfArchiveRecords). Library errors are collected, never thrown: check ok() before using
// the document's bytes.
#pragma once

#include "canvas/CanvasState.h"
#include "canvas/PageCanvas.h"
#include "canvas/PdfSink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr int kPdfPageWidthUnits = 5000;
inline constexpr int kPdfPageHeightUnits = 7000;
inline constexpr double kPdfPointsPerUnit = 0.12;
inline constexpr double kPdfSheetWidthPt = 595; // A4 portrait
inline constexpr double kPdfSheetHeightPt = 842;

struct PdfLibrary;

enum class PdfInfoKey { Creator, Author, Title, Subject, Keywords };

class PdfCanvas final : public PageCanvas {
public:
    PdfCanvas();
    ~PdfCanvas() override;
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    // False once the library has reported an error (or the document could not be made); the
    // document is then not to be written.
    bool ok() const;
    // What the library reported first, for a message; empty while ok().
    std::string errorText() const;

    void SetInfo(PdfInfoKey key, std::string_view value);
    // Starts a new A4 page with the logical mapping; drawing happens only between the two.
    void BeginPage();
    void EndPage();
    // Writes the whole document into `sink` (ending the page drawn); false when the library
    // failed at any point or the sink refused a piece.
    bool SaveTo(const PdfSink& sink);
    // The whole document as bytes; nullopt when the library failed at any point.
    std::optional<std::vector<std::uint8_t>> Save();

    void MoveTo(int x, int y) override;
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
    Size GetTextExtent(std::string_view text) override;

    // A clipping path on the page. The PDF takes a clip back only by restoring the graphics state
    // saved before it, so each clip is a library save of its own: ResetClip undoes the clips made
    // since the last SaveDC, RestoreDC those made since its save. Each ends the open lines first.
    void IntersectClipRect(const Rect& r) override;
    void ResetClip() override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;

    // A plain line of one unit in the colour: the PDF has no anti-aliasing of its own to ask for.
    void DrawSmoothLine(int x1, int y1, int x2, int y2, Colour colour) override;
    void DrawSmoothPolyline(std::span<const Point> points, Colour colour) override;
    bool IsPrinterOutput() const override { return false; }

    // The font size in logical units that the current font has (0.9 × |height|).
    double fontSize() const { return st_.size; }

private:
    enum class Face {
        Chinese,
        TimesRoman,
        TimesBold,
        TimesItalic,
        Helvetica,
        HelveticaBold,
        HelveticaOblique
    };
    struct State : CanvasState {
        // A page fills nothing until a brush is chosen.
        State() { brush = Brush::Hollow(); }
        double lineWidth = 1.0;
        Face face = Face::Chinese;
        double size = 10.0;
    };
    // One character of a text: its bytes in the font it is shown in, and its advance.
    struct Glyph {
        bool chinese = false;
        char bytes[3] = {};
        char32_t shown = 0; // the character shown: itself, or "?" where no font has it
        double width = 0;
    };
    struct PlacedGlyph {
        Glyph glyph;
        double x = 0; // logical units, left edge
    };
    struct GlyphCode {
        bool chinese = false;
        char bytes[3] = {};
    };

    bool drawing() const;
    // Strokes the lines drawn since the last stroke; every operation that draws anything else,
    // or changes the library's state, calls it first.
    void endLines();
    // A step of the path being drawn, in the page's coordinates; its stroke writes them all.
    void pathStep(Point p, bool move);
    void strokePath();
    // Puts the pages deflated meanwhile in place; with `all`, waits for every one.
    void putPackedPages(bool all);
    void applyStroke();
    void applyDash();
    void strokeOrNot(bool fill);
    Face latinFace() const;
    double latinWidth(Face face, unsigned char byte);
    GlyphCode codeOf(char32_t cp);
    Glyph glyphOf(char32_t cp);
    std::vector<Glyph> shape(std::string_view text);
    void showGlyphs(const std::vector<PlacedGlyph>& glyphs, double baseline, int originX,
                    int originY, int escapement);
    void showEmbedded(const std::vector<PlacedGlyph>& glyphs, double baseline, int originX,
                      int originY, int escapement);

    std::unique_ptr<PdfLibrary> lib_; // the libharu handles, hidden from the includers
    State st_;
    struct Saved {
        State state;
        const void* page = nullptr; // the page whose graphics state was saved with it, if any
        int clips = 0;              // clips in force on the page when it was saved
    };
    // Restores the library state saved before each clip above `depth`, then carries the line
    // width and dash of the canvas state over, which those restores took back.
    void dropClips(int depth);
    std::vector<Saved> saved_;
    int clips_ = 0; // clip saves on the current page
    Point current_;
    bool linesOpen_ = false; // a path of LineTo segments waits for its stroke
    Point linesCorner_;      // the last point written of the open subpath
    Point linesEnd_;         // its end, not yet written
    std::unordered_map<char32_t, GlyphCode> codes_;
    std::array<std::array<double, 256>, 7> latinWidths_{}; // per face, 1/1000 em; < 0 unknown
};
