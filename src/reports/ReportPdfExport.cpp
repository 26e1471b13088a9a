#include "reports/ReportPdfExport.h"

#include "reports/PdfCanvas.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTextCouldNotOpen = 1148;
const char* const kDocumentInfo = "NORVEL";
const char* const kKeywords = "ECG";

UiText AppTitle() {
    return UiText::Of("CASE", 1174);
}

UiText CouldNotOpen(const ReportData& data, const std::filesystem::path& path) {
    return UiText::Literal(data.texts.text("MESSAGE", kTextCouldNotOpen) + " " + path.string());
}

// A file of our own next to the target: created exclusively, so no other file is ever written.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temp) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = target.parent_path() /
               ("." + target.filename().string() + "." + std::to_string(rd()) + ".part");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> RenderReportPdf(const ReportData& data,
                                                         std::string& error) {
    PdfCanvas canvas;
    canvas.SetInfo(PdfInfoKey::Creator, kDocumentInfo);
    canvas.SetInfo(PdfInfoKey::Author, kDocumentInfo);
    canvas.SetInfo(PdfInfoKey::Title, kDocumentInfo);
    canvas.SetInfo(PdfInfoKey::Subject, kDocumentInfo);
    canvas.SetInfo(PdfInfoKey::Keywords, kKeywords);
    const ReportLayout layout = PdfReportLayout();
    const int pages = ReportPageCount(data);
    for (int page = 1; page <= pages && canvas.ok(); ++page) {
        canvas.BeginPage();
        ComposeReportPage(canvas, layout, kPdfReportPage, page, data);
        canvas.EndPage();
    }
    const std::optional<std::vector<std::uint8_t>> bytes = canvas.Save();
    if (!bytes)
        error = canvas.errorText();
    return bytes;
}

PdfExportResult ExportReportPdf(const std::filesystem::path& path, const ReportData& data,
                                Prompter& prompter) {
    const std::filesystem::path target =
        path.has_parent_path() ? path : std::filesystem::path(".") / path;
    // What the file cannot replace: a folder of that name, or a file we may not write.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (target.filename().empty() || (exists && S_ISDIR(st.st_mode)) ||
        (exists && ::access(target.c_str(), W_OK) != 0)) {
        prompter.inform(CouldNotOpen(data, path), AppTitle());
        return PdfExportResult::CouldNotOpen;
    }
    std::filesystem::path temp;
    const int fd = CreateTemporary(target, temp);
    if (fd < 0) {
        prompter.inform(CouldNotOpen(data, path), AppTitle());
        return PdfExportResult::CouldNotOpen;
    }

    auto fail = [&](std::string cause) {
        ::unlink(temp.c_str());
        prompter.inform(CouldNotOpen(data, path).withSuffix(std::move(cause)), AppTitle());
        return PdfExportResult::Failed;
    };

    std::string error;
    const std::optional<std::vector<std::uint8_t>> bytes = RenderReportPdf(data, error);
    if (!bytes) {
        ::close(fd);
        return fail(error);
    }
    const bool written = WriteAll(fd, *bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written)
        return fail(std::strerror(written ? errno : writeError));
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec)
        return fail(ec.message());
    return PdfExportResult::Written;
}
