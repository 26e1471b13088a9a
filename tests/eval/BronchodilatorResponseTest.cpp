/*
 * Checks how a value before and after a bronchodilator is compared: the change in ml, its percent
 * of the value before and of the predicted value, and the verdict. A table of plain numbers drives
 * CompareBronchodilator. The later tests give EvaluateBronchodilator a whole patient and check
 * which prediction it uses and what remains when there is none.
 */
#include "eval/BronchodilatorResponse.h"

#include "eval/GliGlobal.h"
#include "eval/PredictedValues.h"

#include <gtest/gtest.h>

namespace {

// Volumes are in litres, the change in ml. For 2.0 to 2.495 with 5.0 predicted, the change is 495
// ml, which is 24.75 % of 2000 ml and 9.9 % of 5000 ml. An empty optional means that no percent
// may be reported, as when its divisor is 0.
struct ChangeCase {
    const char* name;
    double before, after, predicted;
    double changeMl;
    std::optional<double> ofBefore, ofPredicted;
    bool significant;
};

// GoogleTest finds this by argument type and shows the name in place of the raw bytes of the
// struct.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class Bronchodilator : public testing::TestWithParam<ChangeCase> {};

TEST_P(Bronchodilator, ChangeAndVerdict) {
    const ChangeCase& c = GetParam();
    const BronchodilatorChange r = CompareBronchodilator(c.before, c.after, c.predicted);
    EXPECT_DOUBLE_EQ(r.changeMl, c.changeMl);
    EXPECT_EQ(r.percentOfBefore.has_value(), c.ofBefore.has_value());
    // The check above does not stop the test on a mismatch, so both sides are tested before they
    // are read.
    if (c.ofBefore && r.percentOfBefore) {
        EXPECT_DOUBLE_EQ(*r.percentOfBefore, *c.ofBefore);
    }
    ASSERT_EQ(r.percentOfPredicted.has_value(), c.ofPredicted.has_value());
    if (c.ofPredicted) {
        EXPECT_DOUBLE_EQ(*r.percentOfPredicted, *c.ofPredicted);
    }
    EXPECT_EQ(r.significant, c.significant);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Bronchodilator,
    testing::Values(
        // 10 % of a 5 l prediction is 500 ml: only more than that is a response.
        ChangeCase{"JustUnderATenth", 2.0, 2.495, 5.0, 495, 24.75, 9.9, false},
        ChangeCase{"ExactlyATenthIsNotMore", 2.0, 2.5, 5.0, 500, 25.0, 10.0, false},
        ChangeCase{"JustOverATenth", 2.0, 2.505, 5.0, 505, 25.25, 10.1, true},
        ChangeCase{"AFallIsNoResponse", 3.0, 2.4, 4.0, -600, -20.0, -15.0, false},
        ChangeCase{"NoPredictionNoPercentOfIt", 2.0, 3.0, 0.0, 1000, 50.0, std::nullopt, false},
        ChangeCase{"NoValueBeforeNoPercentOfIt", 0.0, 1.0, 4.0, 1000, std::nullopt, 25.0, true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// EXPECT_DOUBLE_EQ in the table tolerates a few units in the last place, so a percent just above
// 10 would pass there.
TEST(Bronchodilator, ExactlyTenPercentIsExactInDoubles) {
    // The verdict compares the unrounded percent: this pair must give 10 itself.
    EXPECT_EQ(*CompareBronchodilator(2.0, 2.5, 5.0).percentOfPredicted, 10.0);
}

CaseHeader Patient() {
    CaseHeader h = DefaultCaseHeader();
    h.sex = 1;
    h.age = 40;
    h.height = 175;
    h.weight = 70;
    h.standard = 1;
    h.nation = 2;
    return h;
}

TEST(Bronchodilator, PredictedValuesAreGliOnesWithGliAndTheStandardsOtherwise) {
    const CaseHeader h = Patient();
    CaseResults before, after;
    before.fev1 = 2.5;
    before.fvc = 3.6;
    after.fev1 = 2.9;
    after.fvc = 3.8;
    const BronchodilatorResponse gli = EvaluateBronchodilator(h, before, after, true, {});
    const std::optional<GliCaseValues> v = GliForCase(h, before, {});
    ASSERT_TRUE(v);
    EXPECT_TRUE(gli.gli);
    EXPECT_EQ(gli.fev1.predicted, v->reference.predicted[kGliFev1]);
    EXPECT_EQ(gli.fvc.predicted, v->reference.predicted[kGliFvc]);

    const BronchodilatorResponse standard = EvaluateBronchodilator(h, before, after, false, {});
    const PredictedSet set = PredictedFor(h);
    EXPECT_EQ(standard.fev1.predicted, set[kFev1]);
    EXPECT_EQ(standard.fvc.predicted, set[kFvc]);
    // 400 ml of FEV1 is more than a tenth of either prediction here.
    ASSERT_TRUE(gli.significant && standard.significant);
    // One value over its limit is enough for the whole verdict: FEV1 gains 400 ml, while the 200
    // ml gained in FVC stay within a tenth of its prediction.
    EXPECT_TRUE(*gli.significant);
    EXPECT_TRUE(gli.fev1.significant);
    EXPECT_FALSE(gli.fvc.significant);
}

TEST(Bronchodilator, NoVerdictWithoutAnyPrediction) {
    CaseHeader h = Patient();
    h.age = 99; // beyond the GLI equations
    CaseResults before, after;
    before.fev1 = after.fev1 = 2.0;
    before.fvc = after.fvc = 3.0;
    const BronchodilatorResponse r = EvaluateBronchodilator(h, before, after, true, {});
    // This optional must be empty, which is not the same as a verdict of false.
    EXPECT_FALSE(r.significant);
    EXPECT_FALSE(r.fev1.percentOfPredicted);
}

} // namespace
