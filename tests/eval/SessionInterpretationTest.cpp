// The standard report's reading after the 2022 interpretation standard: the pattern from the
// LLNs of FEV1/FVC, FEV1 and FVC, and the severity by the FEV1 z-score at its edges.
#include "eval/SessionInterpretation.h"

#include <gtest/gtest.h>

namespace {

struct ReadingCase {
    const char* name;
    double zFev1, zFvc, zRatio;
    SessionPattern pattern;
    SessionSeverity severity;
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(SessionReading, PatternAndSeverity) {
    const ReadingCase& c = GetParam();
    EXPECT_EQ(InterpretSession(c.zFev1, c.zFvc, c.zRatio),
              (SessionInterpretation{c.pattern, c.severity}));
}

using P = SessionPattern;
using S = SessionSeverity;
INSTANTIATE_TEST_SUITE_P(
    Standard2022, SessionReading,
    testing::Values(
        ReadingCase{"Normal", -0.5, -0.3, -0.4, P::Normal, S::None},
        // At its LLN a value is not below it.
        ReadingCase{"AllAtTheirLln", -1.645, -1.645, -1.645, P::Normal, S::None},
        ReadingCase{"ObstructionWithANormalFev1", -1.0, 0.2, -2.0, P::Obstruction, S::None},
        ReadingCase{"MildJustBelowTheLln", -1.6451, 0.0, -2.0, P::Obstruction, S::Mild},
        ReadingCase{"MildAboveMinus2_5", -2.4999, 0.0, -2.0, P::Obstruction, S::Mild},
        ReadingCase{"ModerateAtMinus2_5", -2.5, 0.0, -2.0, P::Obstruction, S::Moderate},
        ReadingCase{"ModerateAboveMinus4", -3.9999, 0.0, -3.0, P::Obstruction, S::Moderate},
        ReadingCase{"SevereAtMinus4", -4.0, 0.0, -3.0, P::Obstruction, S::Severe},
        ReadingCase{"PossibleMixed", -3.0, -2.0, -2.0, P::PossibleMixed, S::Moderate},
        // A preserved ratio with a low FEV1 (the FVC low or not).
        ReadingCase{"Prism", -2.0, -1.9, -0.5, P::Prism, S::Mild},
        ReadingCase{"PrismAtTheRatioLln", -4.5, -4.0, -1.645, P::Prism, S::Severe},
        ReadingCase{"LowFvcAloneIsNoPattern", -1.2, -1.8, 0.4, P::Normal, S::None}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(SetGli, ThePercentsAndZOfTheReportedValuesAndNoneWithoutThem) {
    SetGrade set;
    set.bestHeader = DefaultCaseHeader();
    set.bestHeader.age = 40;
    set.bestHeader.height = 175;
    set.bestHeader.sex = 1;
    set.fev1From = 0;
    set.fvcFrom = 1; // from different tests
    set.reportedFev1 = 3.30;
    set.reportedFvc = 4.40;
    set.ratio = 3.30 / 4.40;
    const SetGli gli = SetGliValues(set);
    ASSERT_TRUE(gli.applies);
    CaseResults r;
    r.fev1 = 3.30;
    r.fvc = 4.40;
    const GliCaseValues ref = *GliForCase(set.bestHeader, r, {});
    for (int m = 0; m < kGliMeasureCount; ++m) {
        const SetGliValue& v = gli.values[static_cast<std::size_t>(m)];
        EXPECT_EQ(*v.z, *ref.z[static_cast<std::size_t>(m)]) << m;
        EXPECT_EQ(*v.lln, ref.reference.lln[static_cast<std::size_t>(m)]) << m;
        EXPECT_EQ(*v.percent,
                  *v.measured * 100 / ref.reference.predicted[static_cast<std::size_t>(m)]);
    }
    EXPECT_EQ(gli.interpretation,
              InterpretSession(*ref.z[kGliFev1], *ref.z[kGliFvc], *ref.z[kGliFev1Fvc]));

    // No acceptable or usable FVC: no FVC, no ratio, no reading; the LLN is still the patient's.
    set.fvcFrom.reset();
    set.ratio.reset();
    const SetGli partial = SetGliValues(set);
    EXPECT_FALSE(partial.values[kGliFvc].measured || partial.values[kGliFvc].z ||
                 partial.values[kGliFvc].percent);
    EXPECT_TRUE(partial.values[kGliFvc].lln);
    EXPECT_FALSE(partial.interpretation);

    // Outside the equations' ages: nothing but the measured values.
    set.bestHeader.age = 2;
    const SetGli none = SetGliValues(set);
    EXPECT_FALSE(none.applies || none.values[kGliFev1].lln || none.values[kGliFev1].z);
    EXPECT_TRUE(none.values[kGliFev1].measured);
}

} // namespace
