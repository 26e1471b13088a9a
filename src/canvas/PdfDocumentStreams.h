// Keeping a long PDF document small while libharu holds it: the library keeps every page's
// content as written until the document is saved, and saves into a memory stream of its own, so a
// report of 500 pages would be held about four times over. These two calls use the library's own
// stream objects (its internal headers) to
// - compress a finished page's content at once, with the library's own deflate, so that what is
//   held is what the file will hold; the page is written unchanged (the same bytes, the same
//   "/Filter [/FlateDecode]");
// - save the document through a sink instead of the memory stream, so that it is never held
//   whole a second time.
// They depend on the library's record layouts; the tests that read the pages back (poppler) and
// the report benchmark's memory figure show when a library version breaks them. Against the
// library used as a DLL (HPDF_SHARED), whose records are hidden, pages are left as they are and
// the save goes through the library's memory stream: correct, but held as before.
#pragma once

#include "canvas/PdfSink.h"

#include <hpdf.h>

// Compresses the content of `page`, on which nothing more is drawn. A page whose graphics state
// is not back at the page level (the library would close it when saving, writing after the
// compressed bytes) is left to be compressed at the save. False when the library failed.
bool PackFinishedPage(HPDF_Page page);

// Saves `doc` into `sink` in pieces of up to 64 KiB. False when the library failed or the sink
// refused a piece; nothing more reaches the sink after that.
bool SaveDocumentTo(HPDF_Doc doc, const PdfSink& sink);
