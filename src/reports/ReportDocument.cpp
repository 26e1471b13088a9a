#include "reports/ReportDocument.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

ReportDocument::ReportDocument(std::function<int()> pageCount, ReportPageCallback callback,
                               QWidget* parent)
    : QWidget(parent), pageCount_(std::move(pageCount)), callback_(std::move(callback)) {
    hide();
}

CanvasMapping ReportDocument::PrepareDC(const QPrinter& printer) {
    const double dpi = printer.logicalDpiX();
    return CanvasMapping{dpi / kReportUnitsPerInch, dpi / kReportUnitsPerInch, 0.0, 0.0};
}

Rect ReportDocument::PageRectOf(const QPrinter& printer) {
    const QRectF px = printer.pageRect(QPrinter::DevicePixel);
    const double dpi = printer.logicalDpiX();
    const auto units = [dpi](double pixels) {
        return static_cast<int>(pixels * kReportUnitsPerInch / dpi);
    };
    return {0, 0, units(px.width()), units(px.height())};
}

void ReportDocument::PrintPage(QPainter& painter, const QPrinter& printer, int page,
                               bool printJob) {
    painter.save();
    callback_(painter, PrepareDC(printer), PrintInfo{page, printJob}, PageRectOf(printer));
    painter.restore();
}

ReportPaper ReportDocument::PaperOf(const QPrinter& printer) {
    return {printer.paperRect(QPrinter::Inch).size(), printer.pageRect(QPrinter::Inch),
            PageRectOf(printer)};
}

bool ReportDocument::Print(QPrinter& printer) {
    const int count = PageCount();
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        PrintPage(painter, printer, page, true);
    }
    return painter.end();
}

bool ReportDocument::OnCommand(int command) {
    if (command == PreviewCommand::Pdf && onPdf) {
        onPdf();
        return true;
    }
    if (command == PreviewCommand::Diagnose && onDiagnose) {
        onDiagnose();
        return true;
    }
    return false;
}
