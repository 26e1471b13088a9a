// The user database on real files: creation, lookups, adding, updating and deleting users.
#include "TestNames.h"
#include "UserDbTestSupport.h"
#include "users/PasswordHash.h"
#include "users/UserFields.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

// The inner blocks end one UserDatabase before the next one opens the file, so the second run
// starts from what is on disk. Amy still being listed shows that the table was reused and not made
// anew.
TEST_F(UserDbTest, FirstRunCreatesFileAndTableSecondRunCreatesNothing) {
    ASSERT_FALSE(fs::exists(dbFile()));
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        EXPECT_TRUE(db.isOpen());
        EXPECT_GT(db.AddUser("Amy", SomeHash(), 0, (tmp / "Case").string()), 0);
    }
    ASSERT_TRUE(fs::exists(dbFile()));
    {
        UserDatabase db(prompter);
        db.Open(dbFile()); // a second CREATE TABLE would fail with a message
        EXPECT_EQ(db.ListUserNames(), std::vector<std::string>{"Amy"});
    }
    EXPECT_TRUE(messages().empty());
    // The users' table, the table of report diagnoses, the users' identities and the database's
    // own settings (its identifier system).
    EXPECT_EQ(RawDb(dbFile()).tables(), (std::vector<std::string>{"KX30_DIAGNOSIS", "KX30_PATIENT",
                                                                  "KX30_SETTING", "ORB_KX30"}));
}

// A database file may already hold tables of something else. Opening it adds the missing tables
// beside them, and the row with 42 has to come through unchanged.
TEST_F(UserDbTest, ExistingFileWithoutTheTableGetsIt) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TABLE Other(x INTEGER)"));
        ASSERT_TRUE(raw.exec("INSERT INTO Other VALUES(42)"));
    }
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_GT(db.AddUser("Amy", SomeHash(), 0, tmp.path().string()), 0);
    EXPECT_TRUE(messages().empty());
    RawDb raw(dbFile());
    EXPECT_EQ(raw.tables(), (std::vector<std::string>{"KX30_DIAGNOSIS", "KX30_PATIENT",
                                                      "KX30_SETTING", "ORB_KX30", "Other"}));
    EXPECT_EQ(raw.column("SELECT x FROM Other"), std::vector<std::string>{"42"});
}

// The table made here has no name_key column, which lookups that ignore letter case depend on.
// Opening must add the column and also fill it for rows already there: if only new rows got a key,
// "AMY" would not find the stored 'Amy'.
TEST_F(UserDbTest, TableWithOnlyTheClassicColumnsGetsTheLookupKey) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "UserName varchar(50), UserPassWord varchar(50), "
                             "PassWordFlag INTEGER, CasePath varchar(200))"));
        ASSERT_TRUE(raw.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                             "CasePath) VALUES('Amy', 'x', 1, '/data')"));
    }
    UserDatabase db(prompter);
    db.Open(dbFile());
    const auto amy = db.FindUserByName("AMY");
    ASSERT_TRUE(amy);
    EXPECT_EQ(amy->userName, "Amy");
    EXPECT_EQ(amy->casePath, "/data");
    EXPECT_GT(db.AddUser("Bob", SomeHash(), 0, tmp.path().string()), amy->id);
    // The existing ID sequence carries on after the upgrade: Amy's row took 1 in the fresh table,
    // so Bob gets 2.
    EXPECT_EQ(db.FindUserNumberByName("bob"), amy->id + 1);
    EXPECT_TRUE(messages().empty());
}

// SQLite treats table names that differ only in letter case as the same name, while the database's
// own check for its table compares them exactly. The two disagree on orb_kx30, and the user has to
// see the engine's text once.
TEST_F(UserDbTest, TableNamedInOtherLetterCaseIsNotTheTable) {
    ASSERT_TRUE(RawDb(dbFile()).exec("CREATE TABLE orb_kx30(x INTEGER)"));
    UserDatabase db(prompter);
    db.Open(dbFile());
    // It does not count, so the table is created; the engine refuses the second name.
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("already exists"), std::string::npos) << shown[0];
}

TEST_F(UserDbTest, UnusualNamesAreStoredAndFoundAsTyped) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    // A quote, non-Latin text, an SQL fragment and the LIKE wildcards: each must be kept as plain
    // data. If one were read as SQL or as a pattern, the exact lookups or the final count of names
    // would fail.
    const std::string names[] = {"O'Neil", "名字", "x\"); DROP TABLE ORB_KX30; --", "%_*"};
    for (const auto& name : names) {
        const int id = db.AddUser(name, SomeHash(), 1, tmp.path().string());
        ASSERT_GT(id, 0) << name;
        const auto found = db.FindUserByName(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->userName, name);
        EXPECT_EQ(found->userPassWord, SomeHash());
        EXPECT_EQ(found->passWordFlag, 1);
        EXPECT_EQ(found->casePath, tmp.path().string());
    }
    EXPECT_FALSE(db.FindUserByName("O'Nei")); // no pattern matching
    EXPECT_FALSE(db.FindUserByName("%"));
    EXPECT_EQ(db.ListUserNames().size(), std::size(names));
    EXPECT_TRUE(messages().empty());
}

struct NamePair {
    // The name given to AddUser, which lookups must return unchanged.
    const char* stored;
    const char* typed;
    // True if looking up `typed` must find the user added as `stored`; false if it must find
    // nobody.
    bool same;
};

// googletest builds a new fixture object for every pair, so a pair is tested without the users of
// the pairs before it.
class UserDbLetterCase : public UserDbTest, public testing::WithParamInterface<NamePair> {};

TEST_P(UserDbLetterCase, LookupsIgnoreLetterCaseInEveryScript) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    const int id = db.AddUser(GetParam().stored, SomeHash(), 0, tmp.path().string());
    ASSERT_GT(id, 0);
    EXPECT_EQ(db.FindUserNumberByName(GetParam().typed), GetParam().same ? id : -1);
    const auto found = db.FindUserByName(GetParam().typed);
    EXPECT_EQ(found.has_value(), GetParam().same);
    if (found) {
        EXPECT_EQ(found->userName, GetParam().stored); // as it was typed when added
    }
    EXPECT_TRUE(messages().empty());
}

// Letter case and the way an accent is encoded are ignored, but the accent itself and a trailing
// space count: "Bób" and "Bob " are other users than "Bob".
INSTANTIATE_TEST_SUITE_P(
    Pairs, UserDbLetterCase,
    testing::Values(NamePair{"Bob", "bob", true}, NamePair{"bob", "BOB", true},
                    NamePair{"Ärzte", "äRZTE", true}, NamePair{"ΣΑΣ", "σας", true}, // final sigma
                    NamePair{"Ärzte", "A\u0308rzte", true},                         // decomposed
                    NamePair{"Bob", "Bób", false}, NamePair{"Bob", "Bob ", false}),
    [](const auto& info) {
        // googletest wants unique test names of ASCII letters, digits and underscores, which the
        // raw pairs with their umlauts, Greek letters and spaces are not.
        return CaseName(info.index, std::string(info.param.stored) + "_" + info.param.typed);
    });

TEST_F(UserDbTest, EmptyNameGivesNoneWithoutAQuery) {
    UserDatabase db(prompter); // never opened: any query would fail with a message
    EXPECT_EQ(db.FindUserNumberByName(""), -1);
    EXPECT_FALSE(db.FindUserByName(""));
    EXPECT_TRUE(prompter.shown().empty());
    // The counter-check: a real name on the same unopened object does give a message, so the
    // silence above means that no query was tried.
    EXPECT_EQ(db.FindUserNumberByName("Bob"), -1);
    EXPECT_EQ(messages().size(), 1u);
}

// Zed before Amy shows that the names come in the order of adding, not sorted. The user with the
// empty name is stored and counted by ListUsers, and only ListUserNames leaves it out.
TEST_F(UserDbTest, ListIsInTableOrderAndSkipsEmptyNames) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    for (const char* name : {"Zed", "", "Amy", "bob"})
        db.AddUser(name, SomeHash(), 0, tmp.path().string());
    EXPECT_EQ(db.ListUserNames(), (std::vector<std::string>{"Zed", "Amy", "bob"}));
    EXPECT_EQ(db.ListUsers().size(), 4u);
}

TEST_F(UserDbTest, AddMakesBaseFolderAndCaseFolderAndStoresTheBase) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    const fs::path base = tmp / "Case";
    // The base folder does not exist yet. AddUser makes it and, inside it, a folder named after
    // the new ID, but the row keeps only the base, so the case folder has to be derived from
    // casePath and ID together.
    const int id = db.AddUser("Amy", SomeHash(), 0, base.string());
    ASSERT_GT(id, 0);
    EXPECT_TRUE(fs::is_directory(base / std::to_string(id)));
    EXPECT_EQ(db.FindUserByName("Amy")->casePath, base.string());

    // One level only: with a missing parent the user is stored and the folders stay missing.
    const fs::path deep = tmp / "missing" / "Case";
    const int id2 = db.AddUser("Bob", SomeHash(), 0, deep.string());
    ASSERT_GT(id2, id);
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_EQ(db.FindUserByName("Bob")->casePath, deep.string());
    EXPECT_TRUE(messages().empty());
}

// Case folders are named after IDs, so a reused ID would lead a new user to a deleted user's
// folder. In a new file A and B get 1 and 2; after 2 is deleted C gets 3, where "highest ID plus
// one" would give 2 again. After 3 is deleted D gets 4.
TEST_F(UserDbTest, IdsAreNeverReusedAfterDelete) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    const int a = db.AddUser("A", SomeHash(), 0, tmp.path().string());
    const int b = db.AddUser("B", SomeHash(), 0, tmp.path().string());
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(db.DeleteUser(b));
    EXPECT_EQ(db.FindUserNumberByName("B"), -1);
    EXPECT_EQ(db.ListUserNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(db.AddUser("C", SomeHash(), 0, tmp.path().string()), b + 1);

    UserDatabase again(prompter); // the counter survives the next run
    again.Open(dbFile());
    EXPECT_TRUE(again.DeleteUser(b + 1));
    EXPECT_EQ(again.AddUser("D", SomeHash(), 0, tmp.path().string()), b + 2);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UserDbTest, UpdateWritesTheRowAndNothingForIdMinusOne) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    const int id = db.AddUser("Amy", SomeHash(), 0, tmp.path().string());
    auto amy = *db.FindUserByName("Amy");

    // Comparing the whole file byte by byte also catches a write that no lookup would show. The
    // copy has a changed name, so an update that went through would alter the file.
    const std::string before = ReadBytes(dbFile());
    UserAccount none = amy;
    none.id = -1;
    none.userName = "Zoe";
    EXPECT_FALSE(db.UpdateUser(none));
    EXPECT_EQ(ReadBytes(dbFile()), before);

    amy.userName = "Zoë";
    amy.userPassWord = "$argon2id$other";
    amy.passWordFlag = 1;
    amy.casePath = "/elsewhere";
    EXPECT_TRUE(db.UpdateUser(amy));
    EXPECT_FALSE(db.FindUserByName("Amy"));
    const auto zoe = db.FindUserByName("ZOË"); // the lookup key follows the new name
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->id, id);
    EXPECT_EQ(zoe->userName, "Zoë");
    EXPECT_EQ(zoe->userPassWord, "$argon2id$other");
    EXPECT_EQ(zoe->passWordFlag, 1);
    EXPECT_EQ(zoe->casePath, "/elsewhere");

    // An ID without a row makes UpdateUser return false but is no database error, so no message
    // may appear.
    amy.id = id + 100; // no such row
    EXPECT_FALSE(db.UpdateUser(amy));
    EXPECT_TRUE(messages().empty());
}

// All three objects stay open together. `two` must see the row `one` has just added without
// opening again, and the database in the second file must stay separate.
TEST_F(UserDbTest, SeveralConnectionsAtOnce) {
    UserDatabase one(prompter), two(prompter), other(prompter);
    one.Open(dbFile());
    two.Open(dbFile());
    other.Open(tmp / "second.db");
    const int id = one.AddUser("Amy", SomeHash(), 0, tmp.path().string());
    EXPECT_EQ(two.FindUserNumberByName("amy"), id);
    EXPECT_EQ(other.FindUserNumberByName("amy"), -1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UserDbTest, NoPasswordReachesTheFile) {
    const std::string password = "Tr0ub4dor&3";
    const std::string renewed = "c0rrect-h0rse";
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        const int id = db.AddUser("Amy", *HashPassword(password), 0, tmp.path().string());
        auto amy = *db.FindUserByName("Amy");
        // Shows that the stored text really belongs to this password, so the search below cannot
        // pass merely because nothing was saved.
        EXPECT_TRUE(VerifyPassword(amy.userPassWord, password));
        amy.userPassWord = *HashPassword(renewed);
        ASSERT_TRUE(db.UpdateUser(amy));
        EXPECT_TRUE(VerifyPassword(db.FindUserByName("Amy")->userPassWord, renewed));
        EXPECT_EQ(amy.id, id);
    }
    // Searches every regular file directly in the folder, not just the database, so a journal left
    // beside it would be searched too. The block above has closed the database by now.
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = ReadBytes(entry.path());
        EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(renewed), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(messages().empty());
}

// The database holds the passwords' hashes, and the case folders patient data: made new under
// the usual umask they are the user's only.
TEST_F(UserDbTest, ANewDatabaseAndCaseFoldersAreTheUsersOnly) {
    // The umask belongs to the whole process, so the old one is put back at the end. With 022,
    // default creation modes would give 0644 for the file and 0755 for folders; 0600 and 0700
    // therefore have to come from the code that makes them.
    const mode_t old = ::umask(022);
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        const int id = db.AddUser("Amy", SomeHash(), 0, (tmp / "Case").string());
        ASSERT_GT(id, 0);
        // Only the first entry names std::pair: the list's type is deduced from it, and the braced
        // entries after it convert to that type.
        for (const auto& [path, mode] : {std::pair{dbFile(), 0600u},
                                         {tmp / "Case", 0700u},
                                         {tmp / "Case" / std::to_string(id), 0700u}}) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            // The mask drops the file type bits from st_mode and keeps the permissions with the
            // setuid, setgid and sticky bits, so none of those may be set either.
            EXPECT_EQ(st.st_mode & 07777, mode) << path;
        }
    }
    ::umask(old);
}
