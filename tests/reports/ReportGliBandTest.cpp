// The report with GLI on: the band's numbers are GliEvaluate's (the path of `kx30ctl case`), the
// z-score picture puts its markers where the scale says and holds them at its ends, and the page
// plan gives every slot a page of its own.
#include "reports/ReportGliBand.h"

#include "ReportWorld.h"
#include "eval/GliGlobal.h"
#include "reports/ReportTextIds.h"
#include "users/TestMarkArchive.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace reportworld;

namespace {

using K = ReportBandKind;
// The plan tests compute their expected positions from this size: height 7000 gives the gap of 140
// and a GLI band of 7000 / 6 = 1166, so another size changes the numbers they check.
const Rect kPdfPage{0, 0, 5000, 7000};

// Formats with two decimals whatever the locale, so 3.456 gives "3.46". to_chars writes no
// terminating null, so the string is built from the range up to the returned pointer; v has to fit
// in 32 characters.
std::string Fixed2(double v) {
    char buf[32];
    return std::string(buf,
                       std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr);
}

// Recomputes the reference from the case header and compares doubles with EXPECT_EQ, without a
// tolerance. The band therefore has to reach its numbers by the same arithmetic; an equivalent
// formula that rounds differently would fail here.
TEST(ReportGliBand, NumbersAreThoseOfGliEvaluateForEveryCase) {
    ReportWorld w;
    w.settings.gli = 1;
    const ReportData data = w.data();
    for (std::size_t i = 0; i < w.cases.size(); ++i) {
        const CaseEntry& e = w.cases[i];
        const std::optional<GliReference> ref =
            GliGlobalReference(e.header.sex, e.header.age, e.header.height);
        ASSERT_TRUE(ref);
        const GliCaseValues expected = GliEvaluate(*ref, e.results);
        const GliBandContent band = BuildGliBand(data, static_cast<int>(i));
        ASSERT_TRUE(band.applies);
        // The order the band's rows have to keep: FEV1, FVC, then the ratio. The checks on rows[2]
        // after the loop rely on it.
        const GliMeasure order[3] = {kGliFev1, kGliFvc, kGliFev1Fvc};
        for (int r = 0; r < 3; ++r) {
            const GliBandRow& row = band.rows[static_cast<std::size_t>(r)];
            const GliMeasure m = order[r];
            EXPECT_EQ(row.measure, m);
            EXPECT_EQ(row.predicted, expected.reference.predicted[m]);
            EXPECT_EQ(row.lln, expected.reference.lln[m]);
            // Both z-scores may be absent, so this stops the test before the next line
            // dereferences them.
            ASSERT_TRUE(row.z && expected.z[m]);
            EXPECT_EQ(*row.z, *expected.z[m]);
            EXPECT_EQ(row.llnText, Fixed2(expected.reference.lln[m]));
            EXPECT_EQ(row.zText, Fixed2(*expected.z[m]));
        }
        EXPECT_EQ(band.rows[2].name, "FEV1/FVC");
        // The ratio is shown as a fraction and not as a percentage: 3.0 over 4.0 would read
        // "0.75".
        EXPECT_EQ(band.rows[2].measuredText, Fixed2(e.results.fev1 / e.results.fvc));
        ASSERT_TRUE(expected.interpretation);
        EXPECT_EQ(band.interpretation,
                  w.texts.text(kReportTextSection, kTextReportInterpretation) + " " +
                      GliInterpretationText(w.texts, *expected.interpretation));
    }
}

// With the user's birth date the band is at the decimal age of each test, and its note says so.
TEST(ReportGliBand, TheUsersBirthDateGivesTheAge) {
    // The birth date is set in the local data and not in the world, so a fresh w.data() still
    // gives the band at the header's age. The two predictions are compared below, which needs
    // cases whose decimal age from this birth date differs from the age in the header.
    ReportWorld w;
    w.settings.gli = 1;
    ReportData data = w.data();
    data.identity.birthDate = PatientBirthDate{1950, 3, 1};
    for (std::size_t i = 0; i < w.cases.size(); ++i) {
        const CaseEntry& e = w.cases[i];
        const std::optional<GliReference> ref = GliGlobalReference(
            e.header.sex, *CaseDecimalAge(e.header, data.identity), e.header.height);
        ASSERT_TRUE(ref);
        const GliBandContent band = BuildGliBand(data, static_cast<int>(i));
        EXPECT_EQ(band.rows[0].predicted, ref->predicted[kGliFev1]);
        EXPECT_NE(band.rows[0].predicted,
                  BuildGliBand(w.data(), static_cast<int>(i)).rows[0].predicted);
        EXPECT_NE(band.grade.find(w.texts.text(kGliTextSection, kTextGliNoteBirthDate)),
                  std::string::npos);
    }
}

// The marks as the user database keeps them, held in memory.
class MemoryMarks final : public TestMarkArchive {
public:
    // A mark is found only under the same user and the same key; a mark kept for user 7 is not
    // seen by another user. A missing mark gives nullopt.
    std::optional<TestMark> FindTestMark(int userId, const TestMarkKey& key) override {
        const auto it = kept.find({userId, key});
        return it == kept.end() ? std::nullopt : std::optional(it->second);
    }
    // A second mark for the same user and key replaces the first. Storing cannot report failure
    // here.
    bool StoreTestMark(int userId, const TestMarkKey& key, const TestMark& mark) override {
        kept[{userId, key}] = mark;
        return true;
    }
    // Stays empty even after StoreTestMark, so code under test sees the kept marks through
    // FindTestMark alone.
    TestMarkMap LoadTestMarks(int) override { return {}; }
    // Ordered by user id, then by key, so TestMarkKey needs an ordering.
    std::map<std::pair<int, TestMarkKey>, TestMark> kept;
};

// Cases 0 and 1 share a day, and marking case 1 as taken after the bronchodilator splits them into
// two sets. Case 0 is then graded alone, "of 1 tests", where the unmarked pair in the next test
// gives "of 2 tests". The mark is stored for user 7, which has to be the user the report looks
// marks up for, or case 1 would count as baseline too.
TEST(ReportGliBand, TheGradesAreThoseOfTheCasesSetWithItsMarks) {
    ReportWorld w;
    w.settings.gli = 1;
    MemoryMarks marks;
    TestMark after;
    after.phase = TestPhase::PostBronchodilator;
    marks.StoreTestMark(7, TestMarkKeyOf(w.cases[1]), after);
    ReportData data = w.data();
    // The data holds a plain pointer; marks is declared before it and so outlives it.
    data.marks = &marks;
    const GliBandContent baseline = BuildGliBand(data, 0);
    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // of the prefix.
    EXPECT_EQ(baseline.grade.rfind("Grades (baseline): FEV1 ", 0), 0u) << baseline.grade;
    EXPECT_NE(baseline.grade.find("of 1 tests"), std::string::npos) << baseline.grade;
    const GliBandContent post = BuildGliBand(data, 1);
    EXPECT_EQ(post.grade.rfind("Grades (after bronchodilator): FEV1 ", 0), 0u) << post.grade;
}

TEST(ReportGliBand, QualityAndTheDaysGradeAreShownAndAnOutOfRangePatientIsSaidSo) {
    ReportWorld w;
    w.settings.gli = 1;
    // Cases 0 and 1 share a day: two tests of that session.
    const GliBandContent day = BuildGliBand(w.data(), 0);
    EXPECT_NE(day.quality.find(w.texts.text(kReportTextSection, kTextReportQuality)),
              std::string::npos);
    // The quality text has to stay on one line.
    EXPECT_EQ(day.quality.find('\n'), std::string::npos);
    EXPECT_EQ(day.grade.rfind("Grades (baseline): FEV1 ", 0), 0u) << day.grade;
    EXPECT_NE(day.grade.find("of 2 tests"), std::string::npos) << day.grade;

    // Changed in the world after the first band is built, so the band below needs a new w.data()
    // to see it.
    w.cases[2].header.age = 99; // the equations hold to 95 years
    const GliBandContent out = BuildGliBand(w.data(), 2);
    EXPECT_FALSE(out.applies);
    EXPECT_EQ(out.interpretation, w.texts.text(kReportTextSection, kTextReportGliNotApplicable));
    RecordingCanvas c;
    DrawGliBand(c, PdfReportLayout(), Rect{250, 100, 4750, 1266}, w.data(), 2);
    // The band is still drawn for such a patient, with the explanation in place of the
    // interpretation, but without a marker.
    EXPECT_TRUE(c.ops("Ellipse").empty());
}

// The scale runs from -5 to 3, so z = 0 lies 5 · 100 to the right of 1000. Values past an end get
// the x of that end: -6 and -5 both give 1000. Position alone cannot tell them apart, which is why
// GliMarkerHeld is checked too; it is false at exactly -5 and 3.
TEST(ReportGliBand, PictureXFollowsTheScaleAndHoldsAtItsEnds) {
    const Rect pic{1000, 0, 1800, 100}; // 100 units a z-score
    EXPECT_EQ(GliPictureX(pic, -6.0), 1000);
    EXPECT_EQ(GliPictureX(pic, -5.0), 1000);
    EXPECT_EQ(GliPictureX(pic, -1.645), 1335); // 3.355 · 100, truncated
    EXPECT_EQ(GliPictureX(pic, 0.0), 1500);
    EXPECT_EQ(GliPictureX(pic, 3.0), 1800);
    EXPECT_EQ(GliPictureX(pic, 4.0), 1800);
    EXPECT_TRUE(GliMarkerHeld(-6.0));
    EXPECT_TRUE(GliMarkerHeld(4.0));
    EXPECT_FALSE(GliMarkerHeld(-5.0));
    EXPECT_FALSE(GliMarkerHeld(3.0));
}

// z-scores past both ends drawn: each marker's centre at the scale's x, the two held ones with
// their values beside them.
TEST(ReportGliBand, MarkersAreDrawnAtTheirZAndHeldOnesCarryTheirValue) {
    // Sets results far outside the scale, draws the band into a recording canvas and compares the
    // recorded calls with the geometry LayoutGliBand gives for the same rectangle. The reference
    // depends on sex, age and height, so it can be taken before the results are changed;
    // GliEvaluate has to run after.
    ReportWorld w;
    w.settings.gli = 1;
    CaseEntry& e = w.cases[0];
    const std::optional<GliReference> ref =
        GliGlobalReference(e.header.sex, e.header.age, e.header.height);
    ASSERT_TRUE(ref);
    // Far below the scale in FEV1, far above it in FVC.
    e.results.fev1 = 0.6;
    e.results.fvc = 8.0;
    const GliCaseValues v = GliEvaluate(*ref, e.results);
    // Preconditions of the rest: unless both z-scores lie past the ends, the markers would not be
    // held and the checks below would prove nothing.
    ASSERT_LT(*v.z[kGliFev1], -5.0);
    ASSERT_GT(*v.z[kGliFvc], 3.0);
    const std::string lowText = Fixed2(*v.z[kGliFev1]), highText = Fixed2(*v.z[kGliFvc]);

    const Rect band{250, 1000, 4750, 2166};
    RecordingCanvas c;
    DrawGliBand(c, PdfReportLayout(), band, w.data(), 0);
    const GliBandGeometry g = LayoutGliBand(band);
    const std::vector<CanvasCall> markers = c.ops("Ellipse");
    // One ellipse a row, in row order; the count is asserted because the markers are indexed
    // below.
    ASSERT_EQ(markers.size(), 3u);
    const double zs[3] = {*v.z[kGliFev1], *v.z[kGliFvc], *v.z[kGliFev1Fvc]};
    for (int r = 0; r < 3; ++r) {
        const Rect& m = markers[static_cast<std::size_t>(r)].rect;
        // The centre is the midpoint of the ellipse's rectangle, so a marker drawn from x - r to x
        // + r gives back x.
        EXPECT_EQ((m.left + m.right) / 2, GliPictureX(g.picture, zs[r])) << r;
    }
    EXPECT_EQ((markers[0].rect.left + markers[0].rect.right) / 2, g.picture.left);
    EXPECT_EQ((markers[1].rect.left + markers[1].rect.right) / 2, g.picture.right);
    // Below the LLN in red, else black.
    EXPECT_EQ(markers[0].brush.colour, 0x0000C8u);
    // The low byte of the colour is red: 0x0000C8 is red at 200, and 0 is black.
    EXPECT_EQ(markers[1].brush.colour, 0x000000u);

    // These point into texts, which therefore has to be a named vector that lives as long as they
    // are used.
    const CanvasCall* low = nullptr;
    const CanvasCall* high = nullptr;
    const std::vector<CanvasCall> texts = c.ops("DrawText");
    // The search does not stop at a match, so the last call with the text counts. If the same
    // value is also written earlier in the band, it is the later one whose place is checked.
    for (const CanvasCall& call : texts) {
        if (call.text == lowText)
            low = &call;
        if (call.text == highText)
            high = &call;
    }
    ASSERT_TRUE(low && high);
    EXPECT_GT(low->rect.left, g.picture.left); // beside the marker, inside the picture
    EXPECT_LT(high->rect.right, g.picture.right);

    // The shaded range starts at the LLN and runs to the scale's end; the LLN line is there too.
    const int lln = GliPictureX(g.picture, -1.645);
    const std::vector<CanvasCall> fills = c.ops("FillSolidRect");
    // One shaded range a row. All three start at the same x, since the LLN is z = -1.645 for each
    // measure.
    ASSERT_EQ(fills.size(), 3u);
    for (const CanvasCall& f : fills) {
        EXPECT_EQ(f.rect.left, lln);
        EXPECT_EQ(f.rect.right, g.picture.right);
    }
    bool llnLine = false;
    // Other lines may be drawn as well; one line at this x is enough, but it has to run from the
    // picture's top to its bottom in that direction.
    for (const CanvasCall& l : c.ops("LineTo"))
        llnLine = llnLine || (l.points[0].x == lln && l.points[1].x == lln &&
                              l.points[0].y == g.picture.top && l.points[1].y == g.picture.bottom);
    EXPECT_TRUE(llnLine);
}

// ---- Page plans with GLI on --------------------------------------------------------------------

struct GliPlan {
    // Also becomes the name of the test instance, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    // The selection takes the case indices 0 to cases - 1.
    int cases;
    bool trend;
    std::vector<std::vector<K>> pages; // band kinds of each page, without the watermark
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GliPlan; without it a failure would print the parameter as raw bytes.
void PrintTo(const GliPlan& p, std::ostream* os) {
    *os << p.name;
}

class ReportGliPlan : public testing::TestWithParam<GliPlan> {};

// A slot is a case or the trend, so two cases with the trend give three pages. Pages are numbered
// from 1, and a number past the last gives an empty plan.
TEST_P(ReportGliPlan, EverySlotHasAPageAndTheDiagnosisFollowsTheLast) {
    const GliPlan& gp = GetParam();
    ReportSelection sel{gp.trend ? ReportMode::CasesAndTrend : ReportMode::CasesOnly, {}};
    for (int i = 0; i < gp.cases; ++i)
        sel.cases.push_back(i);
    ASSERT_EQ(ReportPageCount(sel, true), static_cast<int>(gp.pages.size()));
    EXPECT_EQ(ReportPageCount(sel, true), ReportSlotCount(sel));
    for (std::size_t p = 0; p < gp.pages.size(); ++p) {
        std::vector<K> kinds;
        int bottom = 0;
        for (const ReportBand& b :
             PlanReportPage(kPdfPage, PdfReportLayout(), sel, static_cast<int>(p) + 1, true)) {
            kinds.push_back(b.kind);
            // Bands have to come in order from top to bottom: each starts at or below the end of
            // the one before, and the first at 0 or lower on the page.
            EXPECT_GE(b.rect.top, bottom) << "bands overlap on page " << p + 1;
            bottom = b.rect.bottom;
            EXPECT_LE(b.rect.bottom, kPdfPage.bottom);
        }
        EXPECT_EQ(kinds, gp.pages[p]) << "page " << p + 1;
    }
    EXPECT_TRUE(PlanReportPage(kPdfPage, PdfReportLayout(), sel,
                               static_cast<int>(gp.pages.size()) + 1, true)
                    .empty());
}

const std::vector<K> kCasePage{K::Title, K::Patient, K::Parameters, K::Charts, K::Gli};
// Takes the list by value, so kCasePage itself stays without a diagnosis for the pages before the
// last.
std::vector<K> WithDiagnosis(std::vector<K> kinds) {
    kinds.push_back(K::Diagnosis);
    return kinds;
}
// The trend takes the last slot, so its page carries the diagnosis and none of the case pages
// does.
const std::vector<K> kTrendPage{K::Title, K::Trend, K::Diagnosis};

// These run under the suite name Plans/ReportGliPlan, while the plain tests below run under
// ReportGliPlan; a filter on one name does not pick up the other.
INSTANTIATE_TEST_SUITE_P(
    Plans, ReportGliPlan,
    testing::Values(
        GliPlan{"OneCase", 1, false, {WithDiagnosis(kCasePage)}},
        GliPlan{"TwoCases", 2, false, {kCasePage, WithDiagnosis(kCasePage)}},
        GliPlan{"ThreeCases", 3, false, {kCasePage, kCasePage, WithDiagnosis(kCasePage)}},
        GliPlan{"OneCaseAndTrend", 1, true, {kCasePage, kTrendPage}},
        GliPlan{"TwoCasesAndTrend", 2, true, {kCasePage, kCasePage, kTrendPage}},
        GliPlan{"ThreeCasesAndTrend", 3, true, {kCasePage, kCasePage, kCasePage, kTrendPage}}),
    [](const testing::TestParamInfo<GliPlan>& info) { return std::string(info.param.name); });

TEST(ReportGliPlan, TheGliBandSitsBelowTheChartsAndTheDiagnosisBelowIt) {
    const ReportSelection sel{ReportMode::CasesOnly, {0}};
    const std::vector<ReportBand> bands = PlanReportPage(kPdfPage, PdfReportLayout(), sel, 1, true);
    // H 7000, g 140: charts end at 3359, the GLI band 140 below for H/6 = 1166; the diagnosis
    // 2g below it, past the middle, so to the bottom less 2g.
    ASSERT_EQ(bands.size(), 6u);
    // The indices follow kCasePage: 3 is the charts, 4 the GLI band and 5 the diagnosis, which
    // comes out from 4945 to 6720.
    EXPECT_EQ(bands[3].rect.bottom, 3359);
    EXPECT_EQ(bands[4].rect.top, 3499);
    EXPECT_EQ(bands[4].rect.bottom, 4665);
    EXPECT_EQ(bands[5].rect.top, 4665 + 2 * 140);
    EXPECT_EQ(bands[5].rect.bottom, 7000 - 2 * 140);
}

TEST(ReportGliPlan, TheComposerFollowsTheSettingAndDrawsTheBand) {
    ReportWorld w;
    w.selection = {ReportMode::CasesOnly, {0, 1}};
    w.settings.gli = 0;
    EXPECT_EQ(ReportPageCount(w.data()), 2);
    w.settings.gli = 1;
    // Two cases take two pages with the setting off or on, so the count alone does not show that
    // it was followed; the drawn texts below do.
    EXPECT_EQ(ReportPageCount(w.data()), 2);
    RecordingCanvas c;
    ComposeReportPage(c, PdfReportLayout(), kPdfPage, 1, w.data());
    const GliBandContent band = BuildGliBand(w.data(), 0);
    bool lln = false, z = false;
    // The LLN and the z-score each have to be the whole text of a call; a call that joins them
    // with other words would not match.
    for (const CanvasCall& call : c.ops("DrawText")) {
        lln = lln || call.text == band.rows[0].llnText;
        z = z || call.text == band.rows[0].zText;
    }
    EXPECT_TRUE(lln && z);
}

} // namespace
