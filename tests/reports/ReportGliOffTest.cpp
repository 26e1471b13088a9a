// With GLI off the report is drawn call for call as it was before the GLI band existed, with the
// page line (patient, ID, "page N of M") of every page added at its foot: the digests below were
// taken from that composer on this world. A report changed on purpose gets
// new digests: run this test with KX30_PRINT_REPORT_DIGESTS=1 and copy the lines it prints.
// The trend pages' digests were taken anew when the trend's default line colours were darkened for
// 3:1 against its zones.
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
        OffCase{"PrinterOneCase", false, ReportMode::CasesOnly, {0}, "2f1b2d51da5da083"},
        OffCase{"PrinterTwoCases", false, ReportMode::CasesOnly, {0, 1}, "faeebc79d4395152"},
        OffCase{"PrinterThreeCasesAndTrend",
                false,
                ReportMode::CasesAndTrend,
                {0, 1, 2},
                "bb58d96249e42285"},
        OffCase{"PrinterTrendOnly", false, ReportMode::TrendOnly, {2}, "c9b10cd3ef77b678"},
        OffCase{"PdfOneCase", true, ReportMode::CasesOnly, {0}, "1230f5da92a43d5b"},
        OffCase{"PdfTwoCases", true, ReportMode::CasesOnly, {0, 1}, "44398a9c819dc4db"},
        OffCase{"PdfThreeCasesAndTrend",
                true,
                ReportMode::CasesAndTrend,
                {0, 1, 2},
                "0b6ae2cd1d9edbc4"},
        OffCase{"PdfTrendOnly", true, ReportMode::TrendOnly, {2}, "171fe235d28674be"}),
    [](const testing::TestParamInfo<OffCase>& info) { return std::string(info.param.name); });

} // namespace
