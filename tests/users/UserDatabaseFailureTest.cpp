// Files the user database cannot use: every operation shows the engine's text, gives -1 or none,
// and leaves the file as it was.
#include "UserDbTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Runs every operation and checks that each one failed with exactly one message.
void ExpectEveryOperationFails(UserDatabase& db, ScriptedPrompter& prompter, const fs::path& base) {
    // Compares the message count before and after each operation, so a silent failure and a
    // doubled message both fail the test, with the operation's name in the output.
    auto failsOnce = [&](const char* what, auto&& op) {
        const auto before = prompter.shown().size();
        op();
        EXPECT_EQ(prompter.shown().size(), before + 1) << what;
    };
    failsOnce("list", [&] { EXPECT_TRUE(db.ListUserNames().empty()); });
    failsOnce("find", [&] { EXPECT_FALSE(db.FindUserByName("Amy")); });
    failsOnce("number", [&] { EXPECT_EQ(db.FindUserNumberByName("Amy"), -1); });
    failsOnce("add", [&] { EXPECT_EQ(db.AddUser("Bob", SomeHash(), 0, base.string()), -1); });
    failsOnce("update", [&] { EXPECT_FALSE(db.UpdateUser({1, "Bob", SomeHash(), 0, "/x"})); });
    failsOnce("delete", [&] { EXPECT_FALSE(db.DeleteUser(1)); });
    // Goes over the whole list, so messages shown by Open before this helper ran must meet the
    // same caption and text rules.
    for (const auto& s : prompter.shown()) {
        EXPECT_EQ(s.caption, ErrorCaption());
        EXPECT_FALSE(s.text.literal.empty());
    }
}

// Puts a newline after each message, so a test can search for the engine's words without knowing
// which message holds them.
std::string Joined(const std::vector<std::string>& v) {
    std::string all;
    for (const auto& s : v)
        all += s + "\n";
    return all;
}
} // namespace

// The parameter is the complete content of the database file, byte for byte.
class UserDbDamaged : public UserDbTest, public testing::WithParamInterface<std::string> {};

TEST_P(UserDbDamaged, GivesMessagesAndKeepsTheFile) {
    tmp.write(UserDatabase::kFileName, GetParam());
    UserDatabase db(prompter);
    db.Open(dbFile());
    // Open already reports the damage, and the operations that follow each add their own message
    // to it.
    EXPECT_FALSE(prompter.shown().empty());
    ExpectEveryOperationFails(db, prompter, tmp / "Case");
    EXPECT_EQ(ReadBytes(dbFile()), GetParam());
    // The failed AddUser was given this folder as its base, so its absence shows that no case
    // folder was made for a user who was not stored.
    EXPECT_FALSE(fs::exists(tmp / "Case"));
}

// Both contents are 4096 bytes long. The second is 16 + 4080, and the explicit length 16 keeps the
// NUL that ends the signature; without it the string would stop at 15 bytes. The name function
// tells only index 0 from the rest, so a third value would need a name of its own, since test
// names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Contents, UserDbDamaged,
    testing::Values(std::string(4096, '\x5a'),
                    // the right signature, then nonsense
                    std::string("SQLite format 3\0", 16) + std::string(4080, '\xff')),
    [](const auto& info) { return std::string(info.index == 0 ? "Garbage" : "BadPages"); });

TEST_F(UserDbTest, FolderInPlaceOfTheFile) {
    fs::create_directory(dbFile());
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_FALSE(prompter.shown().empty());
    ExpectEveryOperationFails(db, prompter, tmp / "Case");
}

TEST_F(UserDbTest, MissingFolder) {
    UserDatabase db(prompter);
    // The parent folder does not exist and Open does not make it, so there is no connection at
    // all, yet each operation must still answer with one message.
    db.Open(tmp / "gone" / UserDatabase::kFileName);
    EXPECT_FALSE(db.isOpen());
    EXPECT_NE(Joined(messages()).find("No such file or directory"), std::string::npos)
        << Joined(messages());
    ExpectEveryOperationFails(db, prompter, tmp / "Case");
}

TEST_F(UserDbTest, UnreadableFile) {
    // Root passes over permission bits, so the open would succeed and the test would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    {
        // This first connection creates the file, whose permissions can then be taken away, and it
        // is gone before the second one opens.
        UserDatabase db(prompter);
        db.Open(dbFile());
    }
    fs::permissions(dbFile(), fs::perms::none);
    UserDatabase db(prompter);
    db.Open(dbFile());
    EXPECT_FALSE(prompter.shown().empty());
    ExpectEveryOperationFails(db, prompter, tmp / "Case");
}

// Starts each test with a file holding one user, Amy, written through a connection that ends with
// SetUp, so the test's own connection is the one under examination.
class UserDbReadOnly : public UserDbTest {
protected:
    void SetUp() override {
        UserDatabase db(prompter);
        db.Open(dbFile());
        amyId = db.AddUser("Amy", SomeHash(), 0, tmp.path().string());
        ASSERT_GT(amyId, 0);
        // No message may be left over from the setup, because expectReadsButNoWrites counts from
        // an empty list.
        ASSERT_TRUE(messages().empty());
    }
    // Reading works; every write fails with the engine's text and changes nothing.
    void expectReadsButNoWrites(UserDatabase& db) {
        const std::string before = ReadBytes(dbFile());
        // The lower-case name finds "Amy", as the look-up ignores case.
        EXPECT_EQ(db.FindUserNumberByName("amy"), amyId);
        EXPECT_EQ(db.ListUserNames(), std::vector<std::string>{"Amy"});
        EXPECT_TRUE(prompter.shown().empty());
        EXPECT_EQ(db.AddUser("Bob", SomeHash(), 0, (tmp / "Case").string()), -1);
        EXPECT_FALSE(db.UpdateUser({amyId, "Zoe", SomeHash(), 1, "/x"}));
        EXPECT_FALSE(db.DeleteUser(amyId));
        const auto shown = messages();
        // The reads above showed nothing, so three messages mean exactly one for each of the three
        // writes.
        ASSERT_EQ(shown.size(), 3u);
        for (const auto& m : shown)
            EXPECT_NE(m.find("readonly"), std::string::npos) << m;
        EXPECT_EQ(ReadBytes(dbFile()), before);
        EXPECT_FALSE(fs::exists(tmp / "Case"));
    }
    int amyId = -1;
};

TEST_F(UserDbReadOnly, OpenedForReadingOnly) {
    UserDatabase db(prompter);
    db.Open(dbFile(), {.readOnly = true});
    expectReadsButNoWrites(db);
}

TEST_F(UserDbReadOnly, FileWithoutWritePermission) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes any file";
    fs::permissions(dbFile(), fs::perms::owner_read);
    UserDatabase db(prompter);
    // Opened with the default options, unlike the test above; the missing write permission alone
    // must lead to the same result.
    db.Open(dbFile());
    expectReadsButNoWrites(db);
}

TEST_F(UserDbReadOnly, ReadOnlyOpenCreatesNoFile) {
    UserDatabase db(prompter);
    // A name other than the fixture's file, which already exists. A read-only open of a missing
    // file must report it and not leave an empty database behind.
    db.Open(tmp / "none.db", {.readOnly = true});
    EXPECT_FALSE(prompter.shown().empty());
    EXPECT_FALSE(fs::exists(tmp / "none.db"));
}

TEST_F(UserDbTest, LockedByAnotherProgram) {
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        ASSERT_GT(db.AddUser("Amy", SomeHash(), 0, tmp.path().string()), 0);
    }
    auto locker = std::make_unique<RawDb>(dbFile());
    // An exclusive transaction on a second connection keeps the database under test from reading
    // as well as writing, so even the look-ups fail.
    ASSERT_TRUE(locker->exec("BEGIN EXCLUSIVE"));

    UserDatabase db(prompter);
    // The short wait lets each blocked operation give up soon instead of holding up the test.
    db.Open(dbFile(), {.busyTimeoutMs = 50});
    EXPECT_NE(Joined(messages()).find("locked"), std::string::npos) << Joined(messages());
    const std::string before = ReadBytes(dbFile());
    ExpectEveryOperationFails(db, prompter, tmp / "Case");
    EXPECT_EQ(ReadBytes(dbFile()), before);

    // Once the lock is gone the same connection works again.
    locker->exec("ROLLBACK");
    locker.reset();
    // Drops the lock messages, so the last check sees only what the operations after the release
    // show. The database is not opened again: the connection made under the lock must recover by
    // itself.
    prompter.clear();
    EXPECT_GT(db.FindUserNumberByName("AMY"), 0);
    EXPECT_GT(db.AddUser("Bob", SomeHash(), 0, tmp.path().string()), 0);
    EXPECT_TRUE(messages().empty());
}

namespace {
// Physician and date are fixed, so notes differ only in their result unless a test changes another
// field.
DiagnosisNote Note(std::string result) {
    DiagnosisNote note;
    note.physician = "Dr Wang";
    note.date = {2026, 12, 18};
    note.result = std::move(result);
    return note;
}
} // namespace

// A diagnosis that cannot be read or kept because another program holds the file locked is said
// (MESSAGE/1971 or 1972 with the engine's text), and the look says it failed: it is not taken
// for "none kept".
TEST_F(UserDbTest, KeptDiagnosesOfALockedFileAreReported) {
    {
        UserDatabase db(prompter);
        db.Open(dbFile());
        ASSERT_TRUE(db.StoreReportDiagnosis(12, "1.dt\t2011-03-05 08:15", Note("Mild.")));
    }
    auto locker = std::make_unique<RawDb>(dbFile());
    ASSERT_TRUE(locker->exec("BEGIN EXCLUSIVE"));
    UserDatabase db(prompter);
    db.Open(dbFile(), {.busyTimeoutMs = 50});
    // Forgets whatever Open said about the lock, so the numbers checked below come from the look
    // and the store alone.
    prompter.clear();
    const KeptDiagnosis kept = db.FindReportDiagnosis(12, "1.dt\t2011-03-05 08:15");
    EXPECT_TRUE(kept.failed);
    EXPECT_FALSE(kept.note);
    EXPECT_FALSE(db.StoreReportDiagnosis(12, "1.dt\t2011-03-05 08:15", Note("Severe.")));
    ASSERT_EQ(prompter.shownIds(), (std::vector<int>{1971, 1972}));
    for (const auto& s : prompter.shown())
        EXPECT_NE(s.text.suffix.find("locked"), std::string::npos) << s.text.suffix;

    locker->exec("ROLLBACK");
    locker.reset();
    prompter.clear();
    // The same key now gives "Mild.", which shows both that the look recovers and that the refused
    // "Severe." was not written later.
    const KeptDiagnosis after = db.FindReportDiagnosis(12, "1.dt\t2011-03-05 08:15");
    EXPECT_FALSE(after.failed);
    ASSERT_TRUE(after.note);
    EXPECT_EQ(after.note->result, "Mild.");
    EXPECT_TRUE(prompter.shown().empty());
}

// A NUL character in any text bound for the database is refused with MESSAGE/1973 and nothing
// is written: the diagnosis kept before stays, and no user is added or changed.
TEST_F(UserDbTest, ATextWithANulIsRefused) {
    UserDatabase db(prompter);
    db.Open(dbFile());
    const std::string key = "1.dt\t2011-03-05 08:15";
    ASSERT_TRUE(db.StoreReportDiagnosis(12, key, Note("Mild.")));
    const int amy = db.AddUser("Amy", SomeHash(), 0, tmp.path().string());
    ASSERT_GT(amy, 0);
    prompter.clear();
    // The length is needed: 2 + 1 + 10 = 13 bytes. Built without it, the string would end at the
    // NUL as plain "pw" and nothing would be refused.
    const std::string nul("pw\0secretrest", 13);
    DiagnosisNote byPhysician = Note("Mild.");
    byPhysician.physician = nul;
    // Four calls carry the NUL in four different fields, namely result, physician, user name and
    // case folder, and each must give its own 1973.
    EXPECT_FALSE(db.StoreReportDiagnosis(12, key, Note(nul)));
    EXPECT_FALSE(db.StoreReportDiagnosis(12, key, byPhysician));
    EXPECT_EQ(db.AddUser(nul, SomeHash(), 0, tmp.path().string()), -1);
    EXPECT_FALSE(db.UpdateUser({amy, "Amy", SomeHash(), 0, nul}));
    EXPECT_EQ(prompter.shownIds(), (std::vector<int>{1973, 1973, 1973, 1973}));
    prompter.clear();
    // Reads everything back: had a text been cut at the NUL and stored, "pw" would appear here as
    // physician, result, user or folder.
    EXPECT_EQ(db.FindReportDiagnosis(12, key).note->physician, "Dr Wang");
    EXPECT_EQ(db.FindReportDiagnosis(12, key).note->result, "Mild.");
    EXPECT_EQ(db.ListUserNames(), std::vector<std::string>{"Amy"});
    EXPECT_EQ(db.FindUserByName("Amy")->casePath, tmp.path().string());
    EXPECT_TRUE(prompter.shown().empty());
}
