// The content of the standard page as numbers: which days get a page, which manoeuvres are drawn
// (a technologist's mark takes one out), the comments, and the change between the sets.
#include "reports/StandardSession.h"

#include "SessionFixture.h"
#include "TempFolder.h"
#include "users/TestMarkArchive.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The marks as the user database keeps them, held in memory.
class MemoryMarks final : public TestMarkArchive {
public:
    std::optional<TestMark> FindTestMark(int userId, const TestMarkKey& key) override {
        const auto it = kept.find({userId, key});
        return it == kept.end() ? std::nullopt : std::optional(it->second);
    }
    bool StoreTestMark(int userId, const TestMarkKey& key, const TestMark& mark) override {
        kept[{userId, key}] = mark;
        return true;
    }
    TestMarkMap LoadTestMarks(int) override { return {}; }
    std::map<std::pair<int, TestMarkKey>, TestMark> kept;
};

TestMark MarkOf(TestPhase phase, std::uint32_t reasons = 0, UsualComment usual = UsualComment::None,
                std::string comment = {}) {
    TestMark m;
    m.phase = phase;
    m.notAcceptable = reasons;
    m.usual = usual;
    m.comment = std::move(comment);
    return m;
}
constexpr TestPhase kBaseline = TestPhase::Baseline, kAfter = TestPhase::PostBronchodilator;

class StandardSessionContent : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteStandardSession(folder.path()));
        ASSERT_TRUE(ScanCaseFolder(folder.path(), cases));
        settings.gli = 0; // the standard page uses GLI whatever the setting says
        selection.style = ReportStyle::Standard;
    }
    int IndexOf(const std::string& file) const {
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i].fileName == file)
                return static_cast<int>(i);
        return -1;
    }
    void Mark(const std::string& file, TestMark mark) {
        marks.StoreTestMark(7, TestMarkKeyOf(cases[static_cast<std::size_t>(IndexOf(file))]),
                            std::move(mark));
    }
    ReportData Data() {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note,
                          .marks = &marks};
    }

    TempFolder folder;
    CaseList cases;
    SystemSettings settings;
    LanguageTable texts;
    ReportSelection selection;
    DiagnosisNote note;
    MemoryMarks marks;
};

TEST_F(StandardSessionContent, APagePerDayOfTheSelectionOldestFirst) {
    selection.cases = {IndexOf("4.dt"), IndexOf("6.dt"), IndexOf("1.dt")};
    EXPECT_EQ(StandardReportSessions(Data()),
              (std::vector<std::string>{"2025-02-01", "2025-03-02"}));
    EXPECT_TRUE(ReportShowsGli(Data()));
    // The trend alone shows no session.
    selection.mode = ReportMode::TrendOnly;
    EXPECT_TRUE(StandardReportSessions(Data()).empty());
}

TEST_F(StandardSessionContent, TheSetsTheirCurvesCommentsAndChange) {
    for (const char* file : {"4.dt", "5.dt"})
        Mark(file, MarkOf(kAfter));
    Mark("2.dt", MarkOf(kBaseline, 0, UsualComment::GoodEffort, "Seated"));
    Mark("3.dt", MarkOf(kBaseline, kCoughFirstSecond));
    const StandardSession s = BuildStandardSession(Data(), "2025-03-02");
    ASSERT_EQ(2u, s.sets.size());
    const StandardSetRows& baseline = s.sets[0];
    const StandardSetRows& after = s.sets[1];
    EXPECT_EQ(TestPhase::PostBronchodilator, after.set.phase);
    // The marked test is no acceptable manoeuvre: its curve is not drawn, its mark is listed.
    EXPECT_EQ(baseline.acceptableCases, (std::vector<int>{IndexOf("1.dt"), IndexOf("2.dt")}));
    EXPECT_EQ(after.acceptableCases, (std::vector<int>{IndexOf("4.dt"), IndexOf("5.dt")}));
    EXPECT_EQ(baseline.comments,
              (std::vector<std::string>{"2.dt: Good effort and cooperation; Seated",
                                        "3.dt: Marked not acceptable: cough in the first second"}));
    EXPECT_TRUE(after.comments.empty());
    EXPECT_EQ("ERS", baseline.standardName);
    ASSERT_TRUE(baseline.pefPercent && baseline.pef);
    EXPECT_EQ(*baseline.pef, baseline.set.bestResults.pef);

    // The change from the reported values, against the baseline patient's GLI prediction.
    ASSERT_TRUE(s.response);
    EXPECT_TRUE(s.response->gli);
    EXPECT_EQ(s.response->fev1.before, baseline.set.reportedFev1);
    EXPECT_EQ(s.response->fev1.after, after.set.reportedFev1);
    EXPECT_EQ(s.response->fvc.predicted, *baseline.gli.values[kGliFvc].predicted);
    EXPECT_EQ(s.response->significant, std::optional(true));
}

TEST_F(StandardSessionContent, ASetWithoutAReportedFvcHasNoChange) {
    // Every after-bronchodilator test marked with glottic closure: its FVC is not even usable.
    for (const char* file : {"4.dt", "5.dt"})
        Mark(file, MarkOf(kAfter, kGlotticClosure));
    const StandardSession s = BuildStandardSession(Data(), "2025-03-02");
    ASSERT_EQ(2u, s.sets.size());
    EXPECT_FALSE(s.sets[1].set.fvcFrom);
    EXPECT_FALSE(s.response);
    EXPECT_TRUE(s.sets[1].acceptableCases.empty());
}

} // namespace
