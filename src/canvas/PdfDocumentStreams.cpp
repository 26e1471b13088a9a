#include "canvas/PdfDocumentStreams.h"

#include <algorithm>
#include <vector>

namespace {
constexpr std::size_t kPieceBytes = 64 * 1024;
} // namespace

#ifdef HPDF_SHARED
// A library used as a DLL hides its records: the pages stay as the library keeps them, and the
// document is saved into its memory stream and handed over from there in pieces.

bool PackFinishedPage(HPDF_Page) {
    return true;
}

bool SaveDocumentTo(HPDF_Doc doc, const PdfSink& sink) {
    if (!doc || HPDF_SaveToStream(doc) != HPDF_OK)
        return false;
    const HPDF_UINT32 size = HPDF_GetStreamSize(doc);
    std::vector<std::uint8_t> piece(kPieceBytes);
    HPDF_UINT32 done = 0;
    while (done < size) {
        HPDF_UINT32 n = static_cast<HPDF_UINT32>(std::min<std::size_t>(piece.size(), size - done));
        HPDF_ReadFromStream(doc, piece.data(), &n); // the end of the stream is no failure here
        if (n == 0 || !sink(std::span<const std::uint8_t>(piece.data(), n)))
            break;
        done += n;
    }
    HPDF_ResetStream(doc);
    return done == size;
}

#else

#include <hpdf_conf.h>
#include <hpdf_gstate.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

namespace {

// What the library itself writes for a stream it compresses, after "/Length n 0 R".
HPDF_STATUS WriteFlateFilter(HPDF_Dict, HPDF_Stream stream) {
    return HPDF_Stream_WriteStr(stream, "/Filter [ /FlateDecode ]\012");
}

// The save's output: the library writes a few bytes at a time, the sink takes whole pieces.
struct Outlet {
    const PdfSink* sink = nullptr;
    std::vector<std::uint8_t> piece;
    bool refused = false;

    bool flush() {
        if (!refused && !piece.empty())
            refused = !(*sink)(std::span<const std::uint8_t>(piece.data(), piece.size()));
        piece.clear();
        return !refused;
    }
};

HPDF_STATUS WritePiece(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size) {
    auto* out = static_cast<Outlet*>(stream->attr);
    out->piece.insert(out->piece.end(), bytes, bytes + size);
    if (out->piece.size() >= kPieceBytes && !out->flush())
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, 0);
    return HPDF_OK;
}

} // namespace

bool PackFinishedPage(HPDF_Page page) {
    if (!page || !page->attr)
        return true;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    HPDF_Dict contents = attr->contents;
    if (!contents || !contents->stream || contents->write_fn ||
        !(contents->filter & HPDF_STREAM_FILTER_FLATE_DECODE))
        return true; // not to be compressed, or done already
    if (attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION || (attr->gstate && attr->gstate->prev))
        return true;

    HPDF_Stream deflated = HPDF_MemStream_New(page->mmgr, HPDF_STREAM_BUF_SIZ);
    if (!deflated)
        return false;
    if (HPDF_Stream_WriteToStream(contents->stream, deflated, HPDF_STREAM_FILTER_FLATE_DECODE,
                                  nullptr) != HPDF_OK) {
        HPDF_Stream_Free(deflated);
        return false;
    }
    // Kept in one block of its own size: blocks of the default size would waste half a block
    // a page, about a fifth of what a page takes.
    const HPDF_UINT32 size = HPDF_Stream_Size(deflated);
    HPDF_Stream packed = HPDF_MemStream_New(page->mmgr, size > 0 ? size : 1);
    if (!packed) {
        HPDF_Stream_Free(deflated);
        return false;
    }
    const HPDF_STATUS copied =
        HPDF_Stream_WriteToStream(deflated, packed, HPDF_STREAM_FILTER_NONE, nullptr);
    HPDF_Stream_Free(deflated);
    if (copied != HPDF_OK) {
        HPDF_Stream_Free(packed);
        return false;
    }
    HPDF_Stream_Free(contents->stream);
    contents->stream = packed;
    attr->stream = packed;
    // Written as it stands; the filter's name is written by us, where the library would.
    contents->filter = HPDF_STREAM_FILTER_NONE;
    contents->write_fn = &WriteFlateFilter;
    return true;
}

bool SaveDocumentTo(HPDF_Doc doc, const PdfSink& sink) {
    if (!doc)
        return false;
    Outlet outlet;
    outlet.sink = &sink;
    outlet.piece.reserve(kPieceBytes + HPDF_STREAM_BUF_SIZ);
    HPDF_Stream out = HPDF_CallbackWriter_New(doc->mmgr, &WritePiece, &outlet);
    if (!out)
        return false;
    // The library saves into the document's own stream; for the save it is ours.
    HPDF_Stream own = doc->stream;
    doc->stream = out;
    const HPDF_STATUS status = HPDF_SaveToStream(doc);
    doc->stream = own;
    HPDF_Stream_Free(out);
    if (status != HPDF_OK || outlet.refused)
        return false;
    return outlet.flush();
}

#endif
