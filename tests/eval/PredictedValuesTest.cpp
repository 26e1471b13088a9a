// Predicted values held against numbers worked out by hand from the published equation tables
// (evaluated independently of this code; the literals were pasted in).
#include "eval/PredictedValues.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct Person {
    std::int32_t standard, sex, age, height, weight, nation;
    double expected[kSlotCount];
};

std::ostream& operator<<(std::ostream& os, const Person& p) {
    return os << "standard " << p.standard << " sex " << p.sex << " age " << p.age << " height "
              << p.height << " weight " << p.weight << " nation " << p.nation;
}

CaseHeader HeaderOf(std::int32_t standard, std::int32_t sex, std::int32_t age, std::int32_t height,
                    std::int32_t weight, std::int32_t nation) {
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
    // clang-format off
    // ERS, man of 40: adult set, the worked example
    {1, 1, 40, 175, 70, 0, {4.7, 3.875, 9.175, 80.01, 7.925, 5.0425, 2.1875, 4.375}},
    // ERS, man of 17: children's set, band edge
    {1, 1, 17, 175, 65, 0, {4.631575, 3.956525, 7.1165, 85.4250443963447,
                           6.84725, 4.9175, 2.62275, 4.7345}},
    // ERS, man of 18: adult set, band edge
    {1, 1, 18, 175, 65, 0, {5.272, 4.513, 10.121, 83.97, 8.563, 5.7245, 2.7595, 5.321}},
    // ERS, woman of 17: children's set, band edge
    {1, 0, 17, 162, 65, 0, {3.157976, 2.859, 5.30288, 90.5326702926178,
                           5.12114, 3.88714, 2.16486, 3.6435}},
    // ERS, woman of 18: adult set, band edge
    {1, 0, 18, 162, 65, 0, {3.8186, 3.349, 7.26, 85.68, 6.3664, 4.679, 2.361, 4.333}},
    // Knudson, man of 11: below 12 set, band edge
    {2, 1, 11, 168, 65, 0, {3.4956, 3.0322, 6.87, 86.7806, 6.30048, 3.805, 1.8579, 3.3587}},
    // Knudson, man of 12: 12 to 24 set, band edge
    {2, 1, 12, 168, 65, 0, {3.9123, 3.3643, 7.036, 86.7805, 6.47, 4.1173, 2.3591, 3.755}},
    // Knudson, man of 24: 12 to 24 set, band edge
    {2, 1, 24, 168, 65, 0, {4.7991, 4.1275, 9.028, 86.7805, 8.234, 5.4973, 2.2907, 4.6538}},
    // Knudson, man of 25: from 25 set, band edge
    {2, 1, 25, 168, 65, 0, {4.6524, 3.9273, 8.924, 84.0612, 8.291, 5.0353, 2.1503, 4.3022}},
    // Knudson, woman of 10: below 11 set, band edge
    {2, 0, 10, 158, 65, 0, {3.0454, 2.551, 5.396, 86.4667, 5.027, 2.5822, 1.5565, 2.6641}},
    // Knudson, woman of 11: 11 to 19 set, band edge
    {2, 0, 11, 158, 65, 0, {2.8947, 2.547, 5.553, 87.1322, 5.171, 3.4685, 1.7463, 3.01}},
    // Knudson, woman of 19: 11 to 19 set, band edge
    {2, 0, 19, 158, 65, 0, {3.4539, 3.1022, 6.809, 92.4562, 6.323, 4.3573, 2.2847, 4.03}},
    // Knudson, woman of 20: from 20 set, band edge
    {2, 0, 20, 158, 65, 0, {3.4985, 3.0752, 6.507, 88.6241, 6.162, 4.2652, 2.1165, 3.7419}},
    // USA, man of 11: below 12 set, band edge
    {3, 1, 11, 172, 65, 0, {3.6592, 3.1714, 7.182, 86.4554, 6.61292, 3.9562, 1.9263, 3.4939}},
    // USA, man of 12: 12 to 24 set, band edge
    {3, 1, 12, 172, 65, 0, {4.1483, 3.5719, 7.348, 86.4553, 6.75, 4.3345, 2.5179, 3.9706}},
    // USA, man of 24: 12 to 24 set, band edge
    {3, 1, 24, 172, 65, 0, {5.0351, 4.3351, 9.34, 86.4553, 8.514, 5.7145, 2.4495, 4.8694}},
    // USA, man of 25: from 25 set, band edge
    {3, 1, 25, 172, 65, 0, {5.135, 4.3208, 9.3, 84.33,
                           8.643, 5.43204734680251, 2.0941093717404, 4.6918}},
    // USA, woman of 10: below 11 set, band edge
    {3, 0, 10, 160, 65, 0, {3.1314, 2.6182, 5.494, 86.0849, 5.115, 2.5822, 1.5783, 2.7081}},
    // USA, woman of 11: 11 to 19 set, band edge
    {3, 0, 11, 160, 65, 0, {2.9779, 2.6172, 5.651, 86.7504, 5.259, 3.5261, 1.7949, 3.0658}},
    // USA, woman of 19: 11 to 19 set, band edge
    {3, 0, 19, 160, 65, 0, {3.5371, 3.1724, 6.907, 92.0744, 6.411, 4.4149, 2.3333, 4.0858}},
    // USA, woman of 20: from 20 set, band edge
    {3, 0, 20, 160, 65, 0, {3.834, 3.384, 6.605, 89.22, 6.248, 4.79, 2.13, 4.227}},
    // standard 4, man of 18: ERS children set, band edge
    {4, 1, 18, 176, 65, 0, {4.71884, 4.029064, 7.1971, 85.3825092607505,
                           6.92536, 4.9718, 2.65092, 4.78764}},
    // standard 4, man of 19: from 19 set, band edge
    {4, 1, 19, 176, 65, 0, {5.5985, 4.5445, 10.4619, 81.9662, 8.5886, 5.9449, 2.7596, 4.9252}},
    // standard 4, woman of 18: ERS children set, band edge
    {4, 0, 18, 164, 65, 0, {3.256864, 2.9318, 5.43476, 90.019110408049,
                           5.24848, 3.97668, 2.21452, 3.732}},
    // standard 4, woman of 19: from 19 set, band edge
    {4, 0, 19, 164, 65, 0, {4.2197, 3.4918, 7.1196, 82.7499585278574,
                           6.4058, 4.7896, 2.357, 4.0111}},
    // ERS, man of 8: children's set
    {1, 1, 8, 130, 28, 0, {1.957, 1.7252, 3.4895, 88.1553398058253, 3.3323, 2.474, 1.3551, 2.3432}},
    // ERS, woman of 9: children's set
    {1, 0, 9, 135, 30, 0, {1.970975, 1.8762, 3.5225, 95.1914661525388,
                           3.40205, 2.67835, 1.49445, 2.44875}},
    // Knudson, man of 45: from 25 set
    {2, 1, 45, 180, 80, 0, {5.0692, 4.1413, 9.352, 81.9612, 8.647, 5.1241, 2.0623, 4.271}},
    // Knudson, woman of 14: 11 to 19 set (age squared)
    {2, 0, 14, 155, 45, 0, {2.9796, 2.6499, 5.877, 89.7014, 5.471, 3.7154, 1.9878, 3.3088}},
    // USA, man of 30: from 25 set (body surface)
    {3, 1, 30, 180, 80, 0, {5.508, 4.53, 9.877, 82.53,
                           9.172, 5.44158940234635, 2.1138060866546, 4.665}},
    // USA, man of 30: from 25 set, 15 kg more
    {3, 1, 30, 180, 95, 0, {5.508, 4.53, 9.877, 82.53,
                           9.172, 5.79706949081122, 2.20653344590097, 4.665}},
    // USA, woman of 50: from 20 set
    {3, 0, 50, 165, 60, 0, {3.4315, 2.79, 6.1, 80.65, 5.713, 3.92, 1.44, 2.924}},
    // standard 4, man of 60: from 19 set
    {4, 1, 60, 170, 75, 0, {4.589, 3.38, 9.038, 74.168, 7.072, 4.007, 1.537, 2.927}},
    // standard 4, woman of 35: from 19 set
    {4, 0, 35, 160, 55, 0, {3.7005, 2.965, 6.454, 80.12430752601, 5.877, 4.024, 1.915, 3.1895}},
    // standard outside 1..4, girl of 9: the adult male ERS set
    {0, 0, 9, 140, 35, 0, {3.49, 3.269, 8.359, 85.59, 6.913, 4.677, 2.08, 5.029}},
    // standard outside 1..4, girl of 9: the adult male ERS set
    {5, 0, 9, 140, 35, 0, {3.49, 3.269, 8.359, 85.59, 6.913, 4.677, 2.08, 5.029}},
    // standard outside 1..4, girl of 9: the adult male ERS set
    {7, 0, 9, 140, 35, 0, {3.49, 3.269, 8.359, 85.59, 6.913, 4.677, 2.08, 5.029}},
    // standard outside 1..4, girl of 9: the adult male ERS set
    {-1, 0, 9, 140, 35, 0, {3.49, 3.269, 8.359, 85.59, 6.913, 4.677, 2.08, 5.029}},
    // standard outside 1..4 is tested before the sex
    {7, 2, 30, 170, 60, 0, {4.672, 3.95, 9.298, 81.81, 7.942, 5.163, 2.317, 4.708}},
    // ERS, man of 40, Japanese: 0.89 on every slot
    {1, 1, 40, 175, 70, 3, {4.183, 3.44875, 8.16575, 71.2089,
                           7.05325, 4.487825, 1.946875, 3.89375}},
    // Knudson, girl of 14, Japanese
    {2, 0, 14, 155, 45, 3, {2.651844, 2.358411, 5.23053, 79.834246,
                           4.86919, 3.306706, 1.769142, 2.944832}},
    // ERS, man of 40, South Indian: 0.87
    {1, 1, 40, 175, 70, 6, {4.089, 3.37125, 7.98225, 69.6087,
                           6.89475, 4.386975, 1.903125, 3.80625}},
    // nation 12, outside 0..9: factor 1
    {1, 1, 40, 175, 70, 12, {4.7, 3.875, 9.175, 80.01, 7.925, 5.0425, 2.1875, 4.375}},
    // nation -1: factor 1
    {1, 1, 40, 175, 70, -1, {4.7, 3.875, 9.175, 80.01, 7.925, 5.0425, 2.1875, 4.375}},
    // Knudson, sex 2: no set, the zeros stay
    {2, 2, 30, 170, 60, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    // ERS, sex -1: no set, the zeros stay (times 0.89)
    {1, -1, 30, 170, 60, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
    // clang-format on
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
    HeaderOf(1, 1, 10, 140, 35, 0), HeaderOf(1, 0, 40, 165, 60, 0), HeaderOf(2, 1, 8, 130, 30, 0),
    HeaderOf(2, 1, 16, 170, 60, 0), HeaderOf(2, 0, 60, 160, 70, 0), HeaderOf(2, 0, 15, 158, 50, 0),
    HeaderOf(3, 1, 30, 180, 80, 0), HeaderOf(3, 0, 45, 162, 58, 0), HeaderOf(4, 1, 12, 150, 40, 0),
    HeaderOf(4, 0, 70, 155, 65, 0), HeaderOf(0, 0, 5, 110, 20, 0),
};

TEST(Predicted, NationFactorAppliesToEverySlotIncludingTheRatio) {
    const std::pair<std::int32_t, double> factors[] = {
        {0, 1.00}, {1, 1.00}, {2, 1.00}, {3, 0.89},  {4, 0.90},  {5, 0.90}, {6, 0.87},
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
                const PredictedSet set = PredictedFor(HeaderOf(standard, sex, age, height, 70, 0));
                for (int s = 0; s < kSlotCount; ++s) {
                    // The body-surface root of a negative height has no value.
                    if (standard == 3 && sex == 1 && age >= 25 && height < 0 &&
                        (s == kFef50 || s == kFef75))
                        continue;
                    EXPECT_TRUE(std::isfinite(set[s]))
                        << "standard " << standard << " sex " << sex << " age " << age << " height "
                        << height << " slot " << kSlotNames[s];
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
