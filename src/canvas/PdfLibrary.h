// The libharu handles of one PdfCanvas, and the small conversions both halves of the canvas (the
// drawing in PdfCanvas.cpp, the text in PdfCanvasText.cpp) use. Included by those two only.
#pragma once

#include "canvas/PageCanvas.h"
#include "canvas/PdfArchiveRecords.h"
#include "canvas/PdfDocumentStreams.h"
#include "canvas/PdfEmbeddedFonts.h"
#include "canvas/PdfPagePacker.h"

#include <array>
#include <hpdf.h>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

struct PdfLibrary {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    std::array<HPDF_Font, 7> fonts{};
    // A document that is never saved, for the standard fonts' widths the page layout is made
    // with: where the fonts are embedded, the document itself holds no standard font.
    HPDF_Doc metrics = nullptr;
    std::array<HPDF_Font, 7> metricsFonts{};
    PdfEmbeddedFonts embedded;
    PdfDocumentInfo info;
    std::string failure; // what failed outside the library: a font or profile file
    bool finished = false; // the fonts and records are written (once, at the first save)
    bool cnsLoaded = false;
    HPDF_STATUS error = 0;
    HPDF_STATUS detail = 0;
    iconv_t toGbk = reinterpret_cast<iconv_t>(-1);

    std::vector<PdfPathStep> path;         // the open lines' steps, written at their stroke
    std::unique_ptr<PdfPagePacker> packer; // made at the first finished page
    std::vector<std::uint8_t> content;     // the open page's content (BeginPageContent)

    static void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self) {
        auto* lib = static_cast<PdfLibrary*>(self);
        if (lib->error == 0) {
            lib->error = error;
            lib->detail = detail;
        }
    }
    bool ok() const { return doc != nullptr && error == 0 && failure.empty(); }
};

inline void SetRgb(HPDF_Page page, Colour c, bool stroke, bool fill) {
    const HPDF_REAL r = static_cast<HPDF_REAL>(c & 0xFF) / 255.0f;
    const HPDF_REAL g = static_cast<HPDF_REAL>((c >> 8) & 0xFF) / 255.0f;
    const HPDF_REAL b = static_cast<HPDF_REAL>((c >> 16) & 0xFF) / 255.0f;
    if (stroke)
        SetPageRgb(page, r, g, b, true);
    if (fill)
        SetPageRgb(page, r, g, b, false);
}

// Logical (x, y) in the page's mapping, which turns y upwards.
inline HPDF_REAL Y(double y) {
    return static_cast<HPDF_REAL>(-y);
}
inline HPDF_REAL X(double x) {
    return static_cast<HPDF_REAL>(x);
}
