// The benchmark's peer of `kx30ctl report`: a plain cairo program that reads the same case folder
// and draws the same curves (each case's volume-time and flow-volume curve, computed by the same
// core functions, two cases a page) into a PDF file, and nothing else: no texts, grids or tables.
//   bench_cairo_curves FOLDER OUT.pdf
#include "canvas/PdfCanvas.h"
#include "cases/CaseStore.h"
#include "charts/CurveChartGeometry.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdio>
#include <vector>

namespace {

// Two case slots a page, each with its two charts side by side, in the report's PDF units.
constexpr int kSlotHeight = 3000;
constexpr int kChartWidth = 2100;

void Stroke(cairo_t* cr, const std::vector<Point>& points) {
    if (points.size() < 2)
        return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_cairo_curves FOLDER OUT.pdf\n");
        return 2;
    }
    CaseList cases;
    if (!ScanCaseFolder(argv[1], cases))
        return 1;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(argv[2], kPdfSheetWidthPt, kPdfSheetHeightPt);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CaseEntry& e = cases[i];
        const std::vector<CurveSample> samples = ReadCurveSamples(argv[1], e.fileName, e.results);
        const int top = 500 + int(i % 2) * kSlotHeight + 1200;
        cairo_save(cr);
        cairo_scale(cr, kPdfPointsPerUnit, kPdfPointsPerUnit);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        int left = 350;
        for (CurveChartKind kind : {CurveChartKind::VolumeTime, CurveChartKind::FlowVolume}) {
            const Rect plot{left, top, left + kChartWidth - 300, top + 1500};
            const AxisUnits units = InitialUnits(kind, plot);
            Stroke(cr, CurvePoints(kind, plot, units.x, units.y, samples, e.header.stepVolume));
            left += kChartWidth + 200;
        }
        cairo_restore(cr);
        if (i % 2 == 1 || i + 1 == cases.size())
            cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}
