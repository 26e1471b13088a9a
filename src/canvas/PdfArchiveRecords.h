// What makes a PdfCanvas document PDF/A-1b (ISO 19005-1), apart from the embedded fonts
// (PdfEmbeddedFonts) and what the canvas never draws (transparency): the PDF 1.4 header, the
// document information as text strings that keep any character, the same fields in an XMP
// packet of our own (libharu's holds only some of them), the sRGB output intent with its ICC
// profile, and a document ID. Written through libharu's records, as PdfDocumentStreams does;
// against the library used as a DLL (HPDF_SHARED) only the information is set, through its
// public calls, and the document is no PDF/A.
#pragma once

#include <hpdf.h>

#include <cstdint>
#include <string>

// The sRGB profile (ICC v2) of the package libgs-common.
inline constexpr const char* kPdfSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

// The document information; an empty field is left out.
struct PdfDocumentInfo {
    std::string title, author, subject, keywords, creator;
};

// The XMP packet for `info` with the library's `producer`, as the document carries it.
std::string PdfXmpPacket(const PdfDocumentInfo& info, const std::string& producer);

// Writes the records into `doc` before its save; `digest` (of the text shown) makes the ID.
// False, with the reason in `error`, when the profile cannot be read or the library failed.
bool WriteArchiveRecords(HPDF_Doc doc, const PdfDocumentInfo& info, std::uint64_t digest,
                         std::string& error);
