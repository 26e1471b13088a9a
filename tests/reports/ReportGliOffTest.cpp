// With GLI off the report is drawn call for call as it was before the GLI band existed: the
// digests below were taken from that composer on this world. A report changed on purpose gets
// new digests: run this test with KX30_PRINT_REPORT_DIGESTS=1 and copy the lines it prints.
#include "ReportWorld.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace reportworld;

namespace {

const Rect kPdfPage{0, 0, 5000, 7000};
const Rect kPrinterPage{0, 0, 11906, 16838};

struct OffCase {
    const char* name;
    bool pdf;
    ReportMode mode;
    std::vector<int> cases;
    const char* digest;
};

void PrintTo(const OffCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportGliOff : public testing::TestWithParam<OffCase> {};

TEST_P(ReportGliOff, DrawsEveryCallAsBeforeTheGliBand) {
    const OffCase& oc = GetParam();
    ReportWorld w;
    w.settings.gli = 0;
    w.selection = {oc.mode, oc.cases};
    RecordingCanvas canvas;
    const ReportLayout layout = oc.pdf ? PdfReportLayout() : PrinterReportLayout();
    const Rect page = oc.pdf ? kPdfPage : kPrinterPage;
    for (int p = 1; p <= ReportPageCount(w.selection); ++p)
        ComposeReportPage(canvas, layout, page, p, w.data());
    const std::string digest = Digest(DescribeCalls(canvas));
    if (std::getenv("KX30_PRINT_REPORT_DIGESTS"))
        std::printf("    {\"%s\", %s, ..., \"%s\"},\n", oc.name, oc.pdf ? "true" : "false",
                    digest.c_str());
    EXPECT_EQ(digest, oc.digest) << canvas.calls.size() << " calls";
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportGliOff,
    testing::Values(
        OffCase{"PrinterOneCase", false, ReportMode::CasesOnly, {0}, "438d215079f9f968"},
        OffCase{"PrinterTwoCases", false, ReportMode::CasesOnly, {0, 1}, "125890ec8bcf92bf"},
        OffCase{"PrinterThreeCasesAndTrend",
                false,
                ReportMode::CasesAndTrend,
                {0, 1, 2},
                "8500f4a84f89f961"},
        OffCase{"PrinterTrendOnly", false, ReportMode::TrendOnly, {2}, "5b8ac16a2ddd512f"},
        OffCase{"PdfOneCase", true, ReportMode::CasesOnly, {0}, "29f1b209ccd1a296"},
        OffCase{"PdfTwoCases", true, ReportMode::CasesOnly, {0, 1}, "5ca0e59928315848"},
        OffCase{"PdfThreeCasesAndTrend",
                true,
                ReportMode::CasesAndTrend,
                {0, 1, 2},
                "7d3ffda77431728a"},
        OffCase{"PdfTrendOnly", true, ReportMode::TrendOnly, {2}, "997356a59dcdd9fe"}),
    [](const testing::TestParamInfo<OffCase>& info) { return std::string(info.param.name); });

} // namespace
