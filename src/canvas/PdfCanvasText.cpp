// The text half of PdfCanvas: fonts, the code of each character, its width, lines broken and
// placed by the canvas itself.
#include "canvas/LineBreaking.h"
#include "canvas/PdfCanvas.h"
#include "canvas/PdfLibrary.h"
#include "canvas/Utf8Char.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// WinAnsi bytes 0x80..0x9F (the rest above 0x7F is Latin-1); 0 where the code page has a hole.
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the single byte for a code point in the Latin fonts' encoding, or -1, so callers test for
// >= 0. Control characters, 0x7F and the code points 0x80..0x9F all give -1. U+2022 stands at
// index 21 of the table and becomes 0x95.
int WinAnsiByte(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F)
        return static_cast<int>(cp);
    if (cp >= 0xA0 && cp <= 0xFF)
        return static_cast<int>(cp);
    // The test for 0 keeps code point 0 from matching a hole in the table, which would turn it
    // into 0x81.
    for (int i = 0; i < 32; ++i)
        if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

// Top of the text cell to the baseline, and the bottom offsets, as fractions of the font size.
constexpr double kAscentFraction = 0.875;
// The two bottom offsets belong to different calls: at size 16 bottom-aligned text has its
// baseline 4 units above the reference point in TextOut, but 3.5 above the rectangle's bottom in
// DrawText.
constexpr double kTextOutDescent = 0.25;
constexpr double kDrawTextDescent = 0.21875;

bool IsBreak(char32_t cp) {
    return cp == U'\r' || cp == U'\n';
}

} // namespace

// ---- Text ---------------------------------------------------------------------------------------

PdfCanvas::Face PdfCanvas::latinFace() const {
    // With the Chinese face selected, Latin characters are still measured and shown in
    // Times-Roman. Measuring (glyphOf) and drawing both ask here; if they chose differently, the
    // glyphs would not fit their places.
    return st_.face == Face::Chinese ? Face::TimesRoman : st_.face;
}

namespace {

// Indexed by the numeric value of Face, so the order of the names must follow that enumeration,
// with the Chinese face at 0 as LoadFont assumes.
const char* FontName(int face) {
    static constexpr const char* kNames[] = {"SimSun",           "Times-Roman", "Times-Bold",
                                             "Times-Italic",     "Helvetica",   "Helvetica-Bold",
                                             "Helvetica-Oblique"};
    return kNames[face];
}

// Fonts are fetched on first use and kept per face. Once the library has failed, a face not yet
// loaded stays null, so callers must check the result.
HPDF_Font LoadFont(PdfLibrary& lib, int face) {
    HPDF_Font& f = lib.fonts[static_cast<std::size_t>(face)];
    if (f || !lib.ok())
        return f;
    if (face == 0) {
        // SimSun and its encoding can be found only after the CNS sets are registered, and libharu
        // reports a second registration as an error, hence the flag.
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

// The standard font's widths the layout is made with, from the metrics document where the
// document itself embeds its fonts.
HPDF_Font MetricsFont(PdfLibrary& lib, int face) {
    if (!kPdfEmbedsFonts)
        return LoadFont(lib, face);
    HPDF_Font& f = lib.metricsFonts[static_cast<std::size_t>(face)];
    if (!f && lib.metrics)
        f = HPDF_GetFont(lib.metrics, FontName(face), "WinAnsiEncoding");
    return f;
}

} // namespace

// Widths are in thousandths of the font size, so the cache holds for every size. A negative entry
// means not asked yet; 0 is stored before asking, so a font that is missing or has no width for
// the byte is not asked again.
double PdfCanvas::latinWidth(Face face, unsigned char byte) {
    double& w = latinWidths_[static_cast<std::size_t>(face)][byte];
    if (w < 0) {
        w = 0;
        if (HPDF_Font font = MetricsFont(*lib_, static_cast<int>(face))) {
            const HPDF_BYTE b[1] = {byte};
            w = HPDF_Font_TextWidth(font, b, 1).width;
        }
    }
    return w;
}

// Latin bytes are tried first, then GBK, then '?'. A character found in both, such as a curly
// quote, therefore takes the Latin font. Control characters, line breaks included, end as '?'. The
// result does not depend on the selected font, so it can be cached by code point alone.
PdfCanvas::GlyphCode PdfCanvas::codeOf(char32_t cp) {
    if (auto it = codes_.find(cp); it != codes_.end())
        return it->second;
    GlyphCode code;
    code.bytes[0] = '?';
    if (const int b = WinAnsiByte(cp); b >= 0) {
        code.bytes[0] = static_cast<char>(b);
    } else if (cp > 0x7F && lib_->toGbk != reinterpret_cast<iconv_t>(-1)) {
        // The converter is fed UTF-8, built here by hand: U+4E2D becomes E4 B8 AD, which GBK turns
        // into the two bytes D6 D0.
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
        // Puts the converter back into its initial state, so that an earlier conversion that
        // failed cannot affect this one.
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
    codes_.emplace(cp, code);
    return code;
}

// Joins the cached code with a width for the current font and size, so glyphs must be made anew
// after either changes.
PdfCanvas::Glyph PdfCanvas::glyphOf(char32_t cp) {
    const GlyphCode code = codeOf(cp);
    Glyph g;
    g.chinese = code.chinese;
    // The embedded fonts look glyphs up by this code point, the standard fonts by the bytes; both
    // must name the same character, so a fallback is '?' in both.
    g.shown = code.chinese || WinAnsiByte(cp) >= 0 ? cp : U'?';
    std::memcpy(g.bytes, code.bytes, sizeof g.bytes);
    if (g.chinese) {
        g.width = st_.size;
    } else {
        const double w = latinWidth(latinFace(), static_cast<unsigned char>(g.bytes[0]));
        // A width of 500 at size 12 gives 6 units. A byte without a known width takes a full em,
        // so it still moves the text on.
        g.width = w > 0 ? w * st_.size / 1000.0 : st_.size;
    }
    return g;
}

std::vector<PdfCanvas::Glyph> PdfCanvas::shape(std::string_view text) {
    std::vector<Glyph> out;
    // A character takes at least one byte of UTF-8, so the byte count is enough room for all
    // glyphs.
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
    if (kPdfEmbedsFonts) {
        showEmbedded(glyphs, baseline, originX, originY, escapement);
        return;
    }
    const Face latin = latinFace();
    HPDF_Font chinese = nullptr;
    HPDF_Font latinFont = LoadFont(*lib_, static_cast<int>(latin));
    for (const PlacedGlyph& g : glyphs)
        if (g.glyph.chinese) {
            // Loaded only when a Chinese glyph is present, which spares purely Latin text the
            // registration of the CNS fonts.
            chinese = LoadFont(*lib_, static_cast<int>(Face::Chinese));
            break;
        }
    if (!latinFont || !lib_->ok())
        return;
    // The escapement is in tenths of a degree and the integer division drops the tenths: 455 turns
    // the text by 45 degrees.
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
        // Canvas y grows downwards and page y upwards, hence the negated values. Without rotation
        // this gives (runX, -baseline); at 900 a glyph 10 units along the baseline lands 10 units
        // above the reference point.
        const double px = originX + dx * c - dy * s;
        const double py = -originY + dx * s + dy * c;
        // The matrix places each run absolutely, so an error in the viewer's advance within one
        // run does not carry over to the next.
        SetPageTextMatrix(lib_->page, static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(s),
                          static_cast<HPDF_REAL>(-s), static_cast<HPDF_REAL>(c),
                          static_cast<HPDF_REAL>(px), static_cast<HPDF_REAL>(py));
        HPDF_Page_ShowText(lib_->page, run.c_str());
        run.clear();
    };
    double expectedX = 0;
    for (const PlacedGlyph& g : glyphs) {
        if (g.glyph.chinese && !chinese)
            continue;
        const bool sameRun =
            !run.empty() && g.glyph.chinese == runChinese && std::abs(g.x - expectedX) < 1e-6;
        if (!sameRun) {
            flush();
            runX = g.x;
            runChinese = g.glyph.chinese;
        }
        // Appended as a C string: one byte for a Latin glyph, two for a Chinese one, ended by a
        // zero byte.
        run += g.glyph.bytes;
        // A glyph the font cannot measure is placed by the canvas's width; the viewer would
        // advance by the font's own, so the next one starts a run of its own.
        double natural = g.glyph.width;
        if (!g.glyph.chinese &&
            latinWidth(latin, static_cast<unsigned char>(g.glyph.bytes[0])) <= 0)
            natural = -1;
        expectedX = natural < 0 ? -1e12 : g.x + natural;
    }
    flush();
    HPDF_Page_EndText(lib_->page);
}

// The same with the embedded fonts: each run of one font is one TJ whose adjustments keep the
// canvas's widths where the embedded face's own differ from them.
void PdfCanvas::showEmbedded(const std::vector<PlacedGlyph>& glyphs, double baseline, int originX,
                             int originY, int escapement) {
    const int latin = static_cast<int>(latinFace());
    const int chinese = static_cast<int>(Face::Chinese);
    PdfEmbeddedFonts& fonts = lib_->embedded;
    bool anyChinese = false;
    for (const PlacedGlyph& g : glyphs)
        anyChinese = anyChinese || g.glyph.chinese;
    // The faces needed are opened before anything is written, so a failure leaves the page without
    // a half-made text object.
    if (!fonts.open(latin, lib_->failure) || (anyChinese && !fonts.open(chinese, lib_->failure)))
        return;
    const double angle = (escapement / 10) * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double size = st_.size;

    SetRgb(lib_->page, st_.textColour, true, true);
    HPDF_Page_BeginText(lib_->page);
    int active = -1;
    std::vector<PdfShownGlyph> run;
    double runX = 0;
    int runFace = latin;
    auto flush = [&] {
        if (run.empty())
            return;
        if (runFace != active) {
            fonts.select(lib_->doc, lib_->page, runFace, size);
            active = runFace;
        }
        const double dx = runX - originX, dy = -baseline + originY;
        const double px = originX + dx * c - dy * s;
        const double py = -originY + dx * s + dy * c;
        SetPageTextMatrix(lib_->page, static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(s),
                          static_cast<HPDF_REAL>(-s), static_cast<HPDF_REAL>(c),
                          static_cast<HPDF_REAL>(px), static_cast<HPDF_REAL>(py));
        fonts.show(lib_->page, runFace, run);
        run.clear();
    };
    double expectedX = 0;
    for (const PlacedGlyph& g : glyphs) {
        const int face = g.glyph.chinese ? chinese : latin;
        // Unlike in showGlyphs, a glyph of unknown width does not end the run, because the
        // adjustment below corrects the advance of every glyph.
        if (run.empty() || face != runFace || std::abs(g.x - expectedX) >= 1e-6) {
            flush();
            runX = g.x;
            runFace = face;
        }
        const unsigned id = fonts.glyph(face, g.glyph.shown);
        const double canvasWidth = size > 0 ? g.glyph.width * 1000.0 / size : 0;
        // A positive number in a TJ moves the next glyph back. If the canvas reckons 6 units at
        // size 12, that is 500 thousandths; an embedded glyph 520 wide gets 20, and the advance is
        // 500 again.
        run.push_back({id, g.glyph.shown, fonts.width(face, id) - canvasWidth});
        expectedX = g.x + g.glyph.width;
    }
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
    double baseline = y + kAscentFraction * size;
    // The first matching bit wins. For y = 100 and size 16 the baseline is 100 with 0x10, 96 with
    // kTaBottom and 114 with neither.
    if (st_.align & 0x10)
        baseline = y;
    else if (st_.align & kTaBottom)
        baseline = y - kTextOutDescent * size;
    double start = x;
    // Text 30 units wide at x = 100 starts at 85 with 0x04, at 70 with kTaRight, otherwise at 100.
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
    // The rotation is about (x, y) and not about the start of the text, so centred or
    // right-aligned text turns around its reference point.
    showGlyphs(placed, baseline, x, y, st_.font.escapement);
}

// Returns the height of the lines laid out, or 0 for empty text or a rectangle without width. The
// rectangle is changed only with kDtCalcRect.
int PdfCanvas::DrawText(std::string_view text, Rect& rect, unsigned format) {
    endLines();
    if (text.empty() || rect.width() <= 0)
        return 0;
    const double size = st_.size;
    const bool single = format & kDtSingleLine;
    double top = rect.top, bottom = rect.bottom;
    // Only whole lines count: a height of 50 at size 16 gives 3. Wrapped text beyond that number
    // is dropped.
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
    // The paragraphs between the text's own breaks; a single-line text ends at its first break.
    struct Paragraph {
        std::vector<char32_t> chars;
        std::vector<Glyph> glyphs;
    };
    std::vector<Paragraph> paragraphs(1);
    char32_t previousBreak = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = NextUtf8Char(text, i);
        i += ch.length;
        if (IsBreak(ch.codePoint)) {
            if (single)
                break;
            // CR LF and LF CR are one break; two equal breaks are two.
            if (previousBreak != 0 && previousBreak != ch.codePoint) {
                // Clearing the memory ends the pair: in CR LF LF the second LF then counts as a
                // break of its own instead of being swallowed too.
                previousBreak = 0;
                continue;
            }
            previousBreak = ch.codePoint;
            paragraphs.emplace_back();
            continue;
        }
        // Without this, the LF in "a CR b LF" would pass for the second half of a pair although a
        // character stands between them.
        previousBreak = 0;
        // Characters and glyphs are kept in step, because the spans found from the characters are
        // used as indexes into the glyphs.
        paragraphs.back().chars.push_back(ch.codePoint);
        paragraphs.back().glyphs.push_back(glyphOf(ch.codePoint));
    }

    std::vector<Line> lines;
    // Positions are counted from the line's own start; the alignment is added only when the line
    // is drawn.
    const auto addLine = [&](const Paragraph& p, std::size_t begin, std::size_t end) {
        Line& line = lines.emplace_back();
        for (std::size_t k = begin; k < end; ++k) {
            line.glyphs.push_back({p.glyphs[k], line.width});
            line.width += p.glyphs[k].width;
        }
    };
    if (single) {
        // One line of the characters that fit.
        const Paragraph& p = paragraphs.front();
        std::size_t end = 0;
        double width = 0;
        // With glyphs 20 wide and a rectangle of 50, two are kept and the rest is cut off.
        while (end < p.glyphs.size() && width + p.glyphs[end].width <= rect.width())
            width += p.glyphs[end++].width;
        addLine(p, 0, end);
    } else {
        // The same breaks as the printer's wrapped text: at blanks and between Chinese
        // characters, inside a word only when it alone is wider than the line.
        for (const Paragraph& p : paragraphs) {
            std::vector<double> widths;
            widths.reserve(p.glyphs.size());
            for (const Glyph& g : p.glyphs)
                widths.push_back(g.width);
            for (const LineSpan& span : BreakParagraph(p.chars, widths, rect.width())) {
                if (static_cast<int>(lines.size()) >= fit)
                    break;
                addLine(p, span.begin, span.end);
            }
            // The break above leaves only the current paragraph; this one stops the remaining
            // paragraphs.
            if (static_cast<int>(lines.size()) >= fit)
                break;
        }
    }

    // Measuring comes before the drawing() test, so it works without a page to draw on. The height
    // is still limited by the rectangle passed in: five lines of size 16 in a height of 50 measure
    // 48. Fractions of the width and height are cut off.
    if (format & kDtCalcRect) {
        double widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        const double height = static_cast<double>(lines.size()) * size;
        rect.right = rect.left + static_cast<int>(widest);
        rect.bottom = rect.top + static_cast<int>(height);
        return static_cast<int>(height);
    }
    if (!drawing())
        return static_cast<int>(static_cast<double>(lines.size()) * size);

    for (std::size_t k = 0; k < lines.size(); ++k) {
        Line& line = lines[k];
        // An empty line draws nothing but keeps its row, since the baseline is reckoned from k.
        if (line.glyphs.empty())
            continue;
        double baseline = top + (static_cast<double>(k) + kAscentFraction) * size;
        if (single) {
            // Vertical placement applies to single-line text only, and centring wins over bottom:
            // between 0 and 48 at size 12 the baseline is 28.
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
            const double cellTop = baseline - kAscentFraction * size;
            // The background goes down before the text, which would otherwise be covered. Saving
            // the state keeps its colours, line width and dash from reaching later drawing.
            HPDF_Page_GSave(lib_->page);
            SetRgb(lib_->page, st_.bkColour, true, true);
            HPDF_Page_SetLineWidth(lib_->page, 1);
            HPDF_Page_SetDash(lib_->page, nullptr, 0, 0);
            // The PDF rectangle starts at its lower left corner, so the y passed is the bottom of
            // the cell.
            HPDF_Page_Rectangle(lib_->page, X(start), Y(cellTop + size),
                                static_cast<HPDF_REAL>(line.width), static_cast<HPDF_REAL>(size));
            HPDF_Page_FillStroke(lib_->page);
            HPDF_Page_GRestore(lib_->page);
        }
        // The zero escapement means that the font's own rotation has no effect here, unlike in
        // TextOut.
        showGlyphs(line.glyphs, baseline, 0, 0, 0);
    }
    return static_cast<int>(static_cast<double>(lines.size()) * size);
}

// Uses the same glyph widths as TextOut, so both agree up to the fraction cut off here. Line
// breaks are not honoured: each counts as the '?' it would be shown as, and the height is that of
// one line.
Size PdfCanvas::GetTextExtent(std::string_view text) {
    if (text.empty())
        return {0, 0};
    double total = 0;
    for (const Glyph& g : shape(text))
        total += g.width;
    return {static_cast<int>(total), static_cast<int>(st_.size)};
}
