// Keeping a long PDF document small and quick to write while libharu holds it: the library keeps
// every page's content as written until the document is saved, and saves into a memory stream of
// its own, so a report of 500 pages would be held about four times over. These calls use the
// library's own stream objects (its internal headers) to
// - take a finished page's content out, so that it is deflated (PdfPagePacker) while the next
//   pages are drawn, and put it back deflated, so that what is held is what the file will hold;
//   the page is written unchanged (the same bytes, the same "/Filter [/FlateDecode]");
// - write a stroked path's operators into the page's content as the library's own would, without
//   its cost per operator (it clears a 512-byte buffer and formats a real for every point);
// - save the document through a sink instead of the memory stream, so that it is never held
//   whole a second time.
// They depend on the library's record layouts; the tests that read the pages back (poppler) and
// the report benchmark's memory figure show when a library version breaks them. Against the
// library used as a DLL (HPDF_SHARED), whose records are hidden, paths go through the library's
// operators, pages are left as they are and the save goes through the library's memory stream:
// correct, but slower and held as before.
#pragma once

#include "canvas/PdfSink.h"

#include <cstdint>
#include <hpdf.h>
#include <span>
#include <vector>

// One point of a stroked path in the page's coordinates (the canvas's y already turned upwards):
// a move to it, starting a subpath, or a line to it.
struct PdfPathStep {
    int x = 0;
    int y = 0;
    bool move = false;
};

// Writes the steps and one stroke ("x y m", "x y l", "S"), byte for byte what the library's
// HPDF_Page_MoveTo, HPDF_Page_LineTo and HPDF_Page_Stroke write for whole numbers. The page must be
// outside a path and a text object, as for the library's own operators. False when the library
// failed.
bool StrokePath(HPDF_Page page, std::span<const PdfPathStep> steps);

// Sets the stroke (or the fill) colour, and the text matrix inside a text object: byte for byte
// what the library's HPDF_Page_SetRGBStroke, HPDF_Page_SetRGBFill and HPDF_Page_SetTextMatrix
// write, with its own formatting of reals, without its cost per operator. The library's record of
// the graphics state keeps the old values, which nothing of the canvas reads back. False when the
// library failed.
bool SetPageRgb(HPDF_Page page, HPDF_REAL r, HPDF_REAL g, HPDF_REAL b, bool stroke);
bool SetPageTextMatrix(HPDF_Page page, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d,
                       HPDF_REAL x, HPDF_REAL y);

// Sends everything written into `page`'s content to `bytes` from now on, in place of the library's
// memory stream (which copies byte by byte, in blocks of 4 KiB), so that the page is written with
// plain appends and taken at its end without a copy. False when the library failed; the page then
// keeps its own stream.
bool BeginPageContent(HPDF_Page page, std::vector<std::uint8_t>& bytes);

// Ends BeginPageContent on a page on which nothing more is drawn, giving the library its stream
// back. When `pack` and the page is to be deflated, its content is returned (moved out of `bytes`)
// and the page holds nothing until PutPackedContent or PutPageContent; otherwise the content goes
// into the library's stream, to be deflated at the save. A page is not deflated when its content
// is not to be compressed, or its graphics state is not back at the page level (the library would
// close it when saving, writing after the compressed bytes).
struct PdfPageContent {
    bool ok = true; // false when the library could not take the content back
    bool toPack = false;
    std::vector<std::uint8_t> bytes;
};
PdfPageContent EndPageContent(HPDF_Page page, std::vector<std::uint8_t>& bytes, bool pack);

// Puts `deflated` (EndPageContent's bytes, deflated as the library would: zlib's default level)
// in place of the page's content. False when the library failed; the page is then as it was.
bool PutPackedContent(HPDF_Page page, std::span<const std::uint8_t> deflated);
// Puts EndPageContent's bytes back as they are, to be deflated at the save (where zlib failed).
bool PutPageContent(HPDF_Page page, std::span<const std::uint8_t> raw);

// Saves `doc` into `sink` in pieces of up to 64 KiB. False when the library failed or the sink
// refused a piece; nothing more reaches the sink after that.
bool SaveDocumentTo(HPDF_Doc doc, const PdfSink& sink);
