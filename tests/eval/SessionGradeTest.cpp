// The grade of a test session: a table of days for each grade, adult and child limits, and the
// days of a case folder.
#include "eval/SessionGrade.h"

#include "HandBuiltCurves.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct DayCase {
    const char* name;
    std::vector<SessionTest> tests;
    SessionGrade grade;
};

SessionTest Ok(double fvc, double fev1, int age = 40) {
    return {true, fvc, fev1, age};
}
SessionTest Bad(double fvc, double fev1, int age = 40) {
    return {false, fvc, fev1, age};
}

std::vector<DayCase> Days() {
    using G = SessionGrade;
    return {
        {"A_ThreeWithin150ml", {Ok(4.00, 3.20), Ok(3.90, 3.15), Ok(3.50, 2.90)}, G::A},
        // 4.00 − 3.85 is a few ulps above 0.15 in binary; it is 0.15 l on the device.
        {"A_AtThe150mlLimit", {Ok(4.00, 3.20), Ok(3.85, 3.05), Ok(3.10, 2.50)}, G::A},
        {"B_TwoWithin150ml", {Ok(4.00, 3.20), Ok(3.85, 3.10), Bad(5.10, 4.00)}, G::B},
        {"C_ThreeWithin200ml", {Ok(4.00, 3.20), Ok(3.82, 3.15), Ok(3.70, 3.00)}, G::C},
        // FVC agree; FEV1 0.20 l apart decides.
        {"C_Fev1Decides", {Ok(4.00, 3.20), Ok(4.00, 3.00)}, G::C},
        {"D_TwoWithin250ml", {Ok(4.00, 3.20), Ok(3.75, 3.10)}, G::D},
        {"E_TwoFurtherApart", {Ok(4.00, 3.20), Ok(3.74, 3.10), Ok(3.60, 3.00)}, G::E},
        {"E_OneAcceptable", {Ok(4.00, 3.20), Bad(3.95, 3.15), Bad(3.90, 3.10)}, G::E},
        {"F_NoneAcceptable", {Bad(4.00, 3.20), Bad(3.95, 3.15)}, G::F},
        // At age 6 the limits are 0.100, 0.150 and 0.200 l.
        {"Child6_A_Within100ml", {Ok(1.40, 1.20, 6), Ok(1.30, 1.15, 6), Ok(1.20, 1.00, 6)}, G::A},
        {"Child6_B_Within100ml", {Ok(1.40, 1.20, 6), Ok(1.30, 1.15, 6)}, G::B},
        {"Child6_C_120ml", {Ok(1.40, 1.20, 6), Ok(1.28, 1.15, 6), Ok(1.20, 1.00, 6)}, G::C},
        {"Child6_D_180ml", {Ok(1.40, 1.20, 6), Ok(1.22, 1.15, 6)}, G::D},
        {"Child6_E_220ml", {Ok(1.40, 1.20, 6), Ok(1.18, 1.15, 6)}, G::E},
        {"Child6_E_OneAcceptable", {Ok(1.40, 1.20, 6), Bad(1.30, 1.10, 6)}, G::E},
        {"Child6_F_NoneAcceptable", {Bad(1.40, 1.20, 6)}, G::F},
        // The same 0.12 l at age 7 is held to the adult limit.
        {"Age7_A_120ml", {Ok(1.40, 1.20, 7), Ok(1.28, 1.15, 7), Ok(1.20, 1.00, 7)}, G::A},
    };
}

// The row's name in test listings, in place of its bytes.
std::vector<std::string> Names(const CaseList& list) {
    std::vector<std::string> out;
    for (const CaseEntry& e : list)
        out.push_back(e.fileName);
    return out;
}

void PrintTo(const DayCase& c, std::ostream* os) {
    *os << c.name;
}

class DayGrades : public testing::TestWithParam<DayCase> {};

TEST_P(DayGrades, GradeOfTheSession) {
    EXPECT_EQ(GradeLetter(GetParam().grade), GradeLetter(GradeSession(GetParam().tests)));
}

INSTANTIATE_TEST_SUITE_P(Sessions, DayGrades, testing::ValuesIn(Days()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DayGrades, RepeatabilityTakesTheTwoLargestOfEachValue) {
    // The largest FVC and the largest FEV1 come from different tests.
    const std::vector<SessionTest> t{Ok(3.90, 3.30), Ok(4.10, 3.00), Ok(4.00, 3.25),
                                     Bad(6.00, 5.00)};
    EXPECT_NEAR(0.10, SessionRepeatability(t), 1e-12);
    EXPECT_EQ(0, SessionRepeatability(std::vector<SessionTest>{Ok(4, 3), Bad(3, 2)}));
}

TEST(CaseDays, OneLinePerDateNewestFirst) {
    TempFolder dir;
    const auto clean = CleanBlow(), slow = SlowStartBlow();
    // 3 March: three clean blows within 0.1 l and a case without samples (A); 2 March: one clean
    // blow and one slow start (E).
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2025-03-02 09:00", 4.0, 3.2, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 2, "2025-03-02 09:05", 3.0, 2.4, 40, slow));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 3, "2025-03-03 10:00", 4.0, 3.2, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 4, "2025-03-03 10:04", 3.95, 3.15, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 5, "2025-03-03 10:09", 3.9, 3.1, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 6, "2025-03-03 10:15", 4.2, 3.3, 40, {}));
    // 29 February of 2025 is 1 March, as the case list shows it.
    ASSERT_TRUE(WriteQualityCase(dir.path(), 7, "2025-02-29 08:00", 4.0, 3.2, 40, clean));

    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    const std::vector<DayGrade> days = GradeCaseDays(dir.path(), list);
    ASSERT_EQ(3u, days.size());
    EXPECT_EQ("2025-03-03", days[0].date);
    EXPECT_EQ('A', GradeLetter(days[0].grade));
    EXPECT_EQ(3, days[0].acceptable);
    EXPECT_EQ(4, days[0].cases);
    EXPECT_EQ("2025-03-02", days[1].date);
    EXPECT_EQ('E', GradeLetter(days[1].grade));
    EXPECT_EQ(1, days[1].acceptable);
    EXPECT_EQ(2, days[1].cases);
    EXPECT_EQ("2025-03-01", days[2].date);
    EXPECT_EQ('E', GradeLetter(days[2].grade));

    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto day = GradeDayOf(dir.path(), list, i);
        ASSERT_TRUE(day);
        const std::string date = FieldText(list[i].header.dateTime).substr(0, 10);
        for (const DayGrade& d : days)
            if (d.date == date) {
                EXPECT_EQ(d.date, day->date);
                EXPECT_EQ(GradeLetter(d.grade), GradeLetter(day->grade));
                EXPECT_EQ(d.cases, day->cases);
            }
    }
    EXPECT_FALSE(GradeDayOf(dir.path(), list, list.size()));

    // The scan that grades as it reads: the same list and the same days.
    CaseList scanned;
    const auto inOnePass = ScanAndGradeCaseDays(dir.path(), scanned);
    ASSERT_TRUE(inOnePass);
    ASSERT_EQ(Names(scanned), Names(list));
    ASSERT_EQ(inOnePass->size(), days.size());
    for (std::size_t d = 0; d < days.size(); ++d) {
        EXPECT_EQ((*inOnePass)[d].date, days[d].date);
        EXPECT_EQ(GradeLetter((*inOnePass)[d].grade), GradeLetter(days[d].grade));
        EXPECT_EQ((*inOnePass)[d].acceptable, days[d].acceptable);
        EXPECT_EQ((*inOnePass)[d].cases, days[d].cases);
    }
    EXPECT_FALSE(ScanAndGradeCaseDays(dir / "no such folder", scanned));

    // A header saved into the list keeps the text it was given: 31 February is 3 March.
    CaseList edited = list;
    SetFieldText(edited.back().header.dateTime, "2025-02-31 10:00");
    const auto rolled = GradeDayOf(dir.path(), edited, edited.size() - 1);
    ASSERT_TRUE(rolled);
    EXPECT_EQ("2025-03-03", rolled->date);
    EXPECT_EQ(5, rolled->cases);

    for (const CaseEntry& e : list) {
        const TestQuality q = AssessCaseEntry(dir.path(), e);
        if (e.fileName == "6.dt")
            EXPECT_EQ(QualityGradability::TooFewSamples, q.gradability);
        else
            EXPECT_EQ(e.fileName != "2.dt", q.acceptable) << e.fileName;
    }
}

} // namespace
