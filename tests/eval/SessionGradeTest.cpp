// The grades of one set after the 2019 standard, from the tests' qualities, marks and measured
// values: a table of sets for each grade of FEV1 and FVC, at the repeatability limits' edges, for
// adults and young children.
#include "eval/SessionGrade.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A test whose curve starts well and has a plateau: FEV1 and FVC acceptable unless marked.
SessionTest Ok(double fvc, double fev1, int age = 40) {
    SessionTest t;
    t.quality.gradability = QualityGradability::Gradable;
    t.quality.fvc = fvc;
    t.quality.fet = 6;
    t.quality.plateau = true;
    t.results.fvc = fvc;
    t.results.fev1 = fev1;
    t.age = age;
    return t;
}
// A slow start: neither acceptable nor usable.
SessionTest Bad(double fvc, double fev1, int age = 40) {
    SessionTest t = Ok(fvc, fev1, age);
    t.quality.bev = 0.5;
    return t;
}
// Stopped early (no plateau, 4 s): FEV1 acceptable, FVC only usable unless the rule of the largest
// FVC before it holds.
SessionTest Early(double fvc, double fev1, int age = 40) {
    SessionTest t = Ok(fvc, fev1, age);
    t.quality.plateau = false;
    t.quality.fet = 4;
    return t;
}

struct SetCase {
    const char* name;
    std::vector<SessionTest> tests;
    char fev1, fvc;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SetCase> Sets() {
    return {
        {"A_ThreeWithin150ml", {Ok(4.00, 3.20), Ok(3.90, 3.15), Ok(3.50, 2.90)}, 'A', 'A'},
        // 4.00 − 3.85 is a few ulps above 0.15 in binary; it is 0.15 l on the device.
        {"A_AtThe150mlLimit", {Ok(4.00, 3.20), Ok(3.85, 3.05), Ok(3.10, 2.50)}, 'A', 'A'},
        {"C_At160ml", {Ok(4.00, 3.20), Ok(3.84, 3.04), Ok(3.10, 2.50)}, 'C', 'C'},
        {"B_TwoWithin150ml", {Ok(4.00, 3.20), Ok(3.85, 3.10), Bad(5.10, 4.00)}, 'B', 'B'},
        // FEV1 and FVC apart: close FEV1s, FVCs 0.18 l apart.
        {"FvcC_Fev1A", {Ok(4.00, 3.20), Ok(3.82, 3.15), Ok(3.70, 3.00)}, 'A', 'C'},
        {"Fev1C_FvcB", {Ok(4.00, 3.20), Ok(4.00, 3.00)}, 'C', 'B'},
        {"D_At250ml", {Ok(4.00, 3.20), Ok(3.75, 3.10)}, 'B', 'D'},
        {"E_At260ml", {Ok(4.00, 3.20), Ok(3.74, 3.10), Ok(3.60, 3.00)}, 'A', 'E'},
        {"E_OneAcceptable", {Ok(4.00, 3.20), Bad(3.95, 3.15), Bad(3.90, 3.10)}, 'E', 'E'},
        {"F_NothingUsable", {Bad(4.00, 3.20), Bad(3.95, 3.15)}, 'F', 'F'},
        // Early stops: every FEV1 counts; the first FVC has nothing before it, the second is
        // above it and the third within 0.150 l of the largest before it, which ends theirs.
        {"EarlyStops", {Early(4.00, 3.20), Early(4.05, 3.15), Early(3.90, 3.10)}, 'A', 'B'},
        {"EarlyStopBeyondTheLimit", {Ok(4.00, 3.20), Early(3.84, 3.15)}, 'B', 'E'},
        {"U_OnlyUsableFvc", {Early(3.00, 2.50)}, 'E', 'U'},
        // A 5-year-old: the limits are the larger of 0.100, 0.150, 0.200 l and 10 % of the
        // largest value. At 1.60 l 10 % is 0.16 l.
        {"Age5_B_At160mlOf160", {Ok(1.60, 1.40, 5), Ok(1.44, 1.30, 5)}, 'B', 'B'},
        {"Age5_D_At170mlOf160", {Ok(1.60, 1.40, 5), Ok(1.43, 1.38, 5)}, 'B', 'D'},
        // At 0.80 l 10 % is 0.08 l: the limits are 0.100, 0.150 and 0.200 l.
        {"Age5_A_At100mlOf80", {Ok(0.80, 0.70, 5), Ok(0.70, 0.65, 5), Ok(0.60, 0.50, 5)}, 'A', 'A'},
        {"Age5_C_At110mlOf80", {Ok(0.80, 0.70, 5), Ok(0.69, 0.65, 5)}, 'B', 'C'},
        {"Age5_D_At200mlOf80", {Ok(0.80, 0.70, 5), Ok(0.60, 0.65, 5)}, 'B', 'D'},
        {"Age5_E_At210mlOf80", {Ok(0.80, 0.70, 5), Ok(0.59, 0.65, 5)}, 'B', 'E'},
        // The same 0.12 l at age 7 is held to the adult limit.
        {"Age7_A_120ml", {Ok(1.40, 1.20, 7), Ok(1.28, 1.15, 7), Ok(1.20, 1.00, 7)}, 'A', 'A'},
        // One young child in the set brings the young children's limits.
        {"YoungestAgeDecides", {Ok(1.00, 0.90, 7), Ok(0.88, 0.85, 6)}, 'B', 'C'},
        {"AdultAt120ml", {Ok(1.00, 0.90, 7), Ok(0.88, 0.85, 7)}, 'B', 'B'},
    };
}

class SetGrades : public testing::TestWithParam<SetCase> {};

TEST_P(SetGrades, Fev1AndFvcGradedApart) {
    const SetGrade set = GradeSet(GetParam().tests);
    EXPECT_EQ(GetParam().fev1, GradeLetter(set.fev1.grade));
    EXPECT_EQ(GetParam().fvc, GradeLetter(set.fvc.grade));
}

INSTANTIATE_TEST_SUITE_P(Sets, SetGrades, testing::ValuesIn(Sets()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetGrades, TheStartLimitOfYoungChildrenIsWider) {
    // Of a 0.80 l FVC the limit is 0.100 l at any age (5 % is 0.040 l, 12.5 % 0.100 l); of a
    // 4 l FVC it is 0.500 l at 5 years and 0.200 l at 7.
    for (const auto& [bev, age, acceptable] :
         std::vector<std::tuple<double, int, bool>>{{0.100, 40, true},
                                                    {0.101, 40, false},
                                                    {0.100, 5, true},
                                                    {0.101, 5, false},
                                                    {0.110, 7, false}}) {
        SessionTest t = Ok(0.80, 0.70, age);
        t.quality.bev = bev;
        EXPECT_EQ(acceptable, GradeSet(std::vector{t}).manoeuvres[0].fev1Acceptable)
            << bev << " l at " << age;
    }
    SessionTest big = Ok(4.00, 3.20, 5); // 12.5 % of 4 l is 0.5 l
    big.quality.bev = 0.45;
    EXPECT_TRUE(GradeSet(std::vector{big}).manoeuvres[0].fev1Acceptable);
    big.age = 7;
    EXPECT_FALSE(GradeSet(std::vector{big}).manoeuvres[0].fev1Acceptable);
}

TEST(SetGrades, MarksTakeAManoeuvreOutAsTheStandardSays) {
    // Each reason makes FEV1 and FVC not acceptable; a cough in the first second or a glottic
    // closure leaves FEV1 unusable, a glottic closure FVC too; the others leave both usable.
    struct Row {
        std::uint32_t reason;
        bool fev1Usable, fvcUsable;
    };
    for (const Row& r : {Row{kCoughFirstSecond, false, true}, Row{kGlotticClosure, false, false},
                         Row{kLeak, true, true}, Row{kObstructedMouthpiece, true, true},
                         Row{kSubmaximalEffort, true, true}}) {
        SessionTest t = Ok(4.00, 3.20);
        t.mark.notAcceptable = r.reason;
        const SetGrade set = GradeSet(std::vector{t});
        const ManoeuvreQuality& m = set.manoeuvres[0];
        EXPECT_FALSE(m.fev1Acceptable || m.fvcAcceptable) << ReasonNames(r.reason);
        EXPECT_EQ(r.fev1Usable, m.fev1Usable) << ReasonNames(r.reason);
        EXPECT_EQ(r.fvcUsable, m.fvcUsable) << ReasonNames(r.reason);
        EXPECT_EQ(r.fev1Usable ? 'U' : 'F', GradeLetter(set.fev1.grade));
    }
    // Three acceptable FEV1 make A; marking the largest takes it out: B, reported from the next.
    std::vector<SessionTest> three{Ok(4.00, 3.40), Ok(3.95, 3.20), Ok(3.90, 3.15)};
    EXPECT_EQ('C', GradeLetter(GradeSet(three).fev1.grade)); // 3.40 is 0.20 l above 3.20
    three[0].mark.notAcceptable = kSubmaximalEffort;
    const SetGrade marked = GradeSet(three);
    EXPECT_EQ('B', GradeLetter(marked.fev1.grade));
    EXPECT_EQ(3.20, marked.reportedFev1);
    EXPECT_EQ(1u, marked.best);
}

TEST(SetGrades, ReportedValuesComeFromTheLargestEvenOfDifferentTests) {
    // The largest FVC is the first test's, the largest FEV1 the second's (stopped early, its
    // FEV1 counts); the best test is the acceptable one with the largest FEV1 + FVC.
    std::vector<SessionTest> t{Ok(4.10, 3.00), Early(3.50, 3.30), Ok(4.00, 3.25), Bad(6.0, 5.0)};
    t[0].results.pef = 8.5;
    t[2].results.pef = 9.5;
    t[2].results.fef2575 = 3.1;
    const SetGrade set = GradeSet(t);
    EXPECT_EQ(3.30, set.reportedFev1);
    EXPECT_EQ(4.10, set.reportedFvc);
    EXPECT_EQ(1u, set.fev1From);
    EXPECT_EQ(0u, set.fvcFrom);
    ASSERT_TRUE(set.ratio);
    EXPECT_EQ(3.30 / 4.10, *set.ratio);
    EXPECT_EQ(2u, set.best); // 7.25 l against 7.10 l
    EXPECT_EQ(9.5, set.bestResults.pef);
    EXPECT_EQ(3.1, set.bestResults.fef2575);
    EXPECT_EQ(3, set.fev1.acceptable);
    EXPECT_EQ(2, set.fvc.acceptable);

    // No FVC acceptable (the first has nothing before it, the second is 0.40 l below): the
    // largest usable one is reported.
    const SetGrade usable = GradeSet(std::vector{Early(3.00, 2.50), Early(2.60, 2.55)});
    EXPECT_EQ(2.55, usable.reportedFev1);
    EXPECT_EQ(3.00, usable.reportedFvc);
    // Nothing usable: nothing reported.
    const SetGrade none = GradeSet(std::vector{Bad(3.00, 2.50)});
    EXPECT_FALSE(none.fev1From || none.fvcFrom || none.best || none.ratio);
}

} // namespace
