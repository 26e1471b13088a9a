// What the window shows of a test's quality: the case list's tooltip and a set's grades, in
// English, in Chinese and from a language file with marks of its own.
#include "eval/QualityText.h"

#include "HandBuiltCurves.h"
#include "TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// Fills the quality by hand, so a text can be tested for a pair of flags without shaping a curve.
// acceptable follows from the flags and cannot contradict them. The figures test the rounding:
// 0.2149 shows as 0.21, and 4.25, exact in binary, as 4.2, where rounding half up would give 4.3.
TestQuality Broken(bool slowStart, bool earlyStop) {
    TestQuality q;
    q.gradability = QualityGradability::Gradable;
    q.bev = 0.2149;
    q.fet = 4.25;
    q.slowStart = slowStart;
    q.earlyStop = earlyStop;
    q.acceptable = !slowStart && !earlyStop;
    return q;
}

// The grades are taken as given, not worked out from the manoeuvres, which are default elements
// that only give the set its size.
SetGrade Set(TestPhase phase, MeasureGrade fev1, MeasureGrade fvc, int tests) {
    SetGrade set;
    set.date = "2025-03-02";
    set.phase = phase;
    set.fev1 = fev1;
    set.fvc = fvc;
    set.manoeuvres.resize(static_cast<std::size_t>(tests));
    return set;
}

TEST(QualityTooltip, SaysWhyATestIsNotAcceptable) {
    const LanguageTable english;
    EXPECT_EQ("Acceptable test", QualityTooltip(AssessTestQuality(CleanBlow(), 100), english));
    EXPECT_EQ("Not acceptable:\nslow start: back-extrapolated volume 0.21 l",
              QualityTooltip(Broken(true, false), english));
    EXPECT_EQ("Not acceptable:\nno plateau, expiration 4.2 s",
              QualityTooltip(Broken(false, true), english));
    // With both faults the slow start comes first, each reason on a line of its own.
    EXPECT_EQ("Not acceptable:\nslow start: back-extrapolated volume 0.21 l\nno plateau, "
              "expiration 4.2 s",
              QualityTooltip(Broken(true, true), english));
    const CurveSample two[] = {{0, 0}, {9000, 1}};
    EXPECT_EQ("Cannot be graded: fewer than 3 samples",
              QualityTooltip(AssessTestQuality(two, 100), english));
    // Three samples pass the count check, so the step from 9000 back to 8000 is what stops the
    // grading.
    const CurveSample back[] = {{0, 0}, {9000, 1}, {8000, 2}};
    EXPECT_EQ("Cannot be graded: the times of the curve go backwards",
              QualityTooltip(AssessTestQuality(back, 100), english));
}

TEST(QualityTooltip, ChineseFromTheShippedFile) {
    LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    chinese.SetLanguage("Chinese");
    EXPECT_EQ("测试合格", QualityTooltip(AssessTestQuality(CleanBlow(), 100), chinese));
    EXPECT_EQ("测试不合格：\n起始缓慢：外推容积 0.21 l\n无平台，呼气时间 4.2 s",
              QualityTooltip(Broken(true, true), chinese));
    EXPECT_EQ("质量等级（支气管舒张后）：FEV1 B，FVC U；合格 FEV1 2 次、FVC 0 次，共 3 次测试",
              SetGradeText(Set(TestPhase::PostBronchodilator, {SessionGrade::B, 2, 3},
                               {SessionGrade::U, 0, 1}, 3),
                           chinese));
}

TEST(SetGradeText, GradesAndCountsOfEachMeasure) {
    const SetGrade set =
        Set(TestPhase::Baseline, {SessionGrade::A, 3, 4}, {SessionGrade::C, 2, 4}, 4);
    EXPECT_EQ("Grades (baseline): FEV1 A, FVC C; acceptable FEV1 3, FVC 2 of 4 tests",
              SetGradeText(set, LanguageTable()));
    // No language table goes in: the line is tab-separated, with the phase in English and the
    // counts last.
    EXPECT_EQ("2025-03-02\tbaseline\tA\tC\t3\t2\t4", SetGradeLine(set));
}

TEST(QualityTooltip, MarksOfALanguageFileAreNeverFormats) {
    TempFolder dir;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SetLanguage reads it.
    std::ofstream(dir / "Odd.txt") << "[CASE]\n1402=%n %d %s %s\n1403=no mark\n2050=%s%s\n";
    LanguageTable odd(dir.path());
    odd.SetLanguage("Odd");
    // Only the first %s of 1402 takes the volume; %n, %d and the spare %s stay as text. 1403 has
    // no mark, so the 4.2 s is dropped. The heading, absent from the file, stays English.
    EXPECT_EQ("Not acceptable:\n%n %d 0.21 %s\nno mark", QualityTooltip(Broken(true, true), odd));
    // Two marks take the first two values, the phase and the FEV1 grade; the rest are left out.
    EXPECT_EQ("baselineC",
              SetGradeText(Set(TestPhase::Baseline, {SessionGrade::C, 2, 2}, {}, 2), odd));
}

} // namespace

namespace {

TEST(QualityTooltip, AMarkedTestSaysWhyInTheTablesLanguage) {
    TestMark mark;
    mark.notAcceptable = kLeak | kCoughFirstSecond;
    const TestQuality clean = AssessTestQuality(CleanBlow(), 100);
    // The curve alone would pass, so the mark by itself turns the verdict. The cough is named
    // before the leak, whatever the order in the | expression.
    EXPECT_EQ("Not acceptable:\nMarked not acceptable: cough in the first second, leak",
              QualityTooltip(clean, mark, LanguageTable()));
    EXPECT_EQ("Not acceptable:\nno plateau, expiration 4.2 s\nMarked not acceptable: cough in the "
              "first second, leak",
              QualityTooltip(Broken(false, true), mark, LanguageTable()));
    // A default mark has no reasons and leaves the curve's verdict as it was.
    EXPECT_EQ("Acceptable test", QualityTooltip(clean, TestMark{}, LanguageTable()));
    LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    chinese.SetLanguage("Chinese");
    EXPECT_EQ("测试不合格：\n标记为不合格：第一秒内咳嗽, 漏气",
              QualityTooltip(clean, mark, chinese));
}

} // namespace
