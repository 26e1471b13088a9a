// The marks of tests in the user database file: kept per user, case file and date-time, changed
// in place, read one by one or all of a user at once; a database without the table has none.
#include "FhirPostChecks.h"
#include "TestMarkChecks.h"
#include "UserDbTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST_F(UserDbTest, TestMarksAreKeptPerUserCaseAndDateTime) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    CheckMarksRoundTrip(db);
    EXPECT_TRUE(messages().empty());
    RawDb raw(dbFile());
    // A number a newer program wrote reads as the nearest this one knows.
    ASSERT_TRUE(
        raw.exec("UPDATE KX30_TEST_MARK SET Phase = 5, UsualComment = 99 WHERE UserID = 8"));
    const std::optional<TestMark> odd = db.FindTestMark(8, {"1.dt", "2025-03-02 09:00"});
    ASSERT_TRUE(odd);
    EXPECT_EQ(TestPhase::Baseline, odd->phase);
    EXPECT_EQ(UsualComment::None, odd->usual);
    EXPECT_EQ(kLeak, odd->notAcceptable);
}

// What was posted to the FHIR server, kept beside the marks and the diagnoses.
TEST_F(UserDbTest, FhirPostsAreKeptPerUserAndReportCases) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    CheckFhirPostsRoundTrip(db);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UserDbTest, AReadOnlyDatabaseWithoutMarksHasNoneAndSaysNothing) {
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        ASSERT_GT(db.AddUser("Amy", SomeHash(), 0, tmp.path().string()), 0);
    }
    UserDatabase db(prompter);
    db.Open(dbFile(), UserDatabase::Options{.readOnly = true});
    EXPECT_FALSE(db.FindTestMark(1, {"1.dt", "2025-03-02 09:00"}));
    EXPECT_EQ(0u, db.LoadTestMarks(1).size());
    EXPECT_TRUE(messages().empty());
    RawDb raw(dbFile());
    const std::vector<std::string> tables = raw.tables();
    EXPECT_EQ(0, std::count(tables.begin(), tables.end(), "KX30_TEST_MARK"));
}

} // namespace
