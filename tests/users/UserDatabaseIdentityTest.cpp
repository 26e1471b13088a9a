// The identity of users (MRN, names, birth date) in its own table of the user database file, and
// the identifier system the database makes once for the user IDs of the FHIR export.
#include "UserDbTestSupport.h"
#include "users/UserTexts.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

PatientIdentity Full() {
    return {.mrn = "MRN-0042",
            .givenName = "Ann Marie",
            .familyName = "王",
            .birthDate = PatientBirthDate{1974, 2, 28}};
}

TEST_F(UserDbTest, TheIdentityIsKeptApartAndGoesWithTheUser) {
    int id = -1;
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        id = db.AddUser("Ann", SomeHash(), 0, tmp.path().string());
        ASSERT_GT(id, 0);
        EXPECT_EQ(PatientIdentity{}, db.FindIdentity(id));
        EXPECT_TRUE(db.StoreIdentity(id, Full()));
    }
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_EQ(Full(), db.FindIdentity(id));
    // The classic row stays as it was.
    EXPECT_EQ("Ann", db.FindUserByName("ann")->userName);
    PatientIdentity changed = Full();
    changed.birthDate.reset();
    changed.mrn.clear();
    EXPECT_TRUE(db.StoreIdentity(id, changed));
    EXPECT_EQ(changed, db.FindIdentity(id));
    // A NUL is refused as in every other text of the database, and nothing is changed.
    PatientIdentity nul = Full();
    nul.familyName = std::string("O\0Neil", 6);
    EXPECT_FALSE(db.StoreIdentity(id, nul));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{kTextHoldsNul});
    EXPECT_EQ(changed, db.FindIdentity(id));
    // An empty identity removes the row; deleting the user removes it too.
    EXPECT_TRUE(db.StoreIdentity(id, {}));
    EXPECT_EQ(RawDb(dbFile()).column("SELECT count(*) FROM KX30_PATIENT"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(db.StoreIdentity(id, Full()));
    EXPECT_TRUE(db.DeleteUser(id));
    EXPECT_EQ(RawDb(dbFile()).column("SELECT count(*) FROM KX30_PATIENT"),
              std::vector<std::string>{"0"});
}

TEST_F(UserDbTest, EachDatabaseMakesItsOwnIdentifierSystemOnceAndKeepsIt) {
    const std::regex urn(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string first;
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        first = db.patientIdSystem();
    }
    EXPECT_TRUE(std::regex_match(first, urn)) << first;
    {
        UserDatabase db(prompter);
        db.Open(dbFile(), {.readOnly = true});
        EXPECT_EQ(first, db.patientIdSystem());
        db.Open(dbFile());
        EXPECT_EQ(first, db.patientIdSystem());
    }
    // Another file, on the same object as on a new one, makes a system of its own.
    UserDatabase other(prompter);
    other.Open(dbFile());
    other.Open(tmp / "other.db");
    EXPECT_TRUE(std::regex_match(other.patientIdSystem(), urn));
    EXPECT_NE(first, other.patientIdSystem());
    EXPECT_EQ(RawDb(tmp / "other.db").column("SELECT Value FROM KX30_SETTING"),
              std::vector<std::string>{other.patientIdSystem()});
    EXPECT_TRUE(messages().empty());
}

// A database of an older version opened read-only: no system and no identity, no message, and
// nothing written.
TEST_F(UserDbTest, AReaderOfAnOlderDatabaseWritesNothingForTheIdentity) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "UserName varchar(50), UserPassWord varchar(128), PassWordFlag "
                             "INTEGER, CasePath varchar(200), name_key TEXT)"));
    }
    const std::string before = ReadBytes(dbFile());
    UserDatabase db(prompter);
    db.Open(dbFile(), {.readOnly = true});
    EXPECT_EQ("", db.patientIdSystem());
    EXPECT_EQ(PatientIdentity{}, db.FindIdentity(1));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(before, ReadBytes(dbFile()));
}

} // namespace
