// Acceptability of one blow, on hand-built curves with one rule each, and on the simulator's
// generated tests (which are shaped like real blows, so every one of them must pass).
#include "eval/TestQuality.h"

#include "HandBuiltCurves.h"
#include "TestGenerator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct CurveCase {
    const char* name;
    int stepVolume;
    std::vector<CurveSample> samples;
    QualityGradability gradability;
    bool acceptable, slowStart, earlyStop, plateau;
    double t0, bev, fet, fvc; // checked for gradable rows
};

// Every blow but the slow start rises at 1 step per 20 ms to 0.05 l at 0.1 s (step volume 10 ml),
// then at 8 l/s: the steepest window starts at 0.1 s, the line meets zero at 0.09375 s, where the
// lead-in holds 0.046875 l.
const Vertex kO{0, 0}, kLeadIn{0.1, 0.05}, kPeak{0.4, 2.45};

std::vector<CurveCase> Cases() {
    return {
        {"CleanBlow", 100, CleanBlow(), QualityGradability::Gradable, true, false, false, true,
         0.09375, 0.046875, 6.90625, 4.0},
        // A hesitation: 0.19 l in 0.2 s, one step in the next 0.25 s, then 8 l/s. Time zero lies
        // in the hesitation, 0.199 l out, above 5 % of 3 l.
        {"SlowStart", 100, SlowStartBlow(), QualityGradability::Gradable, false, true, false, true,
         0.425, 0.199, 7.3, 3.0},
        // Still 0.235 l in the last second when it ends 3 s after time zero.
        {"EarlyStop", 100, Blow(100, {kO, kLeadIn, kPeak, {1.4, 3.2}, {3.1, 3.6}}),
         QualityGradability::Gradable, false, false, true, false, 0.09375, 0.046875, 3.00625, 3.6},
        // 0.102 l in the last second, but 16 s long.
        {"LongBlowWithoutPlateau", 100, Blow(100, {kO, kLeadIn, kPeak, {1.4, 3.2}, {16.1, 4.7}}),
         QualityGradability::Gradable, true, false, false, false, 0.09375, 0.046875, 16.00625, 4.7},
        // Steps of 12.5 ml at 10 l/s; the last two steps fall at 5.5 s and 6.0 s, a sample lies
        // at 5.0 s: exactly 0.025 l in the last second is not a plateau.
        {"PlateauOfExactly25ml", 125,
         Blow(125, {kO, {0.1, 0.0625}, {0.35, 2.5625}, {1.35, 3.0}, {5.0, 3.2}, {6.0, 3.225}}),
         QualityGradability::Gradable, false, false, true, false, 0.09375, 0.05859375, 5.90625,
         3.225},
        {"FewerThanThreeSamples",
         100,
         {{0, 0}, {50000, 1}},
         QualityGradability::TooFewSamples,
         false,
         false,
         false,
         false,
         0,
         0,
         0,
         0},
        {"NoWindowOf80ms",
         100,
         {{0, 0}, {2000, 1}, {4000, 2}, {7999, 3}},
         QualityGradability::NoWindow,
         false,
         false,
         false,
         false,
         0,
         0,
         0,
         0},
        // A damaged file: a time before the one before it.
        {"TimeGoingBack",
         100,
         {{0, 0}, {9000, 1}, {8000, 2}, {30000, 3}},
         QualityGradability::TimeGoesBack,
         false,
         false,
         false,
         false,
         0,
         0,
         0,
         0},
        {"NoVolumeRise",
         100,
         {{0, 5}, {9000, 5}, {18000, 5}},
         QualityGradability::NoRise,
         false,
         false,
         false,
         false,
         0,
         0,
         0,
         0},
    };
}

// The row's name in test listings, in place of its bytes.
void PrintTo(const CurveCase& c, std::ostream* os) {
    *os << c.name;
}

class CurveRules : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveRules, GradeAndFigures) {
    const CurveCase& c = GetParam();
    const TestQuality q = AssessTestQuality(c.samples, c.stepVolume);
    ASSERT_EQ(c.gradability, q.gradability);
    EXPECT_EQ(c.acceptable, q.acceptable);
    EXPECT_EQ(c.slowStart, q.slowStart);
    EXPECT_EQ(c.earlyStop, q.earlyStop);
    EXPECT_EQ(c.plateau, q.plateau);
    if (!q.gradable())
        return;
    EXPECT_NEAR(c.t0, q.t0, 1e-9);
    EXPECT_NEAR(c.bev, q.bev, 1e-9);
    EXPECT_NEAR(c.fet, q.fet, 1e-9);
    EXPECT_DOUBLE_EQ(c.fvc, q.fvc);
    EXPECT_DOUBLE_EQ(std::max(0.100, 0.05 * c.fvc), q.bevLimit);
}

INSTANTIATE_TEST_SUITE_P(HandBuilt, CurveRules, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CurveRules, PlateauBoundaryIsExact) {
    const TestQuality q = AssessTestQuality(
        Blow(125, {kO, {0.1, 0.0625}, {0.35, 2.5625}, {1.35, 3.0}, {5.0, 3.2}, {6.0, 3.225}}), 125);
    EXPECT_EQ(0.025, q.lastSecondVolume);
    // One 0.1 ml less per step, and the same two steps are a plateau.
    const TestQuality under = AssessTestQuality(
        Blow(125, {kO, {0.1, 0.0625}, {0.35, 2.5625}, {1.35, 3.0}, {5.0, 3.2}, {6.0, 3.225}}), 124);
    EXPECT_TRUE(under.plateau);
}

TEST(CurveRules, TiesKeepTheFirstSteepestWindow) {
    // Two equally steep bursts of 80 ms at the same slope; the first decides time zero.
    const std::vector<CurveSample> s = Blow(
        100, {kO, {0.1, 0.05}, {0.18, 0.69}, {0.5, 0.9}, {0.58, 1.54}, {2.0, 1.6}, {4.0, 1.61}});
    const TestQuality q = AssessTestQuality(s, 100);
    ASSERT_TRUE(q.gradable());
    EXPECT_NEAR(0.09375, q.t0, 1e-9);
}

// The simulator's tests, with their time offset removed as the download does.
TEST(SimulatorTests, EveryGeneratedTestIsAcceptable) {
    for (int perTest : {0, 1500, 5000}) {
        for (std::uint32_t seed : {1u, 2u, 77u}) {
            for (const devsim::StoredTest& t : devsim::GenerateTests(50, seed, perTest)) {
                std::vector<CurveSample> s;
                for (std::size_t k = 0; k < t.sampleTimes.size(); ++k)
                    s.push_back({static_cast<std::int32_t>(t.sampleTimes[k] - devsim::kTimeOffset),
                                 static_cast<std::int32_t>(k)});
                const TestQuality q = AssessTestQuality(s, t.stepVolume);
                ASSERT_TRUE(q.acceptable)
                    << "seed " << seed << " samples " << perTest << ": bev " << q.bev << " of "
                    << q.bevLimit << ", fet " << q.fet << ", last second " << q.lastSecondVolume;
                EXPECT_GT(q.fet, 1.0);
            }
        }
    }
}

} // namespace
