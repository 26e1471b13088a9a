/*
 * Builds the archival records of a PDF: the document information, an XMP packet repeating it, a
 * colour output intent and a file ID. PdfXmpPacket is a pure string builder, and
 * WriteArchiveRecords has two builds chosen by HPDF_SHARED. The full build reads the colour
 * profile first, then sets the information, builds the packet from it together with the library's
 * producer, hangs packet and profile on the catalog, and lastly hashes the packet into the ID.
 * That order matters, since each later step uses what an earlier one produced.
 */
#include "canvas/PdfArchiveRecords.h"

#include "canvas/Utf8Char.h"

#include <fstream>
#include <iterator>
#include <vector>

#ifndef HPDF_SHARED
#include <hpdf_conf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#endif

namespace {

// Works byte by byte in one pass, so the ampersand of a replacement is never escaped again. UTF-8
// passes through whole: the bytes of a multi-byte character are all 0x80 or above and match no
// case.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Only the build without HPDF_SHARED calls this, hence maybe_unused. An empty string counts as
// ASCII.
[[maybe_unused]] bool IsAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string PdfXmpPacket(const PdfDocumentInfo& info, const std::string& producer) {
    // The three escaped bytes are U+FEFF in UTF-8, which tells a scanner the packet's encoding.
    std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                    "<dc:format>application/pdf</dc:format>\n";
    // Title and description are language alternatives in XMP, so even a single value needs the Alt
    // wrapper with x-default. An empty value writes no element at all.
    auto alt = [&](const char* name, const std::string& value) {
        if (!value.empty())
            x += std::string("<dc:") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                 XmlEscaped(value) + "</rdf:li></rdf:Alt></dc:" + name + ">\n";
    };
    alt("title", info.title);
    // The author becomes dc:creator, an ordered list in XMP, hence Seq rather than Alt. The
    // information field called Creator is the producing application and goes to xmp:CreatorTool
    // below.
    if (!info.author.empty())
        x += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscaped(info.author) +
             "</rdf:li></rdf:Seq></dc:creator>\n";
    alt("description", info.subject);
    x += "</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    if (!info.keywords.empty())
        x += "<pdf:Keywords>" + XmlEscaped(info.keywords) + "</pdf:Keywords>\n";
    if (!producer.empty())
        x += "<pdf:Producer>" + XmlEscaped(producer) + "</pdf:Producer>\n";
    x += "</rdf:Description>\n";
    if (!info.creator.empty())
        x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
             "<xmp:CreatorTool>" + XmlEscaped(info.creator) + "</xmp:CreatorTool>\n"
             "</rdf:Description>\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
         "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n";
    // Room for an archive to add its own properties in place, as XMP packets keep.
    for (int i = 0; i < 20; ++i)
        x += std::string(99, ' ') + "\n";
    // The "w" marks the packet as editable in place, within the 2000 bytes of padding above (20
    // lines of 99 spaces and a newline).
    x += "<?xpacket end=\"w\"?>";
    return x;
}

#ifdef HPDF_SHARED

bool WriteArchiveRecords(HPDF_Doc doc, const PdfDocumentInfo& info, std::uint64_t,
                         std::string&) {
    auto set = [&](HPDF_InfoType type, const std::string& value) {
        if (!value.empty())
            HPDF_SetInfoAttr(doc, type, value.c_str());
    };
    set(HPDF_INFO_TITLE, info.title);
    set(HPDF_INFO_AUTHOR, info.author);
    set(HPDF_INFO_SUBJECT, info.subject);
    set(HPDF_INFO_KEYWORDS, info.keywords);
    set(HPDF_INFO_CREATOR, info.creator);
    return true;
}

#else

namespace {

// A text string of the document information: PDFDocEncoding for ASCII, else UTF-16BE with its
// byte order mark, so that a name in Chinese reads back as written.
HPDF_STATUS SetInfoText(HPDF_Doc doc, HPDF_InfoType type, const char* key,
                        const std::string& value) {
    if (value.empty())
        return HPDF_OK;
    // For non-ASCII text the "-" is a placeholder: the call makes the library create doc->info if
    // it is not there yet, and the entry is replaced under the same key below.
    if (HPDF_SetInfoAttr(doc, type, IsAscii(value) ? value.c_str() : "-") != HPDF_OK)
        return doc->error.error_no;
    if (IsAscii(value))
        return HPDF_OK;
    std::vector<HPDF_BYTE> utf16 = {0xFE, 0xFF};
    auto unit = [&](unsigned u) {
        utf16.push_back(static_cast<HPDF_BYTE>(u >> 8));
        utf16.push_back(static_cast<HPDF_BYTE>(u & 0xFF));
    };
    // Each round advances by the length of the decoded character, so that length must never be
    // zero.
    for (std::size_t i = 0; i < value.size();) {
        const Utf8Char ch = NextUtf8Char(value, i);
        i += ch.length;
        char32_t cp = ch.codePoint;
        // Characters above U+FFFF take a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return HPDF_Dict_Add(doc->info, key,
                         HPDF_Binary_New(doc->mmgr, utf16.data(),
                                         static_cast<HPDF_UINT>(utf16.size())));
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

} // namespace

// SaveTo calls this once per document, after the fonts are finished, because the digest is
// complete only then.
bool WriteArchiveRecords(HPDF_Doc doc, const PdfDocumentInfo& info, std::uint64_t digest,
                         std::string& error) {
    const std::string profile = ReadFile(kPdfSrgbProfile);
    // ReadFile returns an empty string for a file it cannot open, so this one test covers missing
    // and truncated profiles. Nothing in doc has been changed yet at this point.
    if (profile.size() < 128) {
        error = std::string("the colour profile ") + kPdfSrgbProfile + " could not be read";
        return false;
    }
    doc->pdf_version = HPDF_VER_14;
    const struct {
        HPDF_InfoType type;
        const char* key;
        const std::string& value;
    } fields[] = {{HPDF_INFO_TITLE, "Title", info.title},
                  {HPDF_INFO_AUTHOR, "Author", info.author},
                  {HPDF_INFO_SUBJECT, "Subject", info.subject},
                  {HPDF_INFO_KEYWORDS, "Keywords", info.keywords},
                  {HPDF_INFO_CREATOR, "Creator", info.creator}};
    for (const auto& f : fields)
        if (SetInfoText(doc, f.type, f.key, f.value) != HPDF_OK)
            return false;
    // Read back from the library so that the packet names the same producer as the information
    // dictionary.
    const char* producer = HPDF_GetInfoAttr(doc, HPDF_INFO_PRODUCER);
    const std::string xmp = PdfXmpPacket(info, producer ? producer : "");

    HPDF_MMgr mmgr = doc->mmgr;
    // The packet stays unfiltered, so that a tool that knows no PDF can find it.
    HPDF_Dict metadata = HPDF_DictStream_New(mmgr, doc->xref);
    HPDF_Dict icc = HPDF_DictStream_New(mmgr, doc->xref);
    HPDF_Dict intent = HPDF_Dict_New(mmgr);
    HPDF_Array intents = HPDF_Array_New(mmgr);
    if (!metadata || !icc || !intent || !intents)
        return false;
    HPDF_Dict_AddName(metadata, "Type", "Metadata");
    HPDF_Dict_AddName(metadata, "Subtype", "XML");
    HPDF_Stream_Write(metadata->stream, reinterpret_cast<const HPDF_BYTE*>(xmp.data()),
                      static_cast<HPDF_UINT>(xmp.size()));
    HPDF_Dict_Add(doc->catalog, "Metadata", metadata);

    icc->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
    // Three colour components, matching an RGB profile.
    HPDF_Dict_AddNumber(icc, "N", 3);
    HPDF_Stream_Write(icc->stream, reinterpret_cast<const HPDF_BYTE*>(profile.data()),
                      static_cast<HPDF_UINT>(profile.size()));
    HPDF_Dict_AddName(intent, "Type", "OutputIntent");
    HPDF_Dict_AddName(intent, "S", "GTS_PDFA1");
    HPDF_Dict_Add(intent, "OutputConditionIdentifier",
                  HPDF_String_New(mmgr, "sRGB IEC61966-2.1", nullptr));
    HPDF_Dict_Add(intent, "Info", HPDF_String_New(mmgr, "sRGB IEC61966-2.1", nullptr));
    HPDF_Dict_Add(intent, "RegistryName", HPDF_String_New(mmgr, "http://www.color.org", nullptr));
    HPDF_Dict_Add(intent, "DestOutputProfile", icc);
    HPDF_Array_Add(intents, intent);
    HPDF_Dict_Add(doc->catalog, "OutputIntents", intents);

    // The ID: the digest of the text and of the packet, the same for the same document.
    std::uint64_t h = digest;
    // A second hash with its own seed and mixing step, so the two halves of the ID differ. Both
    // wrap modulo 2^64, and the unsigned casts keep the result independent of whether char is
    // signed.
    std::uint64_t g = 0x9E3779B97F4A7C15ull ^ digest;
    for (const char c : xmp) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        g = (g + static_cast<unsigned char>(c)) * 0x100000001B3ull ^ (g >> 29);
    }
    HPDF_BYTE id[16];
    // Lowest byte first by shifting, so the ID does not depend on the host's byte order: h =
    // 0x1122334455667788 gives id[0] = 0x88 and id[7] = 0x11.
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<HPDF_BYTE>(h >> (8 * i));
        id[8 + i] = static_cast<HPDF_BYTE>(g >> (8 * i));
    }
    HPDF_Array ids = HPDF_Array_New(mmgr);
    if (!ids || HPDF_Dict_Add(doc->trailer, "ID", ids) != HPDF_OK)
        return false;
    // The ID is a pair, the permanent and the changing identifier; both are equal in a newly
    // written file.
    HPDF_Array_Add(ids, HPDF_Binary_New(mmgr, id, sizeof id));
    HPDF_Array_Add(ids, HPDF_Binary_New(mmgr, id, sizeof id));
    // The unchecked calls above record their failures in doc->error, so this test reports them
    // together.
    return doc->error.error_no == HPDF_OK;
}

#endif
