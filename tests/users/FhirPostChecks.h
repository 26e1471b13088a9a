// The checks of the FHIR posts' table that both engines pass (the file's test and the server's).
#pragma once

#include "users/UserDatabase.h"

#include <gtest/gtest.h>
#include <string>

// Records kept per user and report cases, none before the first is stored, stored again in
// place; texts kept as given.
inline void CheckFhirPostsRoundTrip(UserDatabase& db) {
    const std::string one = "1.dt\t2025-03-02 09:00", two = "2.dt\t2025-03-02 09:05";
    const KeptFhirPost none = db.FindFhirPost(7, one); // no table yet
    EXPECT_FALSE(none.failed);
    EXPECT_FALSE(none.record);

    const FhirPostRecord first{"SN1/2025-03-02T09:00/0011223344556677", std::string(40, 'a'),
                               "final", "2025-03-02T10:00:00Z"};
    ASSERT_TRUE(db.StoreFhirPost(7, one, first));
    ASSERT_TRUE(db.StoreFhirPost(
        8, one, {"x'); DROP TABLE KX30_FHIR_POST; --", "b", "final", "2025-03-02T10:00:00Z"}));
    const KeptFhirPost found = db.FindFhirPost(7, one);
    ASSERT_TRUE(found.record);
    EXPECT_EQ(first.testIdentifier, found.record->testIdentifier);
    EXPECT_EQ(first.contentHash, found.record->contentHash);
    EXPECT_EQ("final", found.record->status);
    EXPECT_EQ(first.postedAt, found.record->postedAt);
    EXPECT_FALSE(db.FindFhirPost(7, two).record); // the key is the report's cases
    EXPECT_EQ("x'); DROP TABLE KX30_FHIR_POST; --", db.FindFhirPost(8, one).record->testIdentifier);

    ASSERT_TRUE(db.StoreFhirPost(
        7, one, {first.testIdentifier, std::string(40, 'c'), "amended", "2025-03-03T08:00:00Z"}));
    const KeptFhirPost again = db.FindFhirPost(7, one);
    ASSERT_TRUE(again.record);
    EXPECT_EQ(std::string(40, 'c'), again.record->contentHash);
    EXPECT_EQ("amended", again.record->status);
    EXPECT_EQ("2025-03-03T08:00:00Z", again.record->postedAt);
}
