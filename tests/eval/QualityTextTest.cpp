// What the window shows of a test's quality: the case list's tooltip and the day's grade, in
// English, in Chinese and from a language file with marks of its own.
#include "eval/QualityText.h"

#include "HandBuiltCurves.h"
#include "TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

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

TEST(QualityTooltip, SaysWhyATestIsNotAcceptable) {
    const LanguageTable english;
    EXPECT_EQ("Acceptable test", QualityTooltip(AssessTestQuality(CleanBlow(), 100), english));
    EXPECT_EQ("Not acceptable:\nslow start: back-extrapolated volume 0.21 l",
              QualityTooltip(Broken(true, false), english));
    EXPECT_EQ("Not acceptable:\nno plateau, expiration 4.2 s",
              QualityTooltip(Broken(false, true), english));
    EXPECT_EQ("Not acceptable:\nslow start: back-extrapolated volume 0.21 l\nno plateau, "
              "expiration 4.2 s",
              QualityTooltip(Broken(true, true), english));
    const CurveSample two[] = {{0, 0}, {9000, 1}};
    EXPECT_EQ("Cannot be graded: fewer than 3 samples",
              QualityTooltip(AssessTestQuality(two, 100), english));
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
    EXPECT_EQ("质量等级 B：2/3 次测试合格",
              DayGradeText({"2025-03-02", SessionGrade::B, 2, 3}, chinese));
}

TEST(DayGradeText, GradeAndCounts) {
    EXPECT_EQ("Quality grade A: 3 of 4 tests acceptable",
              DayGradeText({"2025-03-02", SessionGrade::A, 3, 4}, LanguageTable()));
}

TEST(QualityTooltip, MarksOfALanguageFileAreNeverFormats) {
    TempFolder dir;
    std::ofstream(dir / "Odd.txt") << "[CASE]\n1402=%n %d %s %s\n1403=no mark\n1408=%s%s\n";
    LanguageTable odd(dir.path());
    odd.SetLanguage("Odd");
    EXPECT_EQ("Not acceptable:\n%n %d 0.21 %s\nno mark", QualityTooltip(Broken(true, true), odd));
    EXPECT_EQ("C1", DayGradeText({"2025-03-02", SessionGrade::C, 1, 2}, odd));
}

} // namespace
