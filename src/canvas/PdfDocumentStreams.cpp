#include "canvas/PdfDocumentStreams.h"

#include "canvas/PdfNumbers.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
constexpr std::size_t kPieceBytes = 64 * 1024;
} // namespace

#ifdef HPDF_SHARED
// A library used as a DLL hides its records: the pages stay as the library keeps them, and the
// document is saved into its memory stream and handed over from there in pieces.

bool StrokePath(HPDF_Page page, std::span<const PdfPathStep> steps) {
    for (const PdfPathStep& p : steps)
        if ((p.move ? HPDF_Page_MoveTo : HPDF_Page_LineTo)(page, static_cast<HPDF_REAL>(p.x),
                                                           static_cast<HPDF_REAL>(p.y)) != HPDF_OK)
            return false;
    return HPDF_Page_Stroke(page) == HPDF_OK;
}

bool SetPageRgb(HPDF_Page page, HPDF_REAL r, HPDF_REAL g, HPDF_REAL b, bool stroke) {
    return (stroke ? HPDF_Page_SetRGBStroke : HPDF_Page_SetRGBFill)(page, r, g, b) == HPDF_OK;
}

bool SetPageTextMatrix(HPDF_Page page, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d,
                       HPDF_REAL x, HPDF_REAL y) {
    return HPDF_Page_SetTextMatrix(page, a, b, c, d, x, y) == HPDF_OK;
}

bool BeginPageContent(HPDF_Page, std::vector<std::uint8_t>&) {
    return false;
}

PdfPageContent EndPageContent(HPDF_Page, std::vector<std::uint8_t>&, bool) {
    return {};
}

bool PutPackedContent(HPDF_Page, std::span<const std::uint8_t>) {
    return false;
}

bool PutPageContent(HPDF_Page, std::span<const std::uint8_t>) {
    return false;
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
#include <hpdf_utils.h>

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

bool StrokePath(HPDF_Page page, std::span<const PdfPathStep> steps) {
    if (!page || !page->attr)
        return false;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    if (attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION)
        return HPDF_Page_Stroke(page) == HPDF_OK; // the library's own error for the wrong state
    // The library's longest whole number is 11 bytes ("-2147483647"): a step takes at most 26.
    std::string ops;
    ops.reserve(steps.size() * 16 + 2);
    // The library writes no real beyond its limits: a point outside them lands on them.
    constexpr int kLow = static_cast<int>(HPDF_LIMIT_MIN_REAL);
    constexpr int kHigh = static_cast<int>(HPDF_LIMIT_MAX_REAL);
    for (const PdfPathStep& p : steps) {
        AppendPdfInteger(ops, std::clamp(p.x, kLow, kHigh));
        ops += ' ';
        AppendPdfInteger(ops, std::clamp(p.y, kLow, kHigh));
        ops += p.move ? " m\012" : " l\012";
    }
    ops += "S\012";
    return HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(ops.data()),
                             static_cast<HPDF_UINT>(ops.size())) == HPDF_OK;
}

namespace {

// The operands in the library's own format of reals, then the operator, in one write.
bool InMode(HPDF_Page page, HPDF_UINT16 modes) {
    return page && page->attr && (static_cast<HPDF_PageAttr>(page->attr)->gmode & modes);
}

// A real as the library's HPDF_FToA writes it, without its call: limited to +-32767, the whole
// part, then five decimals cut (not rounded) after adding 0.000005, in the same float and double
// steps; trailing zeros and a bare point dropped ("-0" stays as the library leaves it).
char* PutLibraryReal(char* s, HPDF_REAL val) {
    if (!(val == val))
        return HPDF_FToA(s, val, s + 12);
    if (val > HPDF_LIMIT_MAX_REAL)
        val = HPDF_LIMIT_MAX_REAL;
    else if (val < HPDF_LIMIT_MIN_REAL)
        val = HPDF_LIMIT_MIN_REAL;
    if (val < 0) {
        *s++ = '-';
        val = -val;
    }
    const auto whole = static_cast<HPDF_INT32>(val + 0.000005);
    const HPDF_REAL rest = static_cast<HPDF_REAL>(val - static_cast<HPDF_REAL>(whole) + 0.000005);
    auto fraction = static_cast<HPDF_INT32>(rest * static_cast<HPDF_REAL>(100000));
    char digits[16];
    char* t = digits + sizeof digits;
    for (int i = 0; i < 5; ++i) {
        *--t = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    *--t = '.';
    HPDF_INT32 w = whole;
    do {
        *--t = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w > 0);
    char* end = digits + sizeof digits;
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    while (t < end)
        *s++ = *t++;
    return s;
}

bool WriteOperator(HPDF_Page page, std::initializer_list<HPDF_REAL> operands, const char* op) {
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    // At most 12 bytes a real ("-32767.00000" trimmed), a blank after each, and the operator.
    char buf[6 * 13 + 8];
    char* at = buf;
    for (const HPDF_REAL v : operands) {
        at = PutLibraryReal(at, v);
        *at++ = ' ';
    }
    while (*op)
        *at++ = *op++;
    return HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(buf),
                             static_cast<HPDF_UINT>(at - buf)) == HPDF_OK;
}

} // namespace

// What the library would refuse (a value out of range, the wrong graphics mode) goes to the
// library, which reports it as before.
bool SetPageRgb(HPDF_Page page, HPDF_REAL r, HPDF_REAL g, HPDF_REAL b, bool stroke) {
    const bool inRange = r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1;
    if (!inRange || !InMode(page, HPDF_GMODE_PAGE_DESCRIPTION | HPDF_GMODE_TEXT_OBJECT))
        return (stroke ? HPDF_Page_SetRGBStroke : HPDF_Page_SetRGBFill)(page, r, g, b) == HPDF_OK;
    return WriteOperator(page, {r, g, b}, stroke ? "RG\012" : "rg\012");
}

bool SetPageTextMatrix(HPDF_Page page, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d,
                       HPDF_REAL x, HPDF_REAL y) {
    const bool singular = (a == 0 || d == 0) && (b == 0 || c == 0);
    if (singular || !InMode(page, HPDF_GMODE_TEXT_OBJECT))
        return HPDF_Page_SetTextMatrix(page, a, b, c, d, x, y) == HPDF_OK;
    return WriteOperator(page, {a, b, c, d, x, y}, "Tm\012");
}

namespace {

HPDF_STATUS AppendBytes(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(stream->attr);
    out->insert(out->end(), bytes, bytes + size);
    return HPDF_OK;
}

} // namespace

bool BeginPageContent(HPDF_Page page, std::vector<std::uint8_t>& bytes) {
    if (!page || !page->attr)
        return false;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    // Only a page with nothing written yet, and not diverted already.
    if (!attr->contents || attr->stream != attr->contents->stream ||
        HPDF_Stream_Size(attr->stream) > 0)
        return false;
    HPDF_Stream diverted = HPDF_CallbackWriter_New(page->mmgr, &AppendBytes, &bytes);
    if (!diverted)
        return false;
    bytes.clear();
    attr->stream = diverted;
    return true;
}

PdfPageContent EndPageContent(HPDF_Page page, std::vector<std::uint8_t>& bytes, bool pack) {
    PdfPageContent out;
    if (!page || !page->attr)
        return out;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    HPDF_Dict contents = attr->contents;
    if (!contents || attr->stream == contents->stream)
        return out; // not diverted
    HPDF_Stream_Free(attr->stream);
    attr->stream = contents->stream;
    const bool toPack = pack && contents->stream && !contents->write_fn &&
                        (contents->filter & HPDF_STREAM_FILTER_FLATE_DECODE) &&
                        attr->gmode == HPDF_GMODE_PAGE_DESCRIPTION &&
                        !(attr->gstate && attr->gstate->prev);
    if (toPack) {
        out.toPack = true;
        out.bytes = std::move(bytes);
    } else {
        out.ok = PutPageContent(page, bytes);
    }
    bytes.clear();
    return out;
}

bool PutPageContent(HPDF_Page page, std::span<const std::uint8_t> raw) {
    if (!page || !page->attr)
        return false;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    return attr->stream && HPDF_Stream_Write(attr->stream, raw.data(),
                                             static_cast<HPDF_UINT>(raw.size())) == HPDF_OK;
}

bool PutPackedContent(HPDF_Page page, std::span<const std::uint8_t> deflated) {
    if (!page || !page->attr)
        return false;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    HPDF_Dict contents = attr->contents;
    if (!contents || !contents->stream || contents->write_fn)
        return false;
    // Kept in one block of its own size: blocks of the default size would waste half a block
    // a page, about a fifth of what a page takes.
    const auto size = static_cast<HPDF_UINT>(deflated.size());
    HPDF_Stream packed = HPDF_MemStream_New(page->mmgr, size > 0 ? size : 1);
    if (!packed)
        return false;
    if (HPDF_Stream_Write(packed, deflated.data(), size) != HPDF_OK) {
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
