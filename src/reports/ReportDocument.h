// The report as a printable document: how many pages, how a printer's pixels map to the report's
// units (1440 a inch), and the print job's page loop that hands every page to the page callback.
// It never draws on screen; the preview pane composes the same pages into images.
#pragma once

#include "canvas/PageCanvas.h"
#include "canvas/PainterCanvas.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QPainter;
class QPrinter;

// The report's logical units on paper.
inline constexpr int kReportUnitsPerInch = 1440;

// What the page callback is told about the page being drawn.
struct PrintInfo {
    int currentPage = 1;
    // Set for a real print job (the print dialog returned a printer), clear in the preview.
    bool printJob = false;
};

// The sheet a print job uses: the paper and its printable area in inches (from the top-left
// corner of the paper), and the page rectangle the page callback is given, in logical units.
struct ReportPaper {
    QSizeF paperInches;
    QRectF printableInches;
    Rect page;
};

// Draws one page on the painter, which is mapped by PrepareDC and spans `page` in logical units.
using ReportPageCallback = std::function<void(QPainter& dc, const CanvasMapping& mapping,
                                              const PrintInfo& info, const Rect& page)>;

// Toolbar commands the report view handles before the frame.
namespace PreviewCommand {
inline constexpr int Close = 58112, NumPage = 58113, Next = 58114, Prev = 58115, Print = 58116,
                     ZoomIn = 58117, ZoomOut = 58118, Pdf = 58119, Diagnose = 58120;
} // namespace PreviewCommand

class ReportDocument : public QWidget {
    Q_OBJECT
public:
    ReportDocument(std::function<int()> pageCount, ReportPageCallback callback, QWidget* parent);

    int PageCount() const { return pageCount_(); }

    // One logical unit is 1/1440 inch horizontally and as many device pixels vertically, both
    // from the printer's horizontal resolution.
    static CanvasMapping PrepareDC(const QPrinter& printer);
    // The printable area of the page in logical units, origin at its top-left corner.
    static Rect PageRectOf(const QPrinter& printer);

    // The sheet of `printer` (for the preview: of the print job that a printer of the default
    // settings would run).
    static ReportPaper PaperOf(const QPrinter& printer);
    // The print job's page loop: the pages of the printer's chosen range (all when none was
    // chosen), drawn for paper. False when the printer could not be started.
    bool Print(QPrinter& printer);

    // The commands this view handles: the PDF export and the diagnosis. True when handled.
    bool OnCommand(int command);
    std::function<void()> onPdf;
    std::function<void()> onDiagnose;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void PrintPage(QPainter& painter, const QPrinter& printer, int page, bool printJob);

    std::function<int()> pageCount_;
    ReportPageCallback callback_;
};
