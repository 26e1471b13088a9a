// The sets of a case folder: case files whose curves are shaped by hand, graded per day and per
// set with the marks of a TestMarkMap, newest day first.
#include "HandBuiltCurves.h"
#include "TempFolder.h"
#include "eval/SessionGrade.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const CaseList& list) {
    std::vector<std::string> out;
    for (const CaseEntry& e : list)
        out.push_back(e.fileName);
    return out;
}

TestMarkKey Key(const char* file, const char* dateTime) {
    return {file, dateTime};
}

TEST(SessionSets, AnEarlyStopCountsForFev1AndNotForFvc) {
    TempFolder dir;
    // The largest FEV1 is the early stop's, the largest FVC the first blow's.
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2025-03-02 09:00", 4.00, 3.20, 40, CleanBlow()));
    ASSERT_TRUE(
        WriteQualityCase(dir.path(), 2, "2025-03-02 09:05", 3.50, 3.30, 40, EarlyStopBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 3, "2025-03-02 09:10", 3.95, 3.15, 40, CleanBlow()));
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    const std::vector<SetGrade> sets = GradeCaseSets(dir.path(), list);
    ASSERT_EQ(1u, sets.size());
    const SetGrade& s = sets[0];
    EXPECT_EQ((std::vector<std::string>{"1.dt", "2.dt", "3.dt"}), s.fileNames);
    EXPECT_TRUE(s.manoeuvres[1].fev1Acceptable);
    EXPECT_FALSE(s.manoeuvres[1].fvcAcceptable);
    EXPECT_TRUE(s.manoeuvres[1].fvcUsable);
    EXPECT_EQ('A', GradeLetter(s.fev1.grade)); // 3.30, 3.20, 3.15
    EXPECT_EQ('B', GradeLetter(s.fvc.grade));  // 4.00, 3.95
    EXPECT_EQ(3, s.fev1.acceptable);
    EXPECT_EQ(2, s.fvc.acceptable);
    EXPECT_EQ(3.30, s.reportedFev1);
    EXPECT_EQ(4.00, s.reportedFvc);
    EXPECT_EQ(3.30 / 4.00, s.ratio.value_or(0));
    EXPECT_EQ(0u, s.best);
}

TEST(SessionSets, BaselineAndAfterBronchodilatorAreGradedApartAndMarksTakeTestsOut) {
    TempFolder dir;
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2025-03-02 09:00", 4.00, 3.20, 40, CleanBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 2, "2025-03-02 09:05", 3.95, 3.15, 40, CleanBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 3, "2025-03-02 09:10", 3.90, 3.10, 40, CleanBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 4, "2025-03-02 09:30", 4.40, 3.60, 40, CleanBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 5, "2025-03-02 09:35", 4.30, 3.55, 40, CleanBlow()));
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));

    // Unmarked, one set of five: the two largest FVCs are 4.40 and 4.30.
    std::vector<SetGrade> sets = GradeCaseSets(dir.path(), list);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(5, sets[0].tests());

    TestMarkMap marks;
    TestMark after;
    after.phase = TestPhase::PostBronchodilator;
    marks.set(Key("4.dt", "2025-03-02 09:30"), after);
    marks.set(Key("5.dt", "2025-03-02 09:35"), after);
    sets = GradeCaseSets(dir.path(), list, &marks);
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(TestPhase::Baseline, sets[0].phase);
    EXPECT_EQ((std::vector<std::string>{"1.dt", "2.dt", "3.dt"}), sets[0].fileNames);
    EXPECT_EQ('A', GradeLetter(sets[0].fev1.grade));
    EXPECT_EQ(4.00, sets[0].reportedFvc);
    EXPECT_EQ(TestPhase::PostBronchodilator, sets[1].phase);
    EXPECT_EQ((std::vector<std::string>{"4.dt", "5.dt"}), sets[1].fileNames);
    EXPECT_EQ('B', GradeLetter(sets[1].fvc.grade));
    EXPECT_EQ(4.40, sets[1].reportedFvc);
    EXPECT_EQ("2025-03-02", sets[1].date);

    // A leak marked on the largest baseline blow takes it out of both grades.
    TestMark leak;
    leak.notAcceptable = kLeak;
    marks.set(Key("1.dt", "2025-03-02 09:00"), leak);
    const std::optional<SetGrade> baseline = GradeSetOf(dir.path(), list, list.size() - 1, &marks);
    ASSERT_TRUE(baseline);
    EXPECT_EQ('B', GradeLetter(baseline->fev1.grade));
    EXPECT_EQ('B', GradeLetter(baseline->fvc.grade));
    EXPECT_EQ(3.95, baseline->reportedFvc);
    EXPECT_EQ(1u, baseline->best);
    const std::optional<SetGrade> post = GradeSetOf(dir.path(), list, 0, &marks);
    ASSERT_TRUE(post);
    EXPECT_EQ(TestPhase::PostBronchodilator, post->phase);
}

TEST(SessionSets, OneLinePerDayAndSetNewestDayFirst) {
    TempFolder dir;
    const auto clean = CleanBlow(), slow = SlowStartBlow();
    // 3 March: three clean blows within 0.1 l and a case without samples; 2 March: one clean
    // blow and one slow start.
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
    const std::vector<SetGrade> sets = GradeCaseSets(dir.path(), list);
    ASSERT_EQ(3u, sets.size());
    EXPECT_EQ("2025-03-03", sets[0].date);
    EXPECT_EQ('A', GradeLetter(sets[0].fev1.grade));
    EXPECT_EQ(3, sets[0].fvc.acceptable);
    EXPECT_EQ(4, sets[0].tests());
    EXPECT_EQ("2025-03-02", sets[1].date);
    EXPECT_EQ('E', GradeLetter(sets[1].fvc.grade));
    EXPECT_EQ(2, sets[1].tests());
    EXPECT_EQ("2025-03-01", sets[2].date);

    // The scan that grades as it reads: the same list and the same sets.
    CaseList scanned;
    const auto inOnePass = ScanAndGradeCaseSets(dir.path(), scanned);
    ASSERT_TRUE(inOnePass);
    ASSERT_EQ(Names(scanned), Names(list));
    ASSERT_EQ(inOnePass->size(), sets.size());
    for (std::size_t d = 0; d < sets.size(); ++d) {
        EXPECT_EQ((*inOnePass)[d].date, sets[d].date);
        EXPECT_EQ((*inOnePass)[d].fileNames, sets[d].fileNames);
        EXPECT_EQ(GradeLetter((*inOnePass)[d].fvc.grade), GradeLetter(sets[d].fvc.grade));
    }
    EXPECT_FALSE(ScanAndGradeCaseSets(dir / "no such folder", scanned));
    EXPECT_FALSE(GradeSetOf(dir.path(), list, list.size()));
    EXPECT_TRUE(GradeSessionOf(dir.path(), list, "2025-03-04").empty());

    // A header saved into the list keeps the text it was given: 31 February is 3 March.
    CaseList edited = list;
    SetFieldText(edited.back().header.dateTime, "2025-02-31 10:00");
    const auto rolled = GradeSetOf(dir.path(), edited, edited.size() - 1);
    ASSERT_TRUE(rolled);
    EXPECT_EQ("2025-03-03", rolled->date);
    EXPECT_EQ(5, rolled->tests());
}

} // namespace
