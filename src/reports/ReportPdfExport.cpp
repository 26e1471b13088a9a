#include "reports/ReportPdfExport.h"

#include "base/ExportFile.h"
#include "base/FolderFiles.h"
#include "base/ProgramVersion.h"
#include "canvas/PdfCanvas.h"
#include "cases/CaseDateSpan.h"
#include "reports/ReportTextIds.h"

namespace {

// Fixed English words, so that an archive's index finds every report by them.
const char* const kSubject = "Spirometry report";
const char* const kKeywords = "spirometry";
// The program's name as its desktop entry and package give it, in every language.
const char* const kProgramName = "KX30 Spirometer";

UiText AppTitle() {
    return UiText::Of("CASE", kTextAppTitle);
}

UiText CouldNotOpen(const ReportData& data, const std::filesystem::path& path) {
    return UiText::Literal(data.texts.text("MESSAGE", kTextCouldNotOpen) + " " + path.string());
}

// Every page composed on `canvas`, each compressed as soon as it is finished.
void ComposeReportPdf(PdfCanvas& canvas, const ReportData& data) {
    const ReportDocumentInfo info = ReportPdfInfo(data);
    canvas.SetInfo(PdfInfoKey::Creator, info.creator);
    canvas.SetInfo(PdfInfoKey::Author, info.author);
    canvas.SetInfo(PdfInfoKey::Title, info.title);
    canvas.SetInfo(PdfInfoKey::Subject, info.subject);
    canvas.SetInfo(PdfInfoKey::Keywords, info.keywords);
    const ReportLayout layout = PdfReportLayout();
    const int pages = ReportPageCount(data);
    for (int page = 1; page <= pages && canvas.ok(); ++page) {
        canvas.BeginPage();
        ComposeReportPage(canvas, layout, kPdfReportPage, page, data);
        canvas.EndPage();
    }
}

} // namespace

ReportDocumentInfo ReportPdfInfo(const ReportData& data) {
    ReportDocumentInfo info;
    info.title = ReportTitle(data) + " \u2014 " + data.userName;
    if (const std::string days = CaseDateSpan(data.cases, data.selection.cases); !days.empty())
        info.title += " " + days;
    info.author = data.diagnosis.physician;
    info.subject = kSubject;
    info.keywords = kKeywords;
    info.creator = std::string(kProgramName) + " " + std::string(kProgramVersion);
    return info;
}

std::optional<std::vector<std::uint8_t>> RenderReportPdf(const ReportData& data,
                                                         std::string& error) {
    PdfCanvas canvas;
    ComposeReportPdf(canvas, data);
    std::optional<std::vector<std::uint8_t>> bytes = canvas.Save();
    if (!bytes)
        error = canvas.errorText();
    return bytes;
}

PdfExportResult ExportReportPdf(const std::filesystem::path& path, const ReportData& data,
                                Prompter& prompter) {
    // Made before the pages are composed, so that a target that cannot be written is said at once.
    ExportFile file;
    if (const std::error_code ec = file.Begin(path)) {
        UiText text = CouldNotOpen(data, path);
        if (const int why = FileRefusalText(ec))
            text = text.withSuffix(data.texts.text("MESSAGE", why));
        prompter.inform(text, AppTitle());
        return PdfExportResult::CouldNotOpen;
    }
    auto fail = [&](std::string cause) {
        prompter.inform(CouldNotOpen(data, path).withSuffix(std::move(cause)), AppTitle());
        return PdfExportResult::Failed;
    };

    PdfCanvas canvas;
    ComposeReportPdf(canvas, data);
    // Written as the library saves it: a report of many pages is never held whole twice.
    std::error_code writeError;
    const bool saved = canvas.SaveTo([&](std::span<const std::uint8_t> piece) {
        writeError = file.Append(
            std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        return !writeError;
    });
    if (!saved)
        return fail(writeError ? writeError.message() : canvas.errorText());
    if (const std::error_code ec = file.Commit())
        return fail(ec.message());
    return PdfExportResult::Written;
}
