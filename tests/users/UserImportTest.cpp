// Bringing the users of a classic ORB_KX30.mdb over: the Jet 4.0 fixture checked with mdbtools'
// own programs, the reading (read-only), the mapping of Windows base folders, and the import
// into a database file and into a private PostgreSQL server.
#include "users/UserImport.h"

#include "PgCluster.h"
#include "ScopedEnv.h"
#include "UserDbTestSupport.h"
#include "UserImportTestSupport.h"
#include "base/LanguageTable.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"
#include "users/PasswordHash.h"
#include "users/UserFields.h"

#include <QSqlDatabase>
#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A file's content and modification time, compared together. The time catches what the bytes can't
// show: a program that opens the file for writing and puts the same bytes back leaves equal
// `bytes` but a newer `mtime`. The access time is left out, because merely reading may change it.
struct FileState {
    std::string bytes;
    // Zeroed, so that a failed stat() in StateOf leaves a defined value to compare.
    struct timespec mtime {};
    bool operator==(const FileState& o) const {
        return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// Tests take one state before the import and one after it and compare them with operator==. A
// failed stat() is not reported here: `mtime` then stays zero.
FileState StateOf(const fs::path& file) {
    FileState s;
    s.bytes = ReadBytes(file);
    struct stat st {};
    if (stat(file.c_str(), &st) == 0)
        s.mtime = st.st_mtim;
    return s;
}

// In the row order of jet::ClinicRows(), so that index i is the password of row i: alice, 张伟, Bob.
// The second has exactly 19 characters, the longest the import accepts without a warning, and the
// third holds an apostrophe, which would end an SQL literal if it were pasted into a statement
// unescaped. Change these together with the fixture's rows.
const std::vector<std::string> kClinicPasswords = {"pw-alice", "Nineteen-chars-pw19", "B0b's-pass"};

} // namespace

// The generator's file is what mdbtools itself reads as a Jet 4.0 database with that table.
TEST(JetFixture, MdbtoolsReadWhatTheGeneratorWrote) {
    TempFolder tmp;
    const fs::path file = WriteClinicFile(tmp, jet::ClinicRows());
    EXPECT_EQ(Capture("mdb-ver " + Quoted(file)).out, "JET4\n");
    EXPECT_EQ(Capture("mdb-tables -1 " + Quoted(file)).out, "ORB_KX30\n");
    // Standard error is dropped, so that a warning from the tool can't get between the columns
    // searched for below.
    const Output schema = Capture("mdb-schema " + Quoted(file) + " 2>/dev/null");
    // Each entry is searched for on its own, tabs included, so name, type and size must match
    // while the rest of the schema text may differ between mdbtools versions.
    for (const char* column :
         {"[ID]\t\t\tLong Integer", "[UserName]\t\t\tText (50)", "[UserPassWord]\t\t\tText (50)",
          "[PassWordFlag]\t\t\tLong Integer", "[CasePath]\t\t\tText (200)"})
        EXPECT_NE(schema.out.find(column), std::string::npos) << column << " in\n" << schema.out;
    const Output csv = Capture("mdb-export " + Quoted(file) + " ORB_KX30");
    EXPECT_EQ(csv.status, 0);
    // The rows cover what the later tests lean on: IDs with gaps (1, 3, 7), a name and a folder
    // outside ASCII, a lower-case drive letter, and a folder that ends in a backslash.
    EXPECT_EQ(csv.out, "ID,UserName,UserPassWord,PassWordFlag,CasePath\n"
                       "1,\"alice\",\"pw-alice\",0,\"C:\\KX30\\Case\"\n"
                       "3,\"张伟\",\"Nineteen-chars-pw19\",1,\"d:\\KX30\\诊所\"\n"
                       "7,\"Bob\",\"B0b's-pass\",0,\"C:\\KX30\\Case\\Old\\\"\n");
}

TEST(MdbUserSource, ReadsEveryRowAndLeavesTheFileAsItWas) {
    TempFolder tmp;
    const fs::path file = WriteClinicFile(tmp, jet::ClinicRows());
    // With no write permission, a reader that opens the file for writing fails here, unless the
    // tests run as root, for whom the mode is no obstacle. The comparison of states at the end
    // covers that case too.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    const FileState before = StateOf(file);
    const MdbUserRead read = ReadMdbUsers(file);
    // ASSERT rather than EXPECT here and on the next line, because the loop below indexes `rows`
    // and would run past the end after a failed read.
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.rows.size(), 3u);
    const std::vector<std::tuple<int, std::string, int, std::string>> want = {
        {1, "alice", 0, "C:\\KX30\\Case"},
        {3, "张伟", 1, "d:\\KX30\\诊所"},
        {7, "Bob", 0, "C:\\KX30\\Case\\Old\\"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const MdbUserRow& r = read.rows[i];
        // The row number counts from 1 and is separate from the ID: Bob is row 3 with ID 7. The
        // messages for rows that have no usable name or ID refer to it.
        EXPECT_EQ(r.row, int(i) + 1);
        EXPECT_EQ(r.id, std::get<0>(want[i]));
        EXPECT_EQ(r.userName, std::get<1>(want[i]));
        // Reading gives the password in clear text, as the file holds it. It becomes a hash later,
        // on the way into the user database.
        EXPECT_EQ(r.passWord, kClinicPasswords[i]);
        EXPECT_EQ(r.passWordFlag, std::get<2>(want[i]));
        // The folder comes through exactly as stored, with the small `d:` and Bob's trailing
        // backslash. Tidying it is the work of MapCasePath.
        EXPECT_EQ(r.casePath, std::get<3>(want[i]));
    }
    EXPECT_TRUE(StateOf(file) == before);
}

// A yes/no column for the flag reads as 0 and 1; a row without an ID or a name comes through as
// it is, for the import to report.
TEST(MdbUserSource, ReadsAYesNoFlagAndEmptyValues) {
    TempFolder tmp;
    // The third argument selects the yes/no flag column. The rows hold one set and one cleared
    // flag, since a reader that took every flag for the same value would pass with either row
    // alone.
    const fs::path file =
        WriteClinicFile(tmp, {{4, u"amy", u"x", 1, u""}, {5, u"", u"y", 0, u"C:\\Case"}}, true);
    const MdbUserRead read = ReadMdbUsers(file);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].passWordFlag, 1);
    EXPECT_EQ(read.rows[0].casePath, "");
    EXPECT_EQ(read.rows[1].passWordFlag, 0);
    EXPECT_EQ(read.rows[1].userName, "");
}

// Four stages at which a file can fail: it is not there, it is not a database, the table is
// missing, a column is missing. Each must give its own message and no rows.
TEST(MdbUserSource, RefusesWhatIsNotAUserFile) {
    TempFolder tmp;
    // A table with the right columns and rows under another name, so the name alone is what makes
    // it unfit.
    jet::Table other = jet::UserTable(jet::ClinicRows());
    other.name = u"Patients";
    ASSERT_TRUE(jet::WriteJet4File(tmp / "other.mdb", {other}));
    jet::Table noPath = jet::UserTable(jet::ClinicRows());
    // CasePath is the last column. Its value has to be taken off each row as well, or the rows
    // would have one value more than the table has columns.
    noPath.columns.pop_back();
    for (auto& row : noPath.rows)
        row.pop_back();
    ASSERT_TRUE(jet::WriteJet4File(tmp / "nopath.mdb", {noPath}));
    // Plain text under an .mdb name: the content has to decide, not the file's ending.
    tmp.write("text.mdb", std::string(9000, 'x'));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.mdb", "no such file"},
        {"text.mdb", "not an Access database"},
        {"other.mdb", "holds no table ORB_KX30"},
        {"nopath.mdb", "has no column CasePath"}};
    for (const auto& [name, words] : cases) {
        const MdbUserRead read = ReadMdbUsers(tmp / name);
        // Only the telling words are compared, so the rest of the message may change. The rows
        // must be empty as well, so that a caller can't go on with half a table.
        EXPECT_NE(read.error.find(words), std::string::npos) << name << ": " << read.error;
        EXPECT_TRUE(read.rows.empty()) << name;
    }
}

TEST(CasePathMapping, WindowsFoldersFollowTheLongestMapping) {
    // The spellings differ on purpose: the second mapping has a small drive letter and trailing
    // separators on both sides, the third is a network share, and the fourth is a whole drive,
    // where the backslash belongs to the root. The longer `Old` mapping stands after the shorter
    // one, so taking the first match would fail.
    const std::vector<CaseRoot> roots = {{"C:\\KX30\\Case", "/srv/kx30/Case"},
                                         {"c:\\KX30\\Case\\Old\\", "/srv/old/"},
                                         {"\\\\nas\\share", "/mnt/nas"},
                                         {"E:\\", "/media/e"}};
    using How = MappedCasePath::How;
    // Mapped means a mapping placed the folder, Defaulted that a Windows or empty path fell back
    // to the default folder, and Kept that a path which is not a Windows one stayed as it was. The
    // import treats them differently: a defaulted folder is reported to the user, and a kept one
    // still has to lie below an allowed folder.
    const struct {
        const char* path;
        const char* want;
        How how;
    } cases[] = {
        {"C:\\KX30\\Case", "/srv/kx30/Case", How::Mapped},
        {"c:\\KX30\\Case\\", "/srv/kx30/Case", How::Mapped}, // drive case, trailing
        {"C:/KX30/Case/Sub\\Deeper", "/srv/kx30/Case/Sub/Deeper", How::Mapped},
        {"C:\\KX30\\Case\\Old", "/srv/old", How::Mapped},               // the longer one wins
        {"C:\\KX30\\Case\\Older", "/srv/kx30/Case/Older", How::Mapped}, // whole names only
        {"C:\\KX30\\CaseOld", "/prog/Case", How::Defaulted},
        {"C:\\kx30\\case", "/prog/Case", How::Defaulted}, // only the drive's case
        {"\\\\nas\\share\\kx30", "/mnt/nas/kx30", How::Mapped},
        {"E:\\Case", "/media/e/Case", How::Mapped},
        {"D:\\Case", "/prog/Case", How::Defaulted},
        {"", "/prog/Case", How::Defaulted},
        {"/srv/own/Case", "/srv/own/Case", How::Kept},
    };
    for (const auto& c : cases) {
        // The default folder is passed with a trailing slash, yet the expected results have none.
        const MappedCasePath m = MapCasePath(c.path, roots, "/prog/Case/");
        EXPECT_EQ(m.casePath, c.want) << c.path;
        EXPECT_EQ(m.how, c.how) << c.path;
    }
    // The text is split at the first equals sign, so a new folder may contain one: `C:\A=B=/x`
    // gives the folder `B=/x`. The three calls after it lack the sign, the old folder and the new
    // folder, and each gives an empty result.
    EXPECT_EQ(ParseCaseRoot("C:\\A=B=/x")->folder, "B=/x");
    EXPECT_FALSE(ParseCaseRoot("C:\\A"));
    EXPECT_FALSE(ParseCaseRoot("=/x"));
    EXPECT_FALSE(ParseCaseRoot("C:\\A="));
}

// The import on a database file and on a private PostgreSQL server.
class UserImportTest : public UserDbTest, public testing::WithParamInterface<bool> {
protected:
    bool onServer() const { return GetParam(); }
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on `pg_` when
    // onServer() is true. The driver is checked first, because without it there is no point in
    // starting a server.
    void SetUp() override {
        if (onServer()) {
            if (!QSqlDatabase::isDriverAvailable("QPSQL"))
                GTEST_SKIP() << "Qt's PostgreSQL driver is missing";
            pg_ = std::make_unique<PgCluster>();
            if (!pg_->skipReason().empty())
                GTEST_SKIP() << pg_->skipReason();
        }
        mdb = WriteClinicFile(tmp, jet::ClinicRows());
        // The second mapping has a capital D while the fixture's row has `d:`, so that row also
        // depends on drive letters being matched without regard to case. The folders are not
        // created here: several tests check which ones the import makes.
        options.caseRoots = {{"C:\\KX30\\Case", (tmp / "srv" / "Case").string()},
                             {"D:\\KX30", (tmp / "srv" / "D").string()}};
        options.defaultCaseFolder = tmp / "program" / "Case";
    }
    void Open(UserDatabase& db) {
        if (onServer())
            db.Open(pg_->location());
        else
            db.Open(dbFile());
    }
    // Runs the steps in the order a real import needs: read the file, plan against the users
    // already in `db`, apply the plan. `plan` is handed back so that the test can look at it or
    // describe it. The checks are EXPECT, since gtest's ASSERT needs a function that returns void.
    ImportOutcome Import(UserDatabase& db, UserImportPlan& plan) {
        MdbUserRead read = ReadMdbUsers(mdb);
        EXPECT_EQ(read.error, "");
        // Starts as true so that the check below proves the planner cleared it, and not merely
        // that it left it alone.
        bool readFailed = true;
        plan = PlanUserImport(db, read.rows, options, readFailed);
        EXPECT_FALSE(readFailed);
        return ApplyUserImport(db, read.rows, options, plan);
    }

    std::unique_ptr<PgCluster> pg_;
    // libpq takes the password from this environment variable when the connection details carry
    // none. As a member it is set before the test body opens a database.
    ScopedEnv password_{"PGPASSWORD", PgCluster::kPassword};
    fs::path mdb;
    UserImportOptions options;
};

TEST_P(UserImportTest, BringsTheUsersOverWithTheirIdsPasswordsAndCases) {
    const FileState mdbBefore = StateOf(mdb);
    // The administrator copied the case folders over first.
    WriteCase(tmp / "srv" / "Case" / "1", 1, 41);
    // The arguments are the user's folder, the case number and an age; the age is read back from a
    // case header further down.
    WriteCase(tmp / "srv" / "Case" / "1", 2, 42);
    WriteCase(tmp / "srv" / "D" / "诊所" / "3", 1, 63);
    UserDatabase db(prompter);
    Open(db);
    UserImportPlan plan;
    ASSERT_EQ(Import(db, plan), ImportOutcome::Imported);
    EXPECT_TRUE(messages().empty());

    const auto users = db.ListUsers();
    ASSERT_EQ(users.size(), 3u);
    // The stored folder is the base without the user's ID. UserCaseFolder adds the ID, so alice's
    // cases lie in `srv/Case/1`.
    const std::vector<std::tuple<int, std::string, int, fs::path>> want = {
        {1, "alice", 0, tmp / "srv" / "Case"},
        {3, "张伟", 1, tmp / "srv" / "D" / "诊所"},
        {7, "Bob", 0, tmp / "srv" / "Case" / "Old"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(users[i].id, std::get<0>(want[i]));
        EXPECT_EQ(users[i].userName, std::get<1>(want[i]));
        EXPECT_EQ(users[i].passWordFlag, std::get<2>(want[i]));
        EXPECT_EQ(users[i].casePath, std::get<3>(want[i]).string());
        EXPECT_TRUE(IsPasswordHash(users[i].userPassWord));
        // The password dialog's check: the user found by name, the typed password against it.
        const auto found = db.FindUserByName(users[i].userName);
        ASSERT_TRUE(found);
        EXPECT_TRUE(VerifyPassword(found->userPassWord, kClinicPasswords[i]));
        // The next user's password must fail, or a check that accepts everything would pass. The
        // remainder wraps the last index round: for Bob, (2 + 1) % 3 is 0, alice's password.
        EXPECT_FALSE(VerifyPassword(found->userPassWord, kClinicPasswords[(i + 1) % 3]));
        EXPECT_TRUE(fs::is_directory(UserCaseFolder(users[i].casePath, users[i].id)));
    }
    EXPECT_EQ(db.FindUserNumberByName("张伟"), 3);
    // Names are found without regard to case, which is also why `ALICE` in an import clashes with
    // `alice`.
    EXPECT_EQ(db.FindUserNumberByName("ALICE"), 1);

    // Each user's folder is the old one, with its cases.
    CaseList cases;
    ASSERT_TRUE(ScanCaseFolder(UserCaseFolder(users[0].casePath, 1), cases));
    EXPECT_EQ(cases.size(), 2u);
    // The same list is used again. A size of 1 after the 2 cases of alice also shows that a scan
    // replaces the list's content and does not add to it.
    ASSERT_TRUE(ScanCaseFolder(UserCaseFolder(users[1].casePath, 3), cases));
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].header.age, 63);
    ASSERT_EQ(plan.users.size(), 3u);
    EXPECT_EQ(plan.users[0].caseCount, 2u);

    // The counter is past the highest imported ID.
    EXPECT_EQ(db.AddUser("Neu", SomeHash(), 0, (tmp / "srv" / "Case").string()), 8);
    EXPECT_TRUE(StateOf(mdb) == mdbBefore);

    // No clear password anywhere in our files.
    if (!onServer()) {
        // SQLite may keep pages in a rollback journal or a write-ahead log beside the database, so
        // a password could be left there even if the main file had none.
        for (const char* suffix : {"", "-journal", "-wal"}) {
            const fs::path f = dbFile().string() + suffix;
            if (!fs::exists(f))
                continue;
            const std::string bytes = ReadBytes(f);
            for (const std::string& pw : kClinicPasswords)
                EXPECT_EQ(bytes.find(pw), std::string::npos) << pw << " in " << f;
        }
    }
}

// Another user holding an ID or a name stops everything: nothing is written, every conflict is
// listed. The same user imported again is left as it is.
TEST_P(UserImportTest, ConflictsStopTheImportBeforeAnythingIsWritten) {
    UserDatabase db(prompter);
    Open(db);
    // In an empty database these get the IDs 1, 2 and 3. The file's alice (1) then meets Amy by ID
    // and ALICE by name, 张伟 (3) meets bob by ID, and Bob (7) has a free ID but bob's name.
    for (const char* name : {"Amy", "ALICE", "bob"})
        ASSERT_GT(db.AddUser(name, SomeHash(), 0, tmp.path().string()), 0);
    const auto before = db.ListUsers();
    const std::string fileBefore = onServer() ? "" : ReadBytes(dbFile());
    UserImportPlan plan;
    EXPECT_EQ(Import(db, plan), ImportOutcome::Conflicts);
    EXPECT_EQ(db.ListUsers().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(db.ListUsers()[i].userName, before[i].userName);
    if (!onServer()) {
        EXPECT_EQ(ReadBytes(dbFile()), fileBefore);
    }
    EXPECT_FALSE(fs::exists(tmp / "srv"));

    LanguageTable texts;
    // One line for each row in conflict: alice clashes by both ID and name, and the ID is the one
    // named.
    EXPECT_EQ(DescribeUserImport(plan, texts, false),
              (std::vector<std::string>{"Nothing was imported, because of these conflicts:",
                                        "ID 1 alice: the ID belongs to the user Amy.",
                                        "ID 3 张伟: the ID belongs to the user bob.",
                                        "ID 7 Bob: the name belongs to the user with ID 3."}));

    // With the clashing users gone, the import goes through; a second import finds them there.
    for (int id : {1, 2, 3})
        ASSERT_TRUE(db.DeleteUser(id));
    ASSERT_EQ(Import(db, plan), ImportOutcome::Imported);
    // The outcome is Imported even when there is nobody left to add. Whether anyone was added
    // shows in `plan.users`, which is empty now.
    ASSERT_EQ(Import(db, plan), ImportOutcome::Imported);
    EXPECT_TRUE(plan.users.empty());
    EXPECT_EQ(
        DescribeUserImport(plan, texts, true),
        (std::vector<std::string>{"There is no user to import.",
                                  "ID 1 alice: this user is here already and is left as it is.",
                                  "ID 3 张伟: this user is here already and is left as it is.",
                                  "ID 7 Bob: this user is here already and is left as it is."}));
    EXPECT_TRUE(messages().empty());
}

// Into a clinic with users of its own: free IDs above every ID given and none of the file's, each
// old case folder copied (not moved); old passwords log in; a second run, even after a rename and
// without new IDs, finds each user by the old ID and name kept with the new ID.
TEST_P(UserImportTest, NewIdsCopyTheOldCaseFoldersAndASecondRunFindsThem) {
    UserDatabase db(prompter);
    Open(db);
    const std::string clinic = (tmp / "srv" / "Case").string();
    for (const char* name : {"Anna Berg", "Carl", "gone"})
        ASSERT_GT(db.AddUser(name, SomeHash(), 0, clinic), 0);
    ASSERT_TRUE(db.DeleteUser(3));                // the counter stays at 3
    WriteCase(tmp / "srv" / "Case" / "1", 1, 30); // Anna Berg's, ID 1 as alice's old one
    WriteCase(tmp / "srv" / "D" / "诊所" / "3", 1, 63);
    WriteCase(tmp / "srv" / "D" / "诊所" / "3", 2, 64);
    // Kept from before the import, to compare with both the copy and the original afterwards.
    const std::string oldCase = ReadBytes(tmp / "srv" / "D" / "诊所" / "3" / "1.dt");

    options.newIds = true;
    UserImportPlan plan;
    ASSERT_EQ(Import(db, plan), ImportOutcome::Imported);
    EXPECT_TRUE(messages().empty());
    const std::string d = (tmp / "srv" / "D" / "诊所").string();
    LanguageTable texts;
    // The counter stands at 3 and the file uses 1, 3 and 7, so the new IDs are 4, 5 and 6. The
    // base folders exist already through WriteCase and are not listed as made. alice's old folder
    // `1` holds a case, but it is Anna Berg's by ID, so 0 cases are copied and the last line says
    // why.
    EXPECT_EQ(
        DescribeUserImport(plan, texts, true),
        (std::vector<std::string>{
            "These users were imported:",
            "ID 1 alice → ID 4: case folder " + clinic + "/4, 0 cases copied from " + clinic + "/1",
            "ID 3 张伟 → ID 5: case folder " + d + "/5, 2 cases copied from " + d + "/3",
            "ID 7 Bob → ID 6: case folder " + clinic + "/Old/6, 0 cases copied from " + clinic +
                "/Old/7",
            "Made the folder " + clinic + "/4.", "Made the folder " + d + "/5.",
            "Made the folder " + clinic + "/Old.", "Made the folder " + clinic + "/Old/6.",
            "ID 1 alice: the folder " + clinic +
                "/1 holds the cases of the user Anna Berg; they are not copied."}));
    const auto users = db.ListUsers();
    ASSERT_EQ(users.size(), 5u);
    EXPECT_EQ(users[2].id, 4);
    EXPECT_EQ(users[3].userName, "张伟");
    EXPECT_EQ(users[3].casePath, d);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(VerifyPassword(users[2 + i].userPassWord, kClinicPasswords[i]));
    // Copied, not moved; Anna Berg's cases stay hers alone.
    EXPECT_EQ(ReadBytes(tmp / "srv" / "D" / "诊所" / "5" / "1.dt"), oldCase);
    EXPECT_EQ(ReadBytes(tmp / "srv" / "D" / "诊所" / "3" / "1.dt"), oldCase);
    EXPECT_TRUE(fs::exists(tmp / "srv" / "D" / "诊所" / "5" / "2.dt"));
    // alice still gets a folder of her own, but an empty one: copying by the old ID alone would
    // have given her Anna Berg's case.
    EXPECT_TRUE(fs::is_empty(tmp / "srv" / "Case" / "4"));
    EXPECT_TRUE(fs::exists(tmp / "srv" / "Case" / "1" / "1.dt"));
    // 7 is Bob's old ID in the file. The import avoids the file's IDs for the users it brings, but
    // the counter goes on from 6 as usual.
    EXPECT_EQ(db.AddUser("Neu", SomeHash(), 0, clinic), 7);

    // A copy of the account: the new name reaches the database through UpdateUser.
    UserAccount renamed = *db.FindUserByName("alice");
    renamed.userName = "Alice Smith";
    ASSERT_TRUE(db.UpdateUser(renamed));
    // By now Anna Berg holds ID 1 and Neu holds ID 7. Without the remembered old IDs and names,
    // the run with `newIds` false would report these as conflicts, and the run with true would
    // bring the renamed alice in a second time.
    for (bool newIds : {true, false}) {
        options.newIds = newIds;
        ASSERT_EQ(Import(db, plan), ImportOutcome::Imported) << newIds;
        EXPECT_EQ(DescribeUserImport(plan, texts, true),
                  (std::vector<std::string>{"There is no user to import.",
                                            "ID 1 alice: imported before as ID 4; left as it is.",
                                            "ID 3 张伟: imported before as ID 5; left as it is.",
                                            "ID 7 Bob: imported before as ID 6; left as it is."}))
            << newIds;
    }
    EXPECT_EQ(db.ListUsers().size(), 6u);
    EXPECT_TRUE(messages().empty());
}

// The parameter is what onServer() returns; the last argument turns it into a readable ending for
// the test names.
INSTANTIATE_TEST_SUITE_P(Backends, UserImportTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

// Rows that cannot become users are skipped and said; unmapped Windows folders are said per user.
TEST(UserImportPlan, SaysWhatItSkipsAndWhereTheFoldersGo) {
    const std::vector<MdbUserRow> rows = {{1, 10, "", "x", 0, "C:\\Case"},
                                          {2, std::nullopt, "noid", "x", 0, "C:\\Case"},
                                          {3, 11, "Line\nbreak", "x", 0, "C:\\Case"},
                                          {4, 12, "ann", "01234567890123456789", 0, "C:\\Case"},
                                          {5, 13, "ANN", "x", 0, "/srv/Case"},
                                          {6, 14, "own", "x", 1, "/srv/Case"}};
    // This form takes no database, so it finds just the clashes among the rows themselves. The
    // options are an empty list of mappings and the default folder. `ann` and `ANN` count as the
    // same name, and with a conflict the skipped rows are not mentioned.
    const UserImportPlan plan = PlanUserImport(rows, {{}, "/prog/Case"});
    LanguageTable texts;
    EXPECT_EQ(
        DescribeUserImport(plan, texts, false),
        (std::vector<std::string>{"Nothing was imported, because of these conflicts:",
                                  "ID 13 ANN: the file holds this name or ID twice (ID 12)."}));
    // A base folder that no mapping placed (not a Windows folder) is refused for its user.
    const UserImportPlan ok =
        PlanUserImport({rows[0], rows[1], rows[2], rows[3], rows[5]}, {{}, "/prog/Case"});
    // The password of `ann` has 20 characters, one over the limit, which gives a warning but does
    // not stop the import. The line break in row 3's name is printed as \x0A, so a name from the
    // file can't start a new line in the report.
    EXPECT_EQ(
        DescribeUserImport(ok, texts, false),
        (std::vector<std::string>{
            "These users will be imported:", "ID 12 ann: case folder /prog/Case/12, 0 cases there",
            "The folder /prog will be made.", "The folder /prog/Case will be made.",
            "The folder /prog/Case/12 will be made.",
            "ID 12 ann: no folder is given for the Windows folder C:\\Case; the case folder is "
            "in /prog/Case.",
            "ID 12 ann: the password has more than 19 characters and cannot be typed at login; "
            "set a new one.",
            "Row 1: no user name; skipped.", "Row 2 (noid): no ID; skipped.",
            "Row 3 (Line\\x0Abreak): the name is too long or holds a control character; "
            "skipped.",
            "ID 14 own: the folder /srv/Case does not lie below /prog/Case; skipped."}));
}

// A NUL byte anywhere in a row: what followed it in the old program was not part of the value, so
// the row is skipped and said, never stored cut short.
TEST(UserImportPlan, ANulByteSkipsTheRow) {
    using namespace std::string_literals;
    // The `s` suffix keeps the literal's full length; a plain literal turned into a std::string
    // would end at the NUL. Take care when editing: a digit from 0 to 7 right after \0 would be
    // read as part of the same escape.
    const std::vector<MdbUserRow> rows = {{1, 20, "nul\0name"s, "x", 0, "C:\\Case"},
                                          {2, 21, "pwcut", "pw\0secretrest"s, 0, "C:\\Case"},
                                          {3, 22, "pathcut", "x", 0, "C:\\Case\0/../.."s},
                                          {4, 23, "fine", "pw", 0, "C:\\Case"}};
    const UserImportPlan plan = PlanUserImport(rows, {{}, "/prog/Case"});
    ASSERT_EQ(plan.users.size(), 1u);
    EXPECT_EQ(plan.users[0].userName, "fine");
    LanguageTable texts;
    const auto lines = DescribeUserImport(plan, texts, false);
    // The notes on skipped rows come last, after the lines about the user `fine` and the folders.
    const std::vector<std::string> skipped(lines.end() - 3, lines.end());
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "Row 1 (nul\\x00name): the name, the password or the folder holds a NUL byte; "
                  "skipped.",
                  "Row 2 (pwcut): the name, the password or the folder holds a NUL byte; skipped.",
                  "Row 3 (pathcut): the name, the password or the folder holds a NUL byte; "
                  "skipped."}));
}

// kx30ctl users import in a program folder of its own: the dry run writes nothing, the import
// prints what it did, and a conflicting file changes nothing and says every conflict.
TEST(CtlUsersImport, DryRunImportAndConflicts) {
    TempFolder tmp;
    const fs::path mdb = WriteClinicFile(tmp, jet::ClinicRows());
    const FileState mdbBefore = StateOf(mdb);
    const fs::path program = tmp / "program";
    fs::create_directories(program);
    const std::string srv = (tmp / "srv").string();
    // The command runs inside the program folder, where it keeps its database file. Standard error
    // is merged in, so an exact comparison also proves that nothing was printed there.
    const auto ctl = [&](const std::string& args) {
        return Capture("cd " + Quoted(program) + " && " KX30CTL " users " + args + " 2>&1");
    };
    // Standard output alone; standard error into `err`.
    const fs::path errFile = tmp / "stderr.txt";
    const auto ctlOut = [&](const std::string& args) {
        return Capture("cd " + Quoted(program) + " && " KX30CTL " users " + args + " 2>" +
                       Quoted(errFile));
    };
    const std::string roots =
        " --case-root 'C:\\KX30\\Case=" + srv + "/Case' --case-root 'D:\\KX30=" + srv + "/D'";
    const std::string plan = "ID 1 alice: case folder " + srv + "/Case/1, 0 cases there\n" +
                             "ID 3 张伟: case folder " + srv + "/D/诊所/3, 0 cases there\n" +
                             "ID 7 Bob: case folder " + srv + "/Case/Old/7, 0 cases there\n";
    // Every folder on the way, the mappings' own included, outermost first.
    std::string folders, made;
    // The order follows the users, and a folder shared by two of them is listed once: `/Case`
    // comes with alice, so Bob adds just `/Case/Old` and `/Case/Old/7`. The empty string stands
    // for `srv` itself.
    for (const char* f :
         {"", "/Case", "/Case/1", "/D", "/D/诊所", "/D/诊所/3", "/Case/Old", "/Case/Old/7"}) {
        folders += "The folder " + srv + f + " will be made.\n";
        made += "Made the folder " + srv + f + ".\n";
    }

    Output r = ctl("import " + Quoted(mdb) + roots + " --dry-run");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "These users will be imported:\n" + plan + folders);
    // Not even an empty database file may be left behind by a dry run.
    EXPECT_TRUE(fs::is_empty(program));
    EXPECT_FALSE(fs::exists(tmp / "srv"));

    // Standard error is kept apart here, because the progress lines would otherwise get into the
    // report that is compared.
    r = ctlOut("import " + Quoted(mdb) + roots);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "These users were imported:\n" + plan + made);
    // Progress while the passwords are hashed, on standard error.
    EXPECT_EQ(ReadBytes(errFile), "Hashing passwords: 0 of 3\nHashing passwords: 3 of 3\n");
    for (const char* f : {"/Case/1", "/D/诊所/3", "/Case/Old/7"})
        EXPECT_TRUE(fs::is_directory(srv + f)) << f;
    r = ctl("list");
    EXPECT_EQ(r.out, "1\talice\t0\t" + srv + "/Case/1\n3\t张伟\t1\t" + srv + "/D/诊所/3\n" +
                         "7\tBob\t0\t" + srv + "/Case/Old/7\n");
    EXPECT_TRUE(StateOf(mdb) == mdbBefore);

    const fs::path clash = tmp / "clash.mdb";
    // `dan` clashes with nobody and has to stay out all the same: a conflict in any row refuses
    // the whole file.
    ASSERT_TRUE(
        jet::WriteJet4File(clash, {jet::UserTable({{3, u"carol", u"c", 0, u"C:\\KX30\\Case"},
                                                   {9, u"ALICE", u"a", 0, u"C:\\KX30\\Case"},
                                                   {10, u"dan", u"d", 0, u"C:\\KX30\\Case"}})}));
    const std::string dbBefore = ReadBytes(program / "ORB_KX30.db");
    r = ctl("import " + Quoted(clash));
    // The status has the form wait() gives, with the exit code in the second byte, so 1 << 8 is
    // exit code 1. Conflicts give 1, while a missing file or a malformed option gives 2 in the
    // checks below.
    EXPECT_EQ(r.status, 1 << 8) << r.out;
    EXPECT_EQ(r.out, "Nothing was imported, because of these conflicts:\n"
                     "ID 3 carol: the ID belongs to the user 张伟.\n"
                     "ID 9 ALICE: the name belongs to the user with ID 1.\n");
    EXPECT_EQ(ReadBytes(program / "ORB_KX30.db"), dbBefore);

    r = ctl("import " + Quoted(tmp / "none.mdb"));
    EXPECT_EQ(r.status, 2 << 8);
    EXPECT_NE(r.out.find("no such file"), std::string::npos) << r.out;
    // The mapping has no equals sign, so it can't be split into an old and a new folder. The file
    // itself is good, which leaves the option as the cause of the refusal.
    r = ctl("import " + Quoted(mdb) + " --case-root nothing-to-map");
    EXPECT_EQ(r.status, 2 << 8);
    EXPECT_NE(r.out.find("OLD=NEW"), std::string::npos) << r.out;
}
