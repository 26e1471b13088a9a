// The fonts a PdfCanvas embeds, so that a report reads the same on a machine that has none of
// them: TrueType faces read with HarfBuzz, shown by glyph id (Identity-H, CID = glyph id), and
// written when the document is saved as subsets of the glyphs used (hb-subset keeps the glyph
// ids), each with its widths, a ToUnicode map (the text stays searchable) and a CIDSet. A face is
// written once per document, whatever the number of pages.
// The text goes into the page and the font objects into the document through libharu's own
// records (its internal headers), as PdfDocumentStreams does. Against the library used as a DLL
// (HPDF_SHARED), whose records are hidden, nothing is embedded: kPdfEmbedsFonts is false and the
// canvas shows the standard fonts, as it did before.
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#ifdef HPDF_SHARED
inline constexpr bool kPdfEmbedsFonts = false;
#else
inline constexpr bool kPdfEmbedsFonts = true;
#endif

// The faces embedded, in the order of PdfCanvas's faces: the Chinese (Ming) face, the serif
// metric-compatible with Times in regular, bold and italic, and the sans in the same three.
inline constexpr int kPdfEmbeddedFaces = 7;

// The font files, from the packages fonts-arphic-uming and fonts-liberation2.
inline constexpr const char* kPdfFontFiles[kPdfEmbeddedFaces] = {
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf"};

// One glyph shown: its id, the character it stands for (for the ToUnicode map), and how far the
// canvas places the next glyph from where the font's own advance would (1/1000 em, the TJ
// operator's unit, positive to the left), so the canvas's widths hold whatever the font's are.
struct PdfShownGlyph {
    unsigned glyph = 0;
    char32_t codePoint = 0;
    double adjust = 0;
};

class PdfEmbeddedFonts {
public:
    PdfEmbeddedFonts();
    ~PdfEmbeddedFonts();
    PdfEmbeddedFonts(const PdfEmbeddedFonts&) = delete;
    PdfEmbeddedFonts& operator=(const PdfEmbeddedFonts&) = delete;

    // Opens the face's file on first use; false, with the reason in `error`, when it cannot be
    // read as a font.
    bool open(int face, std::string& error);
    // The glyph of `cp` in an opened face; 0 (the font's .notdef) where it has none.
    unsigned glyph(int face, char32_t cp) const;
    // Its advance in 1/1000 em.
    double width(int face, unsigned glyph) const;

    // Between HPDF_Page_BeginText and EndText: makes the face the page's font at `size` and
    // shows the glyphs at the text matrix set. The face must be open.
    void select(HPDF_Doc doc, HPDF_Page page, int face, double size);
    void show(HPDF_Page page, int face, std::span<const PdfShownGlyph> glyphs);

    // Writes the objects of every face used: the subset program, widths, ToUnicode and CIDSet.
    // False, with the reason in `error`, when a subset could not be made.
    bool finish(HPDF_Doc doc, std::string& error);
    // A digest of all text shown, for the document's ID.
    std::uint64_t digest() const { return digest_; }

private:
    struct Face;
    std::unique_ptr<Face> faces_[kPdfEmbeddedFaces];
    std::uint64_t digest_ = 14695981039346656037ull;
    std::string op_; // the operator being written, its room kept from run to run
};
