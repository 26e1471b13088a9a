// The checks of the test marks' table that both engines pass (the file's test and the server's).
#pragma once

#include "users/UserDatabase.h"

#include <gtest/gtest.h>
#include <string>

inline TestMark Mark(TestPhase phase, std::uint32_t reasons, UsualComment usual,
                     std::string comment) {
    return {phase, reasons, usual, std::move(comment)};
}

// Marks kept per user, case file and date-time, stored again in place, read one by one and all
// of a user at once; none before the first is stored.
inline void CheckMarksRoundTrip(UserDatabase& db) {
    const TestMarkKey one{"1.dt", "2025-03-02 09:00"}, two{"2.dt", "2025-03-02 09:05"};
    EXPECT_FALSE(db.FindTestMark(7, one)); // no table yet
    EXPECT_EQ(0u, db.LoadTestMarks(7).size());

    const TestMark after =
        Mark(TestPhase::PostBronchodilator, kLeak | kCoughFirstSecond, UsualComment::Fatigue,
             "Müde; '); DROP TABLE KX30_TEST_MARK; -- 疲劳");
    ASSERT_TRUE(db.StoreTestMark(7, one, after));
    ASSERT_TRUE(db.StoreTestMark(7, two, Mark(TestPhase::Baseline, 0, UsualComment::None, "")));
    ASSERT_TRUE(db.StoreTestMark(8, one, Mark(TestPhase::Baseline, kLeak, UsualComment::None, "")));
    EXPECT_EQ(after, db.FindTestMark(7, one));
    // The key is all three: another user, another date-time of the same file name.
    EXPECT_EQ(kLeak, db.FindTestMark(8, one)->notAcceptable);
    EXPECT_FALSE(db.FindTestMark(7, {"1.dt", "2025-03-03 09:00"}));

    // Stored again: in place of the earlier mark.
    const TestMark changed =
        Mark(TestPhase::Baseline, kGlotticClosure, UsualComment::PoorEffort, "x");
    ASSERT_TRUE(db.StoreTestMark(7, one, changed));
    EXPECT_EQ(changed, db.FindTestMark(7, one));

    const TestMarkMap all = db.LoadTestMarks(7);
    EXPECT_EQ(2u, all.size());
    CaseEntry e;
    e.fileName = "1.dt";
    SetFieldText(e.header.dateTime, "2025-03-02 09:00");
    EXPECT_EQ(changed, all.MarkOf(e));
}
