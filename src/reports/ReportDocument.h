// The report as a printable document: how many pages it has, page n drawn on a PageCanvas with
// the printer layout, and the print job's page loop onto a QPrinter, with how a printer's pixels
// map to the report's units (1440 an inch). The preview pane shows the same pages as images.
#pragma once

#include "canvas/PageCanvas.h"
#include "canvas/PainterCanvas.h"
#include "reports/ReportData.h"

#include <QRectF>
#include <QSizeF>

class QPrinter;

// The report's logical units on paper.
inline constexpr int kReportUnitsPerInch = 1440;

// The sheet a print job uses: the paper and its printable area in inches (from the top-left
// corner of the paper), and the page rectangle a page is drawn in, in logical units.
struct ReportPaper {
    QSizeF paperInches;
    QRectF printableInches;
    Rect page;
};

class ReportDocument {
public:
    // `data` must outlive the document's drawing; what it refers to (the diagnosis) may change
    // between pages drawn.
    explicit ReportDocument(ReportData data);

    const ReportData& data() const { return data_; }
    int PageCount() const;
    // Page `page` (1-based) on `canvas`, which spans `pageRect` in logical units.
    void DrawPage(PageCanvas& canvas, const Rect& pageRect, int page) const;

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
    bool Print(QPrinter& printer) const;

private:
    ReportData data_;
};
