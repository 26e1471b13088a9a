// Writes the whole report into one PDF file: every page of the composer with the PDF layout, on a
// PdfCanvas, with the document information filled in. The file appears under its name only when
// it is complete (by the rules of ExportFile, base/ExportFile.h): a failure (the library, a full
// disk, a vanished folder) never leaves half a report behind, nor damages a file that was there
// before; the replaced file keeps its mode, owner and group, a link is written where it points,
// and a device, FIFO, socket or folder is refused, saying so.
#pragma once

#include "base/Prompter.h"
#include "reports/ReportComposer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class PdfExportResult {
    Written,
    CouldNotOpen, // the file could not be created or is no regular file; MESSAGE/1148, the path
                  // and what it is were shown
    Failed,       // writing failed; the same message with the cause was shown
};

// The document information of a report's PDF (the same in its XMP packet): the title
// "<report title> — <user> <day or days of the tests>", the physician as author when the
// diagnosis names one, a fixed subject and keyword, and the program's name and version.
struct ReportDocumentInfo {
    std::string title, author, subject, keywords, creator;
};
ReportDocumentInfo ReportPdfInfo(const ReportData& data);

// The logical page of a PDF report.
inline constexpr Rect kPdfReportPage{0, 0, 5000, 7000};

// data.selection must hold at least one case index (the trend page takes its patient data from
// it). Reports failures through `prompter`, captioned with the application's title.
PdfExportResult ExportReportPdf(const std::filesystem::path& path, const ReportData& data,
                                Prompter& prompter);

// The same report as the bytes of a PDF file, for a file or a message; nullopt with the library's
// reason in `error` when it could not be made.
std::optional<std::vector<std::uint8_t>> RenderReportPdf(const ReportData& data,
                                                         std::string& error);
