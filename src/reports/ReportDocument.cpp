/*
 * Turns report data into numbered pages and runs them as a print job. Print fixes the page range,
 * mapping and page rectangle once, then sends each page through DrawPage to the composer. Mapping
 * and rectangle use the same horizontal resolution, so they must change together.
 */
#include "reports/ReportDocument.h"

#include "reports/ReportComposer.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

ReportDocument::ReportDocument(ReportData data) : data_(std::move(data)) {}

int ReportDocument::PageCount() const {
    return ReportPageCount(data_);
}

void ReportDocument::DrawPage(PageCanvas& canvas, const Rect& pageRect, int page) const {
    ComposeReportPage(canvas, PrinterReportLayout(), pageRect, page, data_);
}

CanvasMapping ReportDocument::PrepareDC(const QPrinter& printer) {
    const double dpi = printer.logicalDpiX();
    return CanvasMapping{dpi / kReportUnitsPerInch, dpi / kReportUnitsPerInch, 0.0, 0.0};
}

Rect ReportDocument::PageRectOf(const QPrinter& printer) {
    const QRectF px = printer.pageRect(QPrinter::DevicePixel);
    const double dpi = printer.logicalDpiX();
    const auto units = [dpi](double pixels) {
        // Inverts PrepareDC's scale: 5100 pixels at 600 dpi give 12240 units. The cast drops any
        // fraction, keeping the rectangle within the printable area.
        return static_cast<int>(pixels * kReportUnitsPerInch / dpi);
    };
    return {0, 0, units(px.width()), units(px.height())};
}

ReportPaper ReportDocument::PaperOf(const QPrinter& printer) {
    return {printer.paperRect(QPrinter::Inch).size(), printer.pageRect(QPrinter::Inch),
            PageRectOf(printer)};
}

bool ReportDocument::Print(QPrinter& printer) const {
    const int count = PageCount();
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    // A range of 5 to 9 in a 3-page report becomes 5 to 3: nothing is printed, yet it counts as
    // success.
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const CanvasMapping mapping = PrepareDC(printer);
    const Rect pageRect = PageRectOf(printer);
    for (int page = from; page <= to; ++page) {
        // begin() already opened the first sheet, so only later pages need a break.
        if (page > from)
            printer.newPage();
        // Each page starts from the painter's state at the start of the job.
        painter.save();
        {
            // The inner scope destroys the canvas before the painter's state is restored.
            PainterCanvas canvas(painter, mapping, /*printerOutput=*/true);
            DrawPage(canvas, pageRect, page);
        }
        painter.restore();
    }
    return painter.end();
}
