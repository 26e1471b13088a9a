// Predicted values held against numbers worked out by hand from the published equation tables
// (evaluated independently of this code; the literals were pasted in).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

#include "eval/PredictedValues.h"

namespace {

struct Person {
    std::int32_t standard, sex, age, height, weight, nation;
    double expected[kSlotCount];
};

std::ostream& operator<<(std::ostream& os, const Person& p) {
    return os << "standard " << p.standard << " sex " << p.sex << " age " << p.age << " height "
              << p.height << " weight " << p.weight << " nation " << p.nation;
}

CaseHeader HeaderOf(std::int32_t standard, std::int32_t sex, std::int32_t age,
                    std::int32_t height, std::int32_t weight, std::int32_t nation) {
    CaseHeader h;
    h.standard = standard;
    h.sex = sex;
    h.age = age;
    h.height = height;
    h.weight = weight;
    h.nation = nation;
    return h;
}

// The equations may be evaluated in any order at double or higher precision.
void ExpectClose(double expected, double actual, int slot) {
    EXPECT_NEAR(expected, actual, 1e-12 * std::max(1.0, std::fabs(expected)))
        << "slot " << kSlotNames[slot];
}

// standard, sex, age, height, weight, nation, then FVC, FEV1, PEF, FEV1%, FEF25, FEF50, FEF75,
// FEF2575.
const Person kPeople[] = {
    {1, 1, 40, 175, 70, 0, {4.699999999999999, 3.874999999999999, 9.175000000000002, 80.00999999999999, 7.925, 5.0425, 2.1875, 4.375}}, // ERS male adult, the worked example
    {1, 1, 17, 175, 65, 0, {4.631574999999998, 3.956524999999999, 7.1165, 85.42504439634467, 6.84725, 4.9174999999999995, 2.6227500000000004, 4.7345}}, // band edge
    {1, 1, 18, 175, 65, 0, {5.272, 4.512999999999999, 10.121000000000002, 83.97, 8.562999999999999, 5.724500000000001, 2.7595, 5.321}}, // band edge
    {1, 0, 17, 162, 65, 0, {3.157976, 2.859000000000001, 5.30288, 90.53267029261782, 5.121140000000001, 3.887139999999999, 2.164860000000001, 3.6435}}, // band edge
    {1, 0, 18, 162, 65, 0, {3.8185999999999996, 3.3489999999999998, 7.260000000000001, 85.67999999999999, 6.3664000000000005, 4.679, 2.361, 4.333}}, // band edge
    {2, 1, 11, 168, 65, 0, {3.4956, 3.032199999999999, 6.869999999999999, 86.78059999999999, 6.300479999999999, 3.8050000000000006, 1.8579000000000003, 3.3587}}, // band edge
    {2, 1, 12, 168, 65, 0, {3.9122999999999983, 3.3643, 7.036, 86.7805, 6.470000000000001, 4.117300000000001, 2.3591000000000006, 3.755000000000001}}, // band edge
    {2, 1, 24, 168, 65, 0, {4.799099999999999, 4.127500000000001, 9.028, 86.7805, 8.234, 5.4973, 2.2907, 4.6538}}, // band edge
    {2, 1, 25, 168, 65, 0, {4.6524, 3.9273, 8.924, 84.0612, 8.290999999999999, 5.0353, 2.1503, 4.302199999999999}}, // band edge
    {2, 0, 10, 158, 65, 0, {3.0453999999999994, 2.5509999999999997, 5.395999999999999, 86.4667, 5.026999999999999, 2.5822, 1.5565, 2.6641}}, // band edge
    {2, 0, 11, 158, 65, 0, {2.8947000000000003, 2.5469999999999997, 5.552999999999999, 87.1322, 5.170999999999999, 3.4685, 1.7463000000000006, 3.01}}, // band edge
    {2, 0, 19, 158, 65, 0, {3.4539, 3.1022, 6.808999999999999, 92.4562, 6.322999999999999, 4.3573, 2.284700000000001, 4.03}}, // band edge
    {2, 0, 20, 158, 65, 0, {3.4985, 3.0751999999999997, 6.507, 88.6241, 6.162, 4.2652, 2.1165, 3.7418999999999993}}, // band edge
    {3, 1, 11, 172, 65, 0, {3.6592, 3.1713999999999998, 7.182, 86.4554, 6.61292, 3.9562, 1.9263000000000003, 3.493899999999999}}, // band edge
    {3, 1, 12, 172, 65, 0, {4.148299999999999, 3.5718999999999994, 7.348000000000001, 86.45530000000001, 6.75, 4.334500000000001, 2.517900000000001, 3.970600000000001}}, // band edge
    {3, 1, 24, 172, 65, 0, {5.0351, 4.335100000000001, 9.339999999999998, 86.45530000000001, 8.514000000000001, 5.7145, 2.4495000000000005, 4.869400000000001}}, // band edge
    {3, 1, 25, 172, 65, 0, {5.135, 4.3208, 9.299999999999999, 84.33, 8.642999999999999, 5.432047346802514, 2.0941093717404007, 4.691800000000001}}, // band edge
    {3, 0, 10, 160, 65, 0, {3.131399999999999, 2.6181999999999994, 5.494, 86.0849, 5.114999999999998, 2.5822, 1.5783, 2.7080999999999995}}, // band edge
    {3, 0, 11, 160, 65, 0, {2.9779, 2.6171999999999995, 5.651, 86.7504, 5.258999999999999, 3.5261, 1.7949000000000002, 3.0658000000000003}}, // band edge
    {3, 0, 19, 160, 65, 0, {3.5370999999999997, 3.1723999999999997, 6.907, 92.0744, 6.411, 4.414899999999999, 2.3333000000000013, 4.0858}}, // band edge
    {3, 0, 20, 160, 65, 0, {3.8339999999999996, 3.3840000000000003, 6.6049999999999995, 89.21999999999998, 6.247999999999999, 4.79, 2.13, 4.227}}, // band edge
    {4, 1, 18, 176, 65, 0, {4.718839999999997, 4.029063999999996, 7.197100000000001, 85.38250926075051, 6.92536, 4.971800000000001, 2.6509199999999997, 4.787639999999999}}, // band edge
    {4, 1, 19, 176, 65, 0, {5.598500000000001, 4.544499999999999, 10.461900000000004, 81.9662, 8.5886, 5.944899999999999, 2.7596000000000007, 4.925199999999999}}, // band edge
    {4, 0, 18, 164, 65, 0, {3.256864, 2.931800000000001, 5.434759999999999, 90.01911040804899, 5.248480000000002, 3.9766799999999995, 2.2145200000000003, 3.7319999999999998}}, // band edge
    {4, 0, 19, 164, 65, 0, {4.2197000000000005, 3.4917999999999996, 7.119599999999999, 82.74995852785742, 6.405800000000001, 4.7896, 2.357, 4.0111}}, // band edge
    {1, 1, 8, 130, 28, 0, {1.9569999999999972, 1.7251999999999983, 3.4895000000000014, 88.15533980582529, 3.332299999999999, 2.474, 1.3551000000000002, 2.3431999999999995}}, // ERS male child
    {1, 0, 9, 135, 30, 0, {1.970975, 1.8762000000000008, 3.522499999999999, 95.19146615253875, 3.402050000000002, 2.6783499999999996, 1.4944500000000003, 2.44875}}, // ERS female child
    {2, 1, 45, 180, 80, 0, {5.0692, 4.1413, 9.352000000000002, 81.9612, 8.647, 5.124100000000001, 2.0623, 4.271000000000001}}, // Knudson male adult
    {2, 0, 14, 155, 45, 0, {2.9795999999999996, 2.6499000000000006, 5.877000000000001, 89.7014, 5.470999999999998, 3.7153999999999994, 1.9878, 3.3088000000000006}}, // Knudson female 11 to 19 (age squared)
    {3, 1, 30, 180, 80, 0, {5.507999999999999, 4.529999999999999, 9.877, 82.52999999999999, 9.171999999999999, 5.441589402346355, 2.113806086654603, 4.665}}, // USA male adult, BSA
    {3, 1, 30, 180, 95, 0, {5.507999999999999, 4.529999999999999, 9.877, 82.52999999999999, 9.171999999999999, 5.797069490811218, 2.206533445900969, 4.665}}, // USA male adult, other weight
    {3, 0, 50, 165, 60, 0, {3.4314999999999998, 2.79, 6.1000000000000005, 80.65, 5.713, 3.92, 1.44, 2.924}}, // USA female adult
    {4, 1, 60, 170, 75, 0, {4.589, 3.3800000000000003, 9.038000000000002, 74.16799999999999, 7.072, 4.007, 1.5370000000000006, 2.9269999999999996}}, // standard 4 male adult
    {4, 0, 35, 160, 55, 0, {3.7005, 2.965, 6.454, 80.12430752601, 5.877000000000001, 4.024, 1.9150000000000003, 3.1895}}, // standard 4 female adult
    {0, 0, 9, 140, 35, 0, {3.49, 3.2689999999999992, 8.359, 85.58999999999999, 6.913, 4.6770000000000005, 2.08, 5.029}}, // outside 1..4, female child
    {5, 0, 9, 140, 35, 0, {3.49, 3.2689999999999992, 8.359, 85.58999999999999, 6.913, 4.6770000000000005, 2.08, 5.029}}, // outside 1..4, female child
    {7, 0, 9, 140, 35, 0, {3.49, 3.2689999999999992, 8.359, 85.58999999999999, 6.913, 4.6770000000000005, 2.08, 5.029}}, // outside 1..4, female child
    {-1, 0, 9, 140, 35, 0, {3.49, 3.2689999999999992, 8.359, 85.58999999999999, 6.913, 4.6770000000000005, 2.08, 5.029}}, // outside 1..4, female child
    {7, 2, 30, 170, 60, 0, {4.672000000000001, 3.9499999999999993, 9.298000000000002, 81.80999999999999, 7.942000000000001, 5.163000000000001, 2.317, 4.708}}, // outside 1..4 wins over the sex
    {1, 1, 40, 175, 70, 3, {4.183, 3.448749999999999, 8.165750000000003, 71.2089, 7.05325, 4.487825000000001, 1.9468750000000001, 3.8937500000000003}}, // Japanese
    {2, 0, 14, 155, 45, 3, {2.6518439999999996, 2.3584110000000007, 5.230530000000001, 79.83424600000001, 4.869189999999999, 3.3067059999999997, 1.769142, 2.944832000000001}}, // Japanese, Knudson
    {1, 1, 40, 175, 70, 6, {4.0889999999999995, 3.3712499999999994, 7.982250000000002, 69.60869999999998, 6.89475, 4.3869750000000005, 1.903125, 3.80625}}, // South Indian
    {1, 1, 40, 175, 70, 12, {4.699999999999999, 3.874999999999999, 9.175000000000002, 80.00999999999999, 7.925, 5.0425, 2.1875, 4.375}}, // nation 12
    {1, 1, 40, 175, 70, -1, {4.699999999999999, 3.874999999999999, 9.175000000000002, 80.00999999999999, 7.925, 5.0425, 2.1875, 4.375}}, // nation -1
    {2, 2, 30, 170, 60, 0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, // sex 2
    {1, -1, 30, 170, 60, 3, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, // sex -1

};

class PredictedTable : public testing::TestWithParam<Person> {};

TEST_P(PredictedTable, MatchesTheHandWorkedValues) {
    const Person& p = GetParam();
    const PredictedSet set =
        PredictedFor(HeaderOf(p.standard, p.sex, p.age, p.height, p.weight, p.nation));
    for (int s = 0; s < kSlotCount; ++s)
        ExpectClose(p.expected[s], set[s], s);
}

INSTANTIATE_TEST_SUITE_P(EveryStandardSexAndBand, PredictedTable, testing::ValuesIn(kPeople));

TEST(Predicted, WorkedExampleOfTheAdultMaleErsSet) {
    const PredictedSet set = PredictedFor(HeaderOf(1, 1, 40, 175, 70, 0));
    EXPECT_NEAR(4.7, set[kFvc], 1e-12);
    EXPECT_NEAR(80.01, set[kFev1Pct], 1e-12);
}

// People that between them reach every band of every standard, both sexes.
const CaseHeader kSpread[] = {
    HeaderOf(1, 1, 10, 140, 35, 0), HeaderOf(1, 0, 40, 165, 60, 0),
    HeaderOf(2, 1, 8, 130, 30, 0),  HeaderOf(2, 1, 16, 170, 60, 0),
    HeaderOf(2, 0, 60, 160, 70, 0), HeaderOf(2, 0, 15, 158, 50, 0),
    HeaderOf(3, 1, 30, 180, 80, 0), HeaderOf(3, 0, 45, 162, 58, 0),
    HeaderOf(4, 1, 12, 150, 40, 0), HeaderOf(4, 0, 70, 155, 65, 0),
    HeaderOf(0, 0, 5, 110, 20, 0),
};

TEST(Predicted, NationFactorAppliesToEverySlotIncludingTheRatio) {
    const std::pair<std::int32_t, double> factors[] = {
        {0, 1.00}, {1, 1.00}, {2, 1.00}, {3, 0.89}, {4, 0.90},  {5, 0.90}, {6, 0.87},
        {7, 0.90}, {8, 0.87}, {9, 1.00}, {10, 1.00}, {12, 1.00}, {-1, 1.00}};
    for (CaseHeader h : kSpread) {
        const PredictedSet base = PredictedFor(h);
        for (auto [nation, factor] : factors) {
            h.nation = nation;
            const PredictedSet set = PredictedFor(h);
            for (int s = 0; s < kSlotCount; ++s)
                EXPECT_DOUBLE_EQ(base[s] * factor, set[s])
                    << "nation " << nation << " standard " << h.standard << " slot " << s;
        }
    }
}

TEST(Predicted, UsaMenWeightChangesOnlyFef50AndFef75) {
    const PredictedSet light = PredictedFor(HeaderOf(3, 1, 30, 180, 80, 0));
    const PredictedSet heavy = PredictedFor(HeaderOf(3, 1, 30, 180, 95, 0));
    for (int s = 0; s < kSlotCount; ++s) {
        if (s == kFef50 || s == kFef75)
            EXPECT_NE(light[s], heavy[s]) << kSlotNames[s];
        else
            EXPECT_EQ(light[s], heavy[s]) << kSlotNames[s];
    }
    // Nobody else's values depend on the weight.
    for (CaseHeader h : kSpread) {
        if (h.standard == 3 && h.sex == 1 && h.age >= 25)
            continue;
        const PredictedSet a = PredictedFor(h);
        h.weight += 40;
        EXPECT_EQ(a, PredictedFor(h)) << "standard " << h.standard << " sex " << h.sex;
    }
}

TEST(Predicted, OtherStandardsUseTheAdultMaleErsSetWhateverTheSex) {
    for (std::int32_t standard : {0, 5, 7, -3, 1000}) {
        for (std::int32_t sex : {0, 1, 2, -1}) {
            const PredictedSet set = PredictedFor(HeaderOf(standard, sex, 30, 170, 60, 0));
            EXPECT_EQ(PredictedFor(HeaderOf(1, 1, 30, 170, 60, 0)), set)
                << "standard " << standard << " sex " << sex;
        }
    }
}

TEST(Predicted, UnknownSexLeavesWhatTheCallerPutThereTimesTheFactor) {
    for (std::int32_t standard : {1, 2, 3, 4}) {
        PredictedSet set;
        set.value.fill(2.0);
        ComputePredictedSet(set, HeaderOf(standard, 2, 30, 170, 60, 3));
        for (int s = 0; s < kSlotCount; ++s)
            EXPECT_DOUBLE_EQ(2.0 * 0.89, set[s]) << "standard " << standard;
    }
}

TEST(Predicted, ZeroPredictedFvcGivesARatioOfZeroInsteadOfInfinity) {
    // A device record with these numbers makes the women's standard-4 FVC exactly zero.
    const PredictedSet set = PredictedFor(HeaderOf(4, 0, 886, 474, 60, 0));
    ASSERT_EQ(0.0, set[kFvc]);
    ASSERT_LT(set[kFev1], 0.0);
    EXPECT_EQ(0.0, set[kFev1Pct]);
}

TEST(Predicted, ExtremeIntegersGiveFiniteValues) {
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    for (std::int32_t standard : {1, 2, 3, 4, 0})
        for (std::int32_t sex : {0, 1})
            for (auto [age, height] : {std::pair{lo, lo}, {hi, hi}, {lo, hi}, {hi, lo}, {0, 0}}) {
                const PredictedSet set =
                    PredictedFor(HeaderOf(standard, sex, age, height, 70, 0));
                for (int s = 0; s < kSlotCount; ++s) {
                    // The body-surface root of a negative height has no value.
                    if (standard == 3 && sex == 1 && age >= 25 && height < 0 &&
                        (s == kFef50 || s == kFef75))
                        continue;
                    EXPECT_TRUE(std::isfinite(set[s]))
                        << "standard " << standard << " sex " << sex << " age " << age
                        << " height " << height << " slot " << kSlotNames[s];
                }
            }
}

TEST(Predicted, ResultSlotsFollowTheSameOrder) {
    CaseResults r;
    r.fvc = 1, r.fev1 = 2, r.pef = 3, r.fev1Pct = 4, r.fef25 = 5, r.fef50 = 6, r.fef75 = 7,
    r.fef2575 = 8;
    const auto slots = ResultSlots(r);
    for (int s = 0; s < kSlotCount; ++s)
        EXPECT_EQ(s + 1, slots[s]);
    EXPECT_EQ("FEV1%", kSlotNames[kFev1Pct]);
}

} // namespace
