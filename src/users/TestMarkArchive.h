// Where the technologist's marks of tests are kept: keyed by the user's ID, the case file's
// scanned name and its date-time text (TestMarkKeyOf), beside the kept diagnoses. The user
// database keeps them; a window test may keep them in memory.
#pragma once

#include "cases/TestMark.h"

#include <optional>

class TestMarkArchive {
public:
    virtual ~TestMarkArchive() = default;
    // The mark kept for the test; none when it is unmarked (or it cannot be read).
    virtual std::optional<TestMark> FindTestMark(int userId, const TestMarkKey& key) = 0;
    // Keeps the mark in place of any earlier one; false (the failure shown) when not kept.
    virtual bool StoreTestMark(int userId, const TestMarkKey& key, const TestMark& mark) = 0;
    // Every mark of the user, for grading a folder at once; empty when none can be read.
    virtual TestMarkMap LoadTestMarks(int userId) = 0;
};

// The marks of one user's tests as the grades read them, asked of the archive test by test (a
// day's tests are few); unmarked when there is no archive.
class ArchivedTestMarks final : public TestMarkSource {
public:
    ArchivedTestMarks(TestMarkArchive* archive, int userId) : archive_(archive), userId_(userId) {}
    TestMark MarkOf(const CaseEntry& entry) const override {
        if (!archive_)
            return {};
        return archive_->FindTestMark(userId_, TestMarkKeyOf(entry)).value_or(TestMark{});
    }

private:
    TestMarkArchive* archive_;
    int userId_;
};
