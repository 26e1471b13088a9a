/*
 * Embeds TrueType faces in a PDF whose pages are written before the fonts are. open loads a face,
 * glyph and width answer from it, select registers an empty Type0 dictionary and names it on the
 * page, and show writes glyph ids and records them in the face's used map. finish fills those
 * dictionaries from the recorded glyphs, so it has to come after the last show. select and show
 * share one operator buffer. With HPDF_SHARED defined, stubs that embed nothing take the place of
 * all this.
 */
#include "canvas/PdfEmbeddedFonts.h"

#ifdef HPDF_SHARED
// The library's records are hidden: the canvas never calls these (kPdfEmbedsFonts is false).

struct PdfEmbeddedFonts::Face {};

// The unique_ptr members need a complete Face to delete, so both are defined here and not in the
// header; this is also why this branch defines an empty Face.
PdfEmbeddedFonts::PdfEmbeddedFonts() = default;
PdfEmbeddedFonts::~PdfEmbeddedFonts() = default;

bool PdfEmbeddedFonts::open(int, std::string& error) {
    error = "fonts cannot be embedded with this PDF library";
    return false;
}
unsigned PdfEmbeddedFonts::glyph(int, char32_t) const {
    return 0;
}
double PdfEmbeddedFonts::width(int, unsigned) const {
    return 0;
}
void PdfEmbeddedFonts::select(HPDF_Doc, HPDF_Page, int, double) {}
void PdfEmbeddedFonts::show(HPDF_Page, int, std::span<const PdfShownGlyph>) {}
// With nothing selected there is nothing to write, and that counts as success.
bool PdfEmbeddedFonts::finish(HPDF_Doc, std::string&) {
    return true;
}

#else

#include "canvas/PdfNumbers.h"

#include <hpdf_conf.h>
#include <hpdf_doc.h>
#include <hpdf_error.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The PDF's Flags of a font descriptor.
constexpr int kFlagSerif = 2, kFlagSymbolic = 4, kFlagNonSymbolic = 32, kFlagItalic = 64;
constexpr int kChineseFace = 0;

// The name is cut to what fits in 127 bytes and a terminator. "Font" is the result both when the
// font has no such name and when the filter leaves no character of it.
std::string PostScriptName(hb_face_t* face) {
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                            name) == 0)
        return "Font";
    std::string out;
    // A PDF name keeps to the printable ASCII without delimiters.
    for (const char* p = name; *p; ++p)
        if (*p > ' ' && *p < 0x7F && !std::strchr("()<>[]{}/%#", *p))
            out += *p;
    return out.empty() ? "Font" : out;
}

// The casts to unsigned char stop a high byte from being sign-extended before the shift; the sign
// comes from the final 16-bit cast. Bytes FF 38 give 0xFF38, which is -200.
int BigEndian16(const char* p) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                     static_cast<unsigned char>(p[1]));
}

// The library enters a stream in the cross-reference table itself, so callers must not add it
// again. The filter only marks the stream: bytes are written to it raw and deflated when the
// document is saved.
HPDF_Dict NewStream(HPDF_Doc doc, bool compressed) {
    HPDF_Dict stream = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (stream && compressed)
        stream->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
    return stream;
}

// Characters above U+FFFF become a surrogate pair. U+20000 less 0x10000 is 0x10000: its upper bits
// give D800 + 40, its lower ten bits DC00 + 0, so "D840DC00" is appended.
void AppendUtf16(std::string& hex, char32_t cp) {
    auto unit = [&](unsigned u) { hex += PdfHex16(u); };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

} // namespace

// Owns its three HarfBuzz objects, whose destroy functions accept null, so a face that open gives
// up halfway is released too. The Type0 dictionary belongs to the PDF document and is not freed
// here.
struct PdfEmbeddedFonts::Face {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    // Turns font units into 1/1000 em: with 2048 units to the em, an advance of 1024 becomes 500.
    double toThousandths = 1;
    HPDF_Dict type0 = nullptr;       // made when the face is first shown
    // The ascending order matters: finish takes the last key as the highest glyph and builds the
    // width runs from neighbouring keys, and the subset's tag depends on it too.
    std::map<unsigned, char32_t> used; // glyph -> the first character it was shown for

    ~Face() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

PdfEmbeddedFonts::PdfEmbeddedFonts() = default;
PdfEmbeddedFonts::~PdfEmbeddedFonts() = default;

bool PdfEmbeddedFonts::open(int index, std::string& error) {
    if (index < 0 || index >= kPdfEmbeddedFaces)
        return false;
    if (faces_[index])
        return true;
    const char* file = kPdfFontFiles[index];
    auto f = std::make_unique<Face>();
    f->blob = hb_blob_create_from_file_or_fail(file);
    if (f->blob)
        f->face = hb_face_create(f->blob, 0);
    // hb_face_create returns an empty face instead of null for data it cannot parse, so a glyph
    // count of zero is the sign of a bad file. faces_ is left unset, and a later call tries again.
    if (!f->blob || hb_face_get_glyph_count(f->face) == 0) {
        error = std::string("the font file ") + file + " could not be read";
        return false;
    }
    f->font = hb_font_create(f->face);
    const unsigned upem = hb_face_get_upem(f->face);
    // With the scale equal to the units per em, HarfBuzz reports advances and extents in plain
    // font units, which is what toThousandths expects.
    hb_font_set_scale(f->font, static_cast<int>(upem), static_cast<int>(upem));
    f->toThousandths = 1000.0 / upem;
    faces_[index] = std::move(f);
    return true;
}

unsigned PdfEmbeddedFonts::glyph(int face, char32_t cp) const {
    hb_codepoint_t g = 0;
    if (!faces_[face] || !hb_font_get_nominal_glyph(faces_[face]->font, cp, &g))
        return 0;
    return g;
}

// The face is dereferenced untested, so open must have succeeded for it; glyph, in contrast,
// answers 0 for a face that is not open.
double PdfEmbeddedFonts::width(int face, unsigned glyph) const {
    const Face& f = *faces_[face];
    return hb_font_get_glyph_h_advance(f.font, glyph) * f.toThousandths;
}

void PdfEmbeddedFonts::select(HPDF_Doc doc, HPDF_Page page, int face, double size) {
    // The library's own limit for its fonts, kept for these.
    if (size <= 0 || size > HPDF_MAX_FONTSIZE) {
        HPDF_RaiseError(&doc->error, HPDF_PAGE_INVALID_FONT_SIZE, 0);
        return;
    }
    Face& f = *faces_[face];
    if (!f.type0) {
        // The dictionary stays empty until finish, but pages can refer to it at once. On failure
        // the pointer is cleared, so a later select tries again and finish does not count the face
        // as used.
        f.type0 = HPDF_Dict_New(doc->mmgr);
        if (!f.type0 || HPDF_Xref_Add(doc->xref, f.type0) != HPDF_OK) {
            f.type0 = nullptr;
            return;
        }
    }
    // The library adds the dictionary to the page's font resources on first request and returns
    // the same local name afterwards, so selecting a face repeatedly on a page adds no second
    // entry.
    const char* name = HPDF_Page_GetLocalFontName(page, f.type0);
    if (!name)
        return;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    op_.assign("/");
    op_ += name;
    op_ += ' ';
    AppendPdfNumber(op_, size);
    op_ += " Tf\012";
    HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(op_.data()),
                      static_cast<HPDF_UINT>(op_.size()));
}

// Builds one TJ array of four-digit glyph codes. Glyphs 0x24 (adjust 50) and 0x25 give
// "[<0024>50<0025>] TJ"; without an adjustment they share one string, "[<00240025>] TJ".
void PdfEmbeddedFonts::show(HPDF_Page page, int face, std::span<const PdfShownGlyph> glyphs) {
    Face& f = *faces_[face];
    // One buffer for every run: a report shows thousands of them.
    std::string& op = op_;
    op.assign("[<");
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const PdfShownGlyph& g = glyphs[i];
        // emplace keeps the first entry, so a glyph shared by two characters is mapped back to the
        // one shown first.
        f.used.emplace(g.glyph, g.codePoint);
        AppendPdfHex16(op, g.glyph);
        // An adjustment after the last glyph would move nothing in this run, so it is left out.
        // Those under 0.0005 would be written as 0 with three decimals and only split the string.
        if (i + 1 < glyphs.size() && std::abs(g.adjust) >= 0.0005) {
            op += '>';
            AppendPdfNumber(op, g.adjust);
            op += '<';
        }
    }
    op += ">] TJ\012";
    // An FNV-1a step for each byte of the operator, carried on from run to run, so the order of
    // the runs counts. The font and size that select writes are not part of it.
    for (const char c : op)
        digest_ = (digest_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(op.data()),
                      static_cast<HPDF_UINT>(op.size()));
}

namespace {

// The subset program of the glyphs used, with their ids kept: the page's CIDs stay valid.
std::string Subset(hb_face_t* face, const std::map<unsigned, char32_t>& used) {
    // An empty string is the failure result, which finish tests for.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        return {};
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto& [glyph, cp] : used)
        hb_set_add(glyphs, glyph);
    // Hinting and layout tables do nothing in a PDF: the glyphs are placed already.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    // This is the set HarfBuzz has already filled with the tables it drops by default; the tags
    // below are added to it.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "kern", "vhea", "vmtx",
                            "hdmx", "LTSH", "VDMX", "gasp", "DSIG", "EBDT", "EBLC", "EBSC"})
        hb_set_add(drop, hb_tag_from_string(tag, 4));
    hb_face_t* sub = hb_subset_or_fail(face, input);
    hb_subset_input_destroy(input);
    if (!sub)
        return {};
    // The bytes belong to the blob, so they are copied before the blob and the subset face are
    // released.
    hb_blob_t* blob = hb_face_reference_blob(sub);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string out(data ? data : "", data ? length : 0);
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    return out;
}

// Six capitals naming the subset, the same for the same glyphs.
std::string SubsetTag(const std::map<unsigned, char32_t>& used, int face) {
    // The face index goes into the starting value so that equal glyph sets in two faces hash
    // differently.
    std::uint64_t h = 14695981039346656037ull ^ static_cast<unsigned>(face);
    for (const auto& entry : used)
        h = (h ^ entry.first) * 1099511628211ull;
    std::string tag;
    // Takes base-26 digits, lowest first: a hash of 27 would give "BBAAAA".
    for (int i = 0; i < 6; ++i) {
        tag += static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

std::string ToUnicodeMap(const std::map<unsigned, char32_t>& used) {
    std::string cmap = "/CIDInit /ProcSet findresource begin\012"
                       "12 dict begin\012begincmap\012"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\012"
                       "/CMapName /Adobe-Identity-UCS def\012/CMapType 2 def\012"
                       "1 begincodespacerange\012<0000> <FFFF>\012endcodespacerange\012";
    std::vector<std::pair<unsigned, char32_t>> entries(used.begin(), used.end());
    // A CMap allows at most 100 entries in one bfchar block, so 250 glyphs are written as blocks
    // of 100, 100 and 50.
    for (std::size_t start = 0; start < entries.size(); start += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - start);
        cmap += std::to_string(n) + " beginbfchar\012";
        for (std::size_t i = start; i < start + n; ++i) {
            std::string target;
            AppendUtf16(target, entries[i].second);
            cmap += "<" + PdfHex16(entries[i].first) + "> <" + target + ">\012";
        }
        cmap += "endbfchar\012";
    }
    cmap += "endcmap\012CMapName currentdict /CMap defineresource pop\012end\012end\012";
    return cmap;
}

HPDF_STATUS WriteBytes(HPDF_Dict stream, const std::string& bytes) {
    return HPDF_Stream_Write(stream->stream, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                             static_cast<HPDF_UINT>(bytes.size()));
}

} // namespace

// Meant to run once per document: it creates new objects on each call, and glyphs shown afterwards
// would be missing from the subset. Faces opened but never selected are skipped.
bool PdfEmbeddedFonts::finish(HPDF_Doc doc, std::string& error) {
    for (int index = 0; index < kPdfEmbeddedFaces; ++index) {
        Face* f = faces_[index].get();
        if (!f || !f->type0)
            continue;
        // Gives .notdef a width and guarantees that the map is not empty, which rbegin below
        // needs. If glyph 0 was already shown, its entry stays.
        f->used.emplace(0, 0);
        const std::string program = Subset(f->face, f->used);
        if (program.empty()) {
            error = std::string("a subset of ") + kPdfFontFiles[index] + " could not be made";
            return false;
        }
        const std::string baseName = SubsetTag(f->used, index) + "+" + PostScriptName(f->face);
        HPDF_MMgr mmgr = doc->mmgr;

        HPDF_Dict file = NewStream(doc, true);
        HPDF_Dict toUnicode = NewStream(doc, true);
        HPDF_Dict cidSet = NewStream(doc, true);
        HPDF_Dict descriptor = HPDF_Dict_New(mmgr);
        HPDF_Dict cidFont = HPDF_Dict_New(mmgr);
        // Only the two plain dictionaries are added here, since the streams are registered
        // already. Being indirect objects, they are held by reference in the dictionaries that use
        // them.
        if (!file || !toUnicode || !cidSet || !descriptor || !cidFont ||
            HPDF_Xref_Add(doc->xref, descriptor) != HPDF_OK ||
            HPDF_Xref_Add(doc->xref, cidFont) != HPDF_OK)
            return false;

        WriteBytes(file, program);
        // The length of the font program before compression, which a reader cannot take from the
        // stream's own Length.
        HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(program.size()));
        WriteBytes(toUnicode, ToUnicodeMap(f->used));
        const unsigned last = f->used.rbegin()->first;
        // One bit per glyph id, highest bit first. If the last glyph is 36, there are 36 / 8 + 1 =
        // 5 bytes, and glyph 36 sets 0x80 >> 4 = 0x08 in byte 4.
        std::string bits(last / 8 + 1, '\0');
        for (const auto& entry : f->used)
            bits[entry.first / 8] = static_cast<char>(bits[entry.first / 8] | (0x80 >> (entry.first % 8)));
        WriteBytes(cidSet, bits);

        // The descriptor's metrics, in 1/1000 em.
        const double k = f->toThousandths;
        hb_font_extents_t ext{};
        hb_font_get_h_extents(f->font, &ext);
        // The ascender remains as the cap height when the font does not state one.
        hb_position_t capHeight = ext.ascender;
        hb_ot_metrics_get_position(f->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight);
        int bbox[4] = {0, static_cast<int>(ext.descender), 1000, static_cast<int>(ext.ascender)};
        hb_blob_t* head = hb_face_reference_table(f->face, HB_TAG('h', 'e', 'a', 'd'));
        unsigned headLength = 0;
        // The head table holds xMin, yMin, xMax and yMax as 16-bit values from offset 36, ending
        // at byte 43, hence the minimum of 44. A shorter table leaves the box made from the
        // extents.
        if (const char* h = hb_blob_get_data(head, &headLength); h && headLength >= 44)
            for (int i = 0; i < 4; ++i)
                bbox[i] = BigEndian16(h + 36 + 2 * i);
        hb_blob_destroy(head);
        const float slant = hb_style_get_value(f->font, HB_STYLE_TAG_SLANT_ANGLE);
        // Exactly one of symbolic and non-symbolic is set. Indices 0 to 3 are the Ming face and
        // the three serifs, so a slanted face 3 gets 32 + 2 + 64 = 98.
        int flags = index == kChineseFace ? kFlagSymbolic : kFlagNonSymbolic;
        if (index <= 3)
            flags |= kFlagSerif;
        if (slant != 0)
            flags |= kFlagItalic;

        HPDF_Dict_AddName(descriptor, "Type", "FontDescriptor");
        HPDF_Dict_AddName(descriptor, "FontName", baseName.c_str());
        HPDF_Dict_AddNumber(descriptor, "Flags", flags);
        HPDF_Array box = HPDF_Array_New(mmgr);
        // Attached before it is filled, so the descriptor owns the array from here on; the other
        // nested arrays and dictionaries follow the same pattern.
        HPDF_Dict_Add(descriptor, "FontBBox", box);
        for (const int v : bbox)
            HPDF_Array_AddNumber(box, static_cast<HPDF_INT32>(std::lround(v * k)));
        HPDF_Dict_AddReal(descriptor, "ItalicAngle", slant);
        HPDF_Dict_AddNumber(descriptor, "Ascent", static_cast<HPDF_INT32>(std::lround(ext.ascender * k)));
        HPDF_Dict_AddNumber(descriptor, "Descent", static_cast<HPDF_INT32>(std::lround(ext.descender * k)));
        HPDF_Dict_AddNumber(descriptor, "CapHeight", static_cast<HPDF_INT32>(std::lround(capHeight * k)));
        HPDF_Dict_AddNumber(descriptor, "StemV", 80);
        HPDF_Dict_Add(descriptor, "FontFile2", file);
        HPDF_Dict_Add(descriptor, "CIDSet", cidSet);

        HPDF_Dict_AddName(cidFont, "Type", "Font");
        HPDF_Dict_AddName(cidFont, "Subtype", "CIDFontType2");
        HPDF_Dict_AddName(cidFont, "BaseFont", baseName.c_str());
        HPDF_Dict system = HPDF_Dict_New(mmgr);
        HPDF_Dict_Add(cidFont, "CIDSystemInfo", system);
        HPDF_Dict_Add(system, "Registry", HPDF_String_New(mmgr, "Adobe", nullptr));
        HPDF_Dict_Add(system, "Ordering", HPDF_String_New(mmgr, "Identity", nullptr));
        HPDF_Dict_AddNumber(system, "Supplement", 0);
        HPDF_Dict_Add(cidFont, "FontDescriptor", descriptor);
        // The width for glyphs not listed in W; every glyph shown is in the used map and so gets
        // its own entry there.
        HPDF_Dict_AddNumber(cidFont, "DW", 1000);
        // Holds only because Subset retains the glyph ids; with renumbered glyphs the codes on the
        // pages would pick the wrong outlines.
        HPDF_Dict_AddName(cidFont, "CIDToGIDMap", "Identity");
        // Widths as the program has them (a reader checks the two agree), in runs of
        // consecutive glyphs: "first [w w ...]".
        HPDF_Array widths = HPDF_Array_New(mmgr);
        HPDF_Dict_Add(cidFont, "W", widths);
        HPDF_Array run = nullptr;
        unsigned next = 0;
        for (const auto& entry : f->used) {
            // A gap in the ids starts a new run: glyphs 0, 36, 37 and 40 give 0 [w] 36 [w w] 40
            // [w].
            if (!run || entry.first != next) {
                HPDF_Array_AddNumber(widths, static_cast<HPDF_INT32>(entry.first));
                run = HPDF_Array_New(mmgr);
                HPDF_Array_Add(widths, run);
            }
            HPDF_Array_AddReal(run, static_cast<HPDF_REAL>(width(index, entry.first)));
            next = entry.first + 1;
        }

        // Completes the dictionary the pages already name. Identity-H reads each two-byte code as
        // a CID, matching the four hex digits show writes per glyph.
        HPDF_Dict_AddName(f->type0, "Type", "Font");
        HPDF_Dict_AddName(f->type0, "Subtype", "Type0");
        HPDF_Dict_AddName(f->type0, "BaseFont", baseName.c_str());
        HPDF_Dict_AddName(f->type0, "Encoding", "Identity-H");
        HPDF_Array descendants = HPDF_Array_New(mmgr);
        HPDF_Dict_Add(f->type0, "DescendantFonts", descendants);
        HPDF_Array_Add(descendants, cidFont);
        HPDF_Dict_Add(f->type0, "ToUnicode", toUnicode);
    }
    return true;
}

#endif
