// The user database against other programs and older tables: one user per folded name kept by
// the engine, tables holding duplicates reported and left as they are, clear passwords of older
// tables replaced by their hashes at open, and read-only opens of an empty file.
#include "UserDbTestSupport.h"
#include "users/PasswordHash.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Has no name_key column, so opening such a table must add the lookup key. SQLite does not enforce
// varchar lengths, which is why the hash from SomeHash(), longer than 50 characters, still goes
// in.
constexpr const char* kClassicTable =
    "CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, UserName varchar(50), "
    "UserPassWord varchar(50), PassWordFlag INTEGER, CasePath varchar(200))";

// Leaves out the engine's own sqlite_ indexes and sorts by name, so a test can compare the whole
// list and notice an index too many as well as one missing.
std::vector<std::string> Indexes(RawDb& raw) {
    return raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                      "tbl_name = 'ORB_KX30' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}
} // namespace

TEST_F(UserDbTest, TheFoldedNameIsUniqueInTheDatabaseItself) {
    // Both connections are open before any row exists, so neither lookup can warn of the clash and
    // the add itself has to detect it.
    UserDatabase one(prompter), two(prompter);
    one.Open(dbFile());
    two.Open(dbFile());
    // Both looked and found no Bob; the second to add it is refused by the engine.
    EXPECT_FALSE(one.FindUserByName("Bob"));
    EXPECT_FALSE(two.FindUserByName("bob"));
    const int bob = one.AddUser("Bob", SomeHash(), 0, tmp.path().string());
    ASSERT_GT(bob, 0);
    EXPECT_EQ(two.AddUser("BOB", SomeHash(), 0, tmp.path().string()), UserDatabase::kNameTaken);
    // Exactly one message so far: the two empty lookups and the first add stayed silent.
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{165});
    EXPECT_EQ(prompter.shown()[0].caption, ErrorCaption());

    // A rename to a taken name is refused the same way.
    prompter.clear();
    const int ann = two.AddUser("Ann", SomeHash(), 0, tmp.path().string());
    EXPECT_FALSE(two.UpdateUser({ann, "bOB", SomeHash(), 0, tmp.path().string()}));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{165});
    // Read through the first connection, this shows Ann's row, added through the second, still
    // under her old name.
    EXPECT_EQ(one.ListUserNames(), (std::vector<std::string>{"Bob", "Ann"}));

    RawDb raw(dbFile());
    EXPECT_EQ(Indexes(raw), std::vector<std::string>{"ORB_KX30_name_unique"});
    EXPECT_EQ(raw.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(UserDbTest, ATableOfAnEarlierVersionGetsTheUniqueIndex) {
    {
        // The scope closes this connection before the table is opened as a user database. name_key
        // exists here but its index is a plain one, so the columns are complete and just the index
        // has to change.
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec("CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "UserName varchar(50), UserPassWord varchar(128), PassWordFlag "
                             "INTEGER, CasePath varchar(200), name_key TEXT)"));
        ASSERT_TRUE(raw.exec("CREATE INDEX ORB_KX30_name_key ON ORB_KX30(name_key)"));
        ASSERT_TRUE(raw.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                             "CasePath, name_key) VALUES('Amy', '" +
                             SomeHash() + "', 0, '/d', 'amy')"));
    }
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(db.AddUser("AMY", SomeHash(), 0, tmp.path().string()), UserDatabase::kNameTaken);
    RawDb raw(dbFile());
    // The list is exact: the plain ORB_KX30_name_key index must be gone, not merely joined by the
    // unique one.
    EXPECT_EQ(Indexes(raw), std::vector<std::string>{"ORB_KX30_name_unique"});
    EXPECT_EQ(raw.column("SELECT UserPassWord FROM ORB_KX30"),
              std::vector<std::string>{SomeHash()});
}

TEST_F(UserDbTest, ATableThatHoldsUsersOfOneNameIsReportedAndLeftAsItIs) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kClassicTable));
        // The rows get the ids 1 to 8 in this order: Bob 1, Amy 2, bob 3, BOB 4, amy 5, Cy 6 and
        // two empty names, 7 and 8.
        for (const char* name : {"Bob", "Amy", "bob", "BOB", "amy", "Cy", "", ""})
            ASSERT_TRUE(raw.exec(std::string("INSERT INTO ORB_KX30(UserName, UserPassWord, "
                                             "PassWordFlag, CasePath) VALUES('") +
                                 name + "', '" + SomeHash() + "', 0, '/d')"));
    }
    const std::string before = RawDb(dbFile()).column("SELECT group_concat(UserName) FROM "
                                                      "ORB_KX30")[0];
    for (int run = 0; run < 2; ++run) { // at every open, until it is mended
        prompter.clear();
        UserDatabase db(prompter);
        db.Open(dbFile());
        ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextDuplicateUserNames});
        // One line for each repeated name, ordered by first appearance, with the spellings in
        // table order. The two empty names are not reported as duplicates.
        EXPECT_EQ(prompter.shown()[0].text.suffix, "Bob, bob, BOB\nAmy, amy");
        // Lookups still work: the first of each name is found.
        EXPECT_EQ(db.FindUserNumberByName("BOB"), 1);
        EXPECT_EQ(db.FindUserNumberByName("cy"), 6);
    }
    RawDb raw(dbFile());
    EXPECT_EQ(raw.column("SELECT group_concat(UserName) FROM ORB_KX30")[0], before);
    // With duplicates present a unique index cannot be built, so the key gets a plain one.
    EXPECT_EQ(Indexes(raw), std::vector<std::string>{"ORB_KX30_name_key"});

    // Once the duplicates are gone, the next open makes the name unique.
    ASSERT_TRUE(raw.exec("DELETE FROM ORB_KX30 WHERE ID IN (3, 4, 5)"));
    prompter.clear();
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(Indexes(raw), std::vector<std::string>{"ORB_KX30_name_unique"});
}

TEST_F(UserDbTest, ClearPasswordsOfAnOlderTableAreReplacedByTheirHashesAtOpen) {
    // Cy's password starts like a hash without being one, so a check of the prefix alone would
    // leave it in clear. Dee's holds both kinds of quote.
    const std::vector<std::pair<std::string, std::string>> users{
        {"Amy", "Tr0ub4dor&3"}, {"Bob", ""}, {"Cy", "$argon2id$not-really"}, {"Dee", "x'y\"z"}};
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kClassicTable));
        for (const auto& [name, pw] : users) {
            std::string quoted;
            // Within an SQL literal a single quote is written twice: x'y"z goes in as x''y"z, and
            // the engine stores the original five characters.
            for (char c : pw)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            ASSERT_TRUE(raw.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                                 "CasePath) VALUES('" +
                                 name + "', '" + quoted + "', 0, '/d')"));
        }
        ASSERT_TRUE(raw.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                             "CasePath) VALUES('Nul', NULL, 0, '/n')"));
        ASSERT_TRUE(raw.exec("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                             "CasePath) VALUES('Eve', '" +
                             SomeHash() + "', 1, '/e')"));
    }
    {
        // A reader changes nothing.
        UserDatabase reader(prompter);
        reader.Open(dbFile(), {.readOnly = true});
        const auto listed = reader.ListUsers();
        // Four from the list, then Nul and Eve. The first is Amy, whose password must still be in
        // clear after a read-only open.
        ASSERT_EQ(listed.size(), 6u);
        EXPECT_EQ(listed[0].userPassWord, "Tr0ub4dor&3");
    }
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        for (const auto& [name, pw] : users) {
            const auto u = db.FindUserByName(name);
            ASSERT_TRUE(u) << name;
            EXPECT_TRUE(IsPasswordHash(u->userPassWord)) << name;
            // The hash must be made from the old password, so that users can go on logging in with
            // it; the next check rules out a hash that accepts anything.
            EXPECT_TRUE(VerifyPassword(u->userPassWord, pw)) << name;
            EXPECT_FALSE(VerifyPassword(u->userPassWord, pw + "!")) << name;
        }
        EXPECT_EQ(db.FindUserByName("Eve")->userPassWord, SomeHash()); // already a hash
        // No password at all was an empty one.
        EXPECT_TRUE(VerifyPassword(db.FindUserByName("Nul")->userPassWord, ""));
        EXPECT_EQ(db.FindUserByName("Eve")->passWordFlag, 1);
    }
    EXPECT_TRUE(prompter.shown().empty());
    // No clear password is left anywhere in the folder, free pages included.
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        const std::string bytes = ReadBytes(entry.path());
        for (const char* pw : {"Tr0ub4dor&3", "$argon2id$not-really", "x'y\"z"})
            EXPECT_EQ(bytes.find(pw), std::string::npos) << entry.path() << " " << pw;
    }
    // A second open finds nothing to do.
    const std::string after = ReadBytes(dbFile());
    UserDatabase again(prompter);
    again.Open(dbFile());
    EXPECT_EQ(ReadBytes(dbFile()), after);
}

TEST_F(UserDbTest, AReaderOfAnEmptyFileListsNoUsersAndWritesNothing) {
    // SQLite takes a file of zero bytes as a valid database without tables, so the open itself
    // succeeds.
    tmp.write(UserDatabase::kFileName, "");
    UserDatabase db(prompter);
    db.Open(dbFile(), {.readOnly = true});
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FALSE(db.hasTable());
    // A SELECT on a missing table would be an engine error. Both calls must give an empty result
    // without a message instead.
    EXPECT_TRUE(db.ListUsers().empty());
    EXPECT_FALSE(db.FindUserByName("Amy"));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(fs::file_size(dbFile()), 0u);
}

TEST_F(UserDbTest, AnUpToDateTableOpensWhileAnotherProgramWrites) {
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        ASSERT_GT(db.AddUser("Amy", SomeHash(), 0, tmp.path().string()), 0);
    }
    RawDb writer(dbFile());
    // Takes the write lock at once: others can still read, but an attempt to write has to wait.
    // Open must therefore find the table up to date by reading alone.
    ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE"));
    UserDatabase db(prompter);
    db.Open(dbFile(), {.busyTimeoutMs = 50});
    // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(prompter.shown().empty()) << messages().front();
    EXPECT_GT(db.FindUserNumberByName("amy"), 0);
    writer.exec("ROLLBACK");
}
