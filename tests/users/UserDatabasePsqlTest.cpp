// The user database on a real PostgreSQL server, a private cluster per test: the same behaviour
// as the file (creation, letter case, IDs, unusual names, names taken), the password only from
// the environment or a password file, a connection lost and made again, and kx30ctl processes
// adding users at the same moment.
#include "FhirPostChecks.h"
#include "PgCluster.h"
#include "ScopedEnv.h"
#include "TestMarkChecks.h"
#include "UserDbTestSupport.h"
#include "base/LanguageTable.h"
#include "cases/CaseRecord.h"
#include "users/UserFields.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test's own connection, to look at what the server holds.
class PgRaw {
public:
    // Opens a connection under a name of its own. Qt keeps connections in a table by name, and
    // adding one twice would replace the first, so the counter gives "pg-raw-1", "pg-raw-2" and so
    // on. The password is passed directly, so this works even while a test has removed it from the
    // environment.
    explicit PgRaw(const PgCluster& pg) {
        static int counter = 0;
        name_ = QString("pg-raw-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name_);
        db.setHostName("127.0.0.1");
        db.setPort(pg.port());
        db.setDatabaseName("postgres");
        db.setUserName(PgCluster::kRole);
        db.setPassword(PgCluster::kPassword);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~PgRaw() {
        // The handle is a temporary that is gone at the end of the statement, as removeDatabase
        // requires; false keeps Qt from opening the connection again just to close it.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Gives the first column of each row as text. A statement without rows, such as CREATE or
    // INSERT, simply gives an empty list, so the tests use this for those too.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.exec(QString::fromStdString(sql)))
            << sql << ": " << q.lastError().text().toStdString();
        while (q.next())
            out.push_back(q.value(0).toString().toStdString());
        return out;
    }

private:
    QString name_;
};

// Gives each test a new server, and skips the test when the Qt driver or the server programs are
// not there. The base folder for cases is still the fixture's local temporary folder.
class PgUserDb : public UserDbTest {
protected:
    void SetUp() override {
        if (!QSqlDatabase::isDriverAvailable("QPSQL"))
            GTEST_SKIP() << "Qt's PostgreSQL driver is missing (scripts/setup installs "
                            "libqt6sql6-psql)";
        pg_ = std::make_unique<PgCluster>();
        // A cluster that did not start is a reason to skip, not a failure of the user database.
        if (!pg_->skipReason().empty())
            GTEST_SKIP() << pg_->skipReason();
    }
    void TearDown() override { pg_.reset(); }

    // The location carries no password, so the connection depends on the environment set by the
    // members below.
    void Open(UserDatabase& db) { db.Open(pg_->location()); }
    std::string base() const { return tmp.path().string(); }

    std::unique_ptr<PgCluster> pg_;
    // Set when the fixture is constructed, before SetUp runs, and inherited by the kx30ctl
    // processes that the last test starts.
    ScopedEnv password_{"PGPASSWORD", PgCluster::kPassword};
    // Points to a file that does not exist, so a password file in the home folder of whoever runs
    // the tests cannot change the result.
    ScopedEnv noPassFile_{"PGPASSFILE", (fs::path("/nonexistent") / "pgpass").string()};
};

TEST_F(PgUserDb, FirstStartCreatesTheTableSecondStartCreatesNothing) {
    {
        UserDatabase db(prompter);
        Open(db);
        EXPECT_TRUE(db.isOpen());
        EXPECT_TRUE(db.onServer());
        EXPECT_GT(db.AddUser("Amy", SomeHash(), 0, base()), 0);
    }
    {
        UserDatabase db(prompter);
        Open(db);
        EXPECT_EQ(db.ListUserNames(), std::vector<std::string>{"Amy"});
    }
    EXPECT_TRUE(messages().empty());
    PgRaw raw(*pg_);
    // The users' table, the table of report diagnoses, the identities and the database's own
    // settings.
    EXPECT_EQ(
        raw.column("SELECT table_name FROM information_schema.tables WHERE "
                   "table_schema = 'public' ORDER BY table_name"),
        (std::vector<std::string>{"kx30_diagnosis", "kx30_patient", "kx30_setting", "orb_kx30"}));
    EXPECT_EQ(raw.column("SELECT column_name || ':' || is_identity FROM "
                         "information_schema.columns WHERE table_name = 'orb_kx30' ORDER BY "
                         "ordinal_position"),
              (std::vector<std::string>{"id:YES", "username:NO", "userpassword:NO",
                                        "passwordflag:NO", "casepath:NO", "name_key:NO"}));
    const auto index =
        raw.column("SELECT indexdef FROM pg_indexes WHERE indexname = 'orb_kx30_name_unique'");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_NE(index[0].find("UNIQUE"), std::string::npos) << index[0];
}

// The marks of tests on the server: the same table and rules as in the file.
TEST_F(PgUserDb, TestMarksAreKeptPerUserCaseAndDateTime) {
    UserDatabase db(prompter);
    Open(db);
    CheckMarksRoundTrip(db);
    EXPECT_TRUE(messages().empty());
    PgRaw raw(*pg_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM kx30_test_mark"), std::vector<std::string>{"3"});
}

// What was posted to the FHIR server: the same table and rules as in the file.
TEST_F(PgUserDb, FhirPostsAreKeptPerUserAndReportCases) {
    UserDatabase db(prompter);
    Open(db);
    CheckFhirPostsRoundTrip(db);
    EXPECT_TRUE(messages().empty());
    PgRaw raw(*pg_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM kx30_fhir_post"), std::vector<std::string>{"2"});
}

// A table made elsewhere with only the classic columns gets the folded names and the unique
// index; one that already holds two users of one name keeps them and says so.
TEST_F(PgUserDb, AnOlderTableIsBroughtUpToDate) {
    {
        PgRaw raw(*pg_);
        // Has neither name_key nor the unique index, so opening it must add both.
        raw.column("CREATE TABLE ORB_KX30(ID INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                   "UserName varchar(50), UserPassWord varchar(128), PassWordFlag INTEGER, "
                   "CasePath varchar(200))");
        raw.column("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath) "
                   "VALUES('Ärzte', '" +
                   SomeHash() + "', 0, '/c'), ('', '" + SomeHash() + "', 0, '/c')");
    }
    {
        UserDatabase db(prompter);
        Open(db);
        // Works only if the folded name was filled in for rows that were there before the column
        // was.
        const auto found = db.FindUserByName("äRZTE");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->casePath, "/c");
        EXPECT_EQ(db.AddUser("ärzte", SomeHash(), 0, base()), UserDatabase::kNameTaken);
        EXPECT_EQ(prompter.shownIds(), std::vector<int>{165});
    }
    prompter.clear();
    PgRaw raw(*pg_);
    // With the index in place the next insert would be refused, so it is dropped first. Opening
    // then meets two rows with the key 'ärzte' and cannot make the index again.
    raw.column("DROP INDEX orb_kx30_name_unique");
    raw.column("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, CasePath, name_key) "
               "VALUES('ÄRZTE', '" +
               SomeHash() + "', 0, '/d', 'ärzte')");
    UserDatabase db(prompter);
    Open(db);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextDuplicateUserNames});
    EXPECT_EQ(prompter.shown()[0].text.suffix, "Ärzte, ÄRZTE");
    // The case path tells the two apart: '/c' is the older row, '/d' the one just inserted.
    EXPECT_EQ(db.FindUserByName("ärzte")->casePath, "/c"); // the first of them
}

// The table of the file's letter-case cases, on one server.
TEST_F(PgUserDb, LookupsIgnoreLetterCaseInEveryScript) {
    struct Pair {
        const char* stored;
        const char* typed;
        bool same;
    };
    // The pairs cover plain letters, an umlaut, the two small forms of the Greek sigma, and ë
    // typed as e with a combining mark. The last two must not match: an accent and a trailing
    // space make a different name.
    const Pair pairs[] = {{"Bob", "bob", true},    {"Ärzte", "äRZTE", true},
                          {"ΣΑΣ", "σας", true},    {"Zoë", "Zoe\u0308", true},
                          {"Carl", "Cárl", false}, {"Dan", "Dan ", false}};
    UserDatabase db(prompter);
    Open(db);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.stored) + " / " + p.typed);
        // All names go into one table, so a lookup that matched too widely could also meet the
        // names added before.
        const int id = db.AddUser(p.stored, SomeHash(), 0, base());
        ASSERT_GT(id, 0);
        EXPECT_EQ(db.FindUserNumberByName(p.typed), p.same ? id : -1);
        const auto found = db.FindUserByName(p.typed);
        ASSERT_EQ(found.has_value(), p.same);
        // The account carries the name as it was stored, not as it was typed for the search.
        if (found) {
            EXPECT_EQ(found->userName, p.stored);
        }
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(PgUserDb, IdsAreNeverReusedAfterDeleteOrRefusal) {
    UserDatabase db(prompter);
    Open(db);
    const int amy = db.AddUser("Amy", SomeHash(), 0, base());
    const int bob = db.AddUser("Bob", SomeHash(), 0, base());
    ASSERT_GT(bob, amy);
    // Refused because of the folded name. The attempt may use up a number on the server, so the
    // test asks only that later IDs are greater, not that they follow without a gap.
    EXPECT_EQ(db.AddUser("BOB", SomeHash(), 0, base()), UserDatabase::kNameTaken);
    // Bob had the highest ID, the one that would come back if numbers were taken from the rows
    // still present.
    ASSERT_TRUE(db.DeleteUser(bob));
    const int carl = db.AddUser("Carl", SomeHash(), 0, base());
    EXPECT_GT(carl, bob);
    // Adding a user makes a folder named after the ID under the base, while casePath keeps the
    // base alone.
    EXPECT_TRUE(fs::is_directory(tmp / std::to_string(carl)));
    EXPECT_EQ(db.FindUserByName("carl")->casePath, base());
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{165});
}

// Statements never carry the text: quotes, comment marks, placeholders and patterns are names.
TEST_F(PgUserDb, InjectionShapedNamesAreStoredAndFoundAsTyped) {
    UserDatabase db(prompter);
    Open(db);
    // "%_*" is among the names on purpose: if lookups used patterns, "%" below would find a user.
    const std::string names[] = {"O'Neil",
                                 "x'); DROP TABLE ORB_KX30; --",
                                 "Robert\"; DELETE FROM ORB_KX30 WHERE ''='",
                                 "$1",
                                 "?",
                                 "back\\slash",
                                 "%_*",
                                 "名字"};
    for (const auto& name : names) {
        const int id = db.AddUser(name, SomeHash(), 1, base());
        ASSERT_GT(id, 0) << name;
        const auto found = db.FindUserByName(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->userName, name);
        EXPECT_EQ(found->passWordFlag, 1);
    }
    EXPECT_FALSE(db.FindUserByName("O'Nei"));
    EXPECT_FALSE(db.FindUserByName("%"));
    // Renames the user called "$1", so the update is tried with a placeholder as the old name and
    // a whole statement as the new one.
    UserAccount renamed = *db.FindUserByName("$1");
    renamed.userName = "'; TRUNCATE ORB_KX30; --";
    EXPECT_TRUE(db.UpdateUser(renamed));
    EXPECT_EQ(db.FindUserNumberByName("'; truncate orb_kx30; --"), renamed.id);
    // Still eight names, so none of the DROP, DELETE and TRUNCATE texts was carried out.
    EXPECT_EQ(db.ListUserNames().size(), std::size(names));
    EXPECT_TRUE(messages().empty());
}

TEST_F(PgUserDb, RenamingToATakenNameIsRefused) {
    UserDatabase db(prompter);
    Open(db);
    ASSERT_GT(db.AddUser("Amy", SomeHash(), 0, base()), 0);
    const int bob = db.AddUser("Bob", SomeHash(), 0, base());
    UserAccount b = *db.FindUserByName("Bob");
    // Differs from Amy only in letter case, so the clash exists in the folded name alone.
    b.userName = "AMY";
    EXPECT_FALSE(db.UpdateUser(b));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{165});
    // Found under the old name with the old ID, so the refused rename changed nothing.
    EXPECT_EQ(db.FindUserNumberByName("bob"), bob);
}

// The password is never a setting: without PGPASSWORD and a password file the server refuses
// with its own text; a libpq password file is enough.
TEST_F(PgUserDb, ThePasswordComesFromThePasswordFileOrTheEnvironment) {
    {
        // Takes the variable away for this block only; the fixture's value comes back at its end.
        ScopedEnv none("PGPASSWORD", nullptr);
        UserDatabase db(prompter);
        Open(db);
        EXPECT_FALSE(db.isOpen());
        const auto shown = messages();
        // Opening reports the refusal once, and the listing after it must not need a password
        // either.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("password"), std::string::npos) << shown[0];
        EXPECT_TRUE(db.ListUsers().empty()); // goes on without users
    }
    prompter.clear();
    const fs::path passFile = tmp / "pgpass";
    {
        std::ofstream f(passFile);
        // The form libpq reads is host:port:database:user:password, with * standing for any
        // database.
        f << "127.0.0.1:" << pg_->port() << ":*:" << PgCluster::kRole << ":" << PgCluster::kPassword
          << "\n";
    }
    // libpq ignores a password file that group or others can read.
    fs::permissions(passFile, fs::perms::owner_read | fs::perms::owner_write);
    ScopedEnv none("PGPASSWORD", nullptr);
    // Replaces the path to nowhere set by the fixture. Both variables are declared before db, so
    // they stay in force until its connection is closed.
    ScopedEnv file("PGPASSFILE", passFile.string());
    UserDatabase db(prompter);
    Open(db);
    EXPECT_TRUE(db.isOpen());
    EXPECT_GT(db.AddUser("Amy", SomeHash(), 0, base()), 0);
    EXPECT_TRUE(messages().empty());
}

// A server that goes away fails the next operation with its text, and every one after it until
// it is back; then the connection is made again by itself.
TEST_F(PgUserDb, ALostConnectionIsReportedAndMadeAgain) {
    UserDatabase db(prompter);
    Open(db);
    const int amy = db.AddUser("Amy", SomeHash(), 0, base());
    ASSERT_GT(amy, 0);
    // An immediate shutdown breaks the open connection without telling db beforehand.
    ASSERT_TRUE(pg_->Stop());
    EXPECT_TRUE(db.ListUsers().empty());
    EXPECT_EQ(db.FindUserNumberByName("amy"), -1);
    EXPECT_EQ(db.AddUser("Bob", SomeHash(), 0, base()), -1);
    EXPECT_FALSE(db.DeleteUser(amy));
    const auto shown = messages();
    // At least one message for each of the four operations; a failed attempt to connect again may
    // add more.
    ASSERT_GE(shown.size(), 4u);
    for (const auto& text : shown)
        EXPECT_FALSE(text.empty());
    prompter.clear();
    // Comes back on the same port with the same data, so the location db already holds is still
    // right.
    ASSERT_TRUE(pg_->Start());
    // Open is not called again: the operation itself has to make the new connection, and Amy's ID
    // must have survived.
    EXPECT_EQ(db.FindUserNumberByName("amy"), amy);
    EXPECT_GT(db.AddUser("Bob", SomeHash(), 0, base()), amy);
    EXPECT_TRUE(messages().empty());
}

// kx30ctl users add in a program folder whose System.ini names the server.
pid_t SpawnAdd(const fs::path& folder, const std::string& name, const std::string& tag) {
    // Gives back the child's process ID at once without waiting, which is what lets many adds
    // overlap. The caller must pass each one to ExitStatus.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // The names are relative to the folder entered above. With tag "3" the child reads its
        // password from pw-3 and writes to out-3 and err-3, so children running together do not
        // mix their output.
        const int in = ::open(("pw-" + tag).c_str(), O_RDONLY);
        const int out = ::open(("out-" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(("err-" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execl(KX30CTL, KX30CTL, "users", "add", name.c_str(), "--password-stdin",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits for the child to end and gives its exit code, or -1 if a signal ended it.
int ExitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Twenty adds at the same moment into a server without the table: one name in three spellings
// makes exactly one user, the others are refused with MESSAGE/165; then twenty distinct names make
// twenty users with twenty IDs.
TEST_F(PgUserDb, TwentyConcurrentKx30ctlAdds) {
    {
        // Closed at the end of the block, so the settings are complete before a child reads them.
        // They hold no password; the children take it from the inherited PGPASSWORD.
        std::ofstream ini(tmp / "System.ini");
        ini << pg_->settingsText();
    }
    // Writes all the password files first, then starts the twenty processes one after another, and
    // waits only when all are running. Waiting inside the starting loop would run them in turn and
    // test no race at all.
    const auto race = [&](const std::function<std::string(int)>& name) {
        std::vector<pid_t> pids;
        for (int i = 0; i < 20; ++i) {
            std::ofstream(tmp / ("pw-" + std::to_string(i))) << "pw-" << i << "\n";
        }
        for (int i = 0; i < 20; ++i)
            pids.push_back(SpawnAdd(tmp.path(), name(i), std::to_string(i)));
        std::vector<int> status;
        for (pid_t pid : pids)
            status.push_back(ExitStatus(pid));
        return status;
    };
    // Taken in turn by i % 3: add 0 uses Bob, 1 bob, 2 BOB, 3 Bob again. Which spelling wins is
    // left open.
    const char* spellings[] = {"Bob", "bob", "BOB"};
    const auto same = race([&](int i) { return std::string(spellings[i % 3]); });
    int ok = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string err = ReadBytes(tmp / ("err-" + std::to_string(i)));
        // A loser must end with 1 and the text for a taken name; a crash or a database error would
        // show another status or text.
        if (same[i] == 0)
            ++ok;
        else
            EXPECT_TRUE(same[i] == 1 && err.find("The name is exist") != std::string::npos)
                << "add " << i << " ended with " << same[i] << ": " << err;
    }
    EXPECT_EQ(ok, 1);

    // Uses the tags 0 to 19 again, so the files of the first race are overwritten. The table
    // exists by now, so this race is about the IDs.
    const auto distinct = race([](int i) { return "user-" + std::to_string(i); });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(distinct[i], 0) << ReadBytes(tmp / ("err-" + std::to_string(i)));

    PgRaw raw(*pg_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM ORB_KX30 WHERE name_key = 'bob'"),
              std::vector<std::string>{"1"});
    const auto ids = raw.column("SELECT ID FROM ORB_KX30");
    // One user from the first race and twenty from the second.
    EXPECT_EQ(ids.size(), 21u);
    // A set drops duplicates, so equal sizes mean that no two users share an ID.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    // Each of the 21 stored values must be a hash, not the password read from standard input.
    EXPECT_EQ(raw.column("SELECT count(*) FROM ORB_KX30 WHERE UserPassWord LIKE '$argon2id$%'"),
              std::vector<std::string>{"21"});
    // kx30ctl users list reads the same server.
    const pid_t list = ::fork();
    // Only standard output is redirected, so an error of the child appears in the test's own
    // output.
    if (list == 0) {
        if (::chdir(tmp.path().c_str()) != 0)
            ::_exit(126);
        const int out = ::open("list.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::execl(KX30CTL, KX30CTL, "users", "list", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(ExitStatus(list), 0);
    const std::string listed = ReadBytes(tmp / "list.txt");
    // One line for each user, so the count of line ends is the count of users.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 21);
    EXPECT_FALSE(fs::exists(tmp / UserDatabase::kFileName)); // no file was made beside it
}

// A table another session holds locked: kx30ctl users list and the window's start-up (the
// database opened and its users listed, as the main window does) fail within DBTIMEOUT with the
// server's text, once, instead of waiting for the lock.
TEST_F(PgUserDb, ALockedTableFailsWithinTheTimeOut) {
    {
        UserDatabase db(prompter);
        Open(db);
        ASSERT_GT(db.AddUser("Amy", SomeHash(), 0, base()), 0);
    }
    PgRaw holder(*pg_);
    holder.column("BEGIN");
    holder.column("LOCK TABLE orb_kx30 IN ACCESS EXCLUSIVE MODE");
    constexpr int kSeconds = 2;
    using Clock = std::chrono::steady_clock;

    {
        std::ofstream ini(tmp / "System.ini");
        ini << pg_->settingsText() << "DBTIMEOUT=" << kSeconds << "\n";
    }
    const auto listStarted = Clock::now();
    const pid_t list = ::fork();
    if (list == 0) {
        if (::chdir(tmp.path().c_str()) != 0)
            ::_exit(126);
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::execl(KX30CTL, KX30CTL, "users", "list", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(ExitStatus(list), 1);
    const auto listTook = Clock::now() - listStarted;
    EXPECT_GE(listTook, std::chrono::milliseconds(kSeconds * 1000 - 100));
    EXPECT_LT(listTook, std::chrono::seconds(kSeconds + 3));
    EXPECT_NE(ReadBytes(tmp / "err.txt").find("canceling statement due to"), std::string::npos)
        << ReadBytes(tmp / "err.txt");

    UserDatabaseLocation where = pg_->location();
    where.timeoutSeconds = kSeconds;
    const auto started = Clock::now();
    UserDatabase db(prompter);
    db.Open(where);
    EXPECT_TRUE(db.ListUserNames().empty());
    const auto took = Clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(kSeconds + 3));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("canceling statement due to"), std::string::npos) << messages()[0];
}

// KX30_DIAGNOSIS held locked by another session: the look for the kept diagnosis and the store
// fail within DBTIMEOUT and say so (MESSAGE/1971, 1972 with the server's text). kx30ctl report
// refuses before writing when it cannot read the kept one, and with --diagnosis-file (nothing to
// read) writes the PDF and exits 1 when it cannot keep it. A NUL byte in the diagnosis is refused
// with MESSAGE/1973 instead of the server's "unterminated quoted string".
TEST_F(PgUserDb, KeptDiagnosesOnALockedTableAreReported) {
    const std::string key = "1.dt\t2011-03-05 08:15";
    DiagnosisNote note;
    note.physician = "Dr Wang";
    note.result = "Mild.";
    {
        UserDatabase db(prompter);
        Open(db);
        ASSERT_TRUE(db.StoreReportDiagnosis(12, key, note));
        note.result = std::string("Mild.\0secret", 12);
        EXPECT_FALSE(db.StoreReportDiagnosis(12, key, note));
        ASSERT_EQ(prompter.shownIds(), std::vector<int>{1973});
        prompter.clear();
        note.result = "Mild.";
    }
    constexpr int kSeconds = 2;
    {
        std::ofstream ini(tmp / "System.ini");
        ini << pg_->settingsText() << "DBTIMEOUT=" << kSeconds << "\n";
    }
    fs::create_directories(tmp / "Case" / "12");
    CaseHeader h = DefaultCaseHeader();
    h.number = 1;
    h.plausible = 1;
    SetFieldText(h.dateTime, "2011-03-05 08:15");
    SetFieldText(h.fileName, "1.dt");
    ASSERT_TRUE(WriteCaseHeader(tmp / "Case" / "12", h));
    ASSERT_TRUE(AppendCaseResults(tmp / "Case" / "12", "1.dt",
                                  CaseResults{3.0, 2.5, 6.0, 83, 5, 4, 2, 3, 0, 0}));
    tmp.write("note.txt", "Severe.");

    PgRaw holder(*pg_);
    holder.column("BEGIN");
    holder.column("LOCK TABLE kx30_diagnosis IN ACCESS EXCLUSIVE MODE");
    UserDatabaseLocation where = pg_->location();
    where.timeoutSeconds = kSeconds;
    UserDatabase db(prompter);
    db.Open(where);
    const KeptDiagnosis kept = db.FindReportDiagnosis(12, key);
    EXPECT_TRUE(kept.failed);
    EXPECT_FALSE(db.StoreReportDiagnosis(12, key, note));
    ASSERT_EQ(prompter.shownIds(), (std::vector<int>{1971, 1972}));
    for (const auto& shown : prompter.shown())
        EXPECT_NE(shown.text.suffix.find("canceling statement due to"), std::string::npos)
            << shown.text.suffix;

    const auto report = [&](std::vector<const char*> extra) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(tmp.path().c_str()) != 0)
                ::_exit(126);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            std::vector<const char*> argv{KX30CTL,  "report", "--folder", "Case/12",
                                          "--user", "Li",     "--pdf",    "out.pdf"};
            argv.insert(argv.end(), extra.begin(), extra.end());
            argv.push_back(nullptr);
            ::execv(KX30CTL, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        return ExitStatus(pid);
    };
    const LanguageTable texts;
    EXPECT_EQ(report({}), 1);
    EXPECT_NE(ReadBytes(tmp / "err.txt").find(texts.text("MESSAGE", 1971)), std::string::npos)
        << ReadBytes(tmp / "err.txt");
    EXPECT_FALSE(fs::exists(tmp / "out.pdf"));
    EXPECT_EQ(report({"--diagnosis-file", "note.txt"}), 1);
    EXPECT_NE(ReadBytes(tmp / "err.txt").find(texts.text("MESSAGE", 1972)), std::string::npos)
        << ReadBytes(tmp / "err.txt");
    EXPECT_TRUE(fs::exists(tmp / "out.pdf"));
    holder.column("ROLLBACK");
    fs::remove(tmp / "out.pdf");
    EXPECT_EQ(report({"--diagnosis-file", "note.txt"}), 0) << ReadBytes(tmp / "err.txt");
    PgRaw raw(*pg_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM KX30_DIAGNOSIS WHERE Result = 'Severe.'"),
              std::vector<std::string>{"1"});
}

// kx30ctl with the arguments, in `folder`, its output in out-TAG and err-TAG there.
pid_t SpawnCtl(const fs::path& folder, std::vector<std::string> args, const std::string& tag) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int out = ::open(("out-" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(("err-" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(KX30CTL)};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(KX30CTL, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The FHIR stand-in of tests/export/fhir, on a port of its own, stopped at the end.
class FhirStandIn {
public:
    explicit FhirStandIn(const fs::path& log) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            const std::string script =
                std::string(KX30_SOURCE_DIR) + "/tests/export/fhir/fhir_server.py";
            ::execlp("python3", "python3", script.c_str(), "accept", log.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[32] = {};
        std::string port;
        for (ssize_t n; (n = ::read(fds[0], buf, 1)) == 1 && buf[0] != '\n';)
            port += buf[0];
        ::close(fds[0]);
        url_ = "http://127.0.0.1:" + port + "/fhir";
    }
    ~FhirStandIn() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

// Eight workstations of one database start their first FHIR export at the same moment, on a
// server where the database has no identifier system yet: one is made, every Bundle carries it,
// and the two workstations that post their user 1 post one patient.
TEST_F(PgUserDb, WorkstationsOfOneDatabaseShareOneIdentifierSystemAndPostOnePatient) {
    constexpr int kStations = 8;
    std::vector<fs::path> stations;
    for (int i = 0; i < kStations; ++i) {
        const fs::path s = tmp / ("station-" + std::to_string(i));
        fs::create_directories(s / "Case" / "1");
        std::ofstream(s / "System.ini") << pg_->settingsText();
        CaseRecord rec;
        rec.header = DefaultCaseHeader();
        rec.header.number = 1;
        SetFieldText(rec.header.fileName, "1.dt");
        SetFieldText(rec.header.dateTime, "2026-05-03 10:15");
        SetFieldText(rec.header.deviceSerial, "SN1001");
        rec.results.fvc = 4.35;
        rec.results.fev1 = 2.61;
        ASSERT_TRUE(WriteCaseHeader(s / "Case" / "1", rec.header));
        ASSERT_TRUE(AppendCaseResults(s / "Case" / "1", "1.dt", rec.results));
        stations.push_back(s);
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < kStations; ++i)
        pids.push_back(SpawnCtl(stations[i], {"export", "--fhir", "Case/1", "--user", "Ann"}, "x"));
    std::set<std::string> systems;
    for (int i = 0; i < kStations; ++i) {
        EXPECT_EQ(0, ExitStatus(pids[i])) << ReadBytes(stations[i] / "err-x");
        const auto bundle = nlohmann::json::parse(ReadBytes(stations[i] / "out-x"), nullptr, false);
        ASSERT_FALSE(bundle.is_discarded()) << i;
        const auto& patient = bundle["entry"][0]["resource"];
        EXPECT_EQ("1", patient["identifier"][0]["value"]);
        systems.insert(patient["identifier"][0]["system"].get<std::string>());
    }
    PgRaw raw(*pg_);
    EXPECT_EQ(raw.column("SELECT count(*) FROM kx30_setting"), std::vector<std::string>{"1"});
    EXPECT_EQ(systems, std::set<std::string>{raw.column("SELECT Value FROM kx30_setting")[0]});

    FhirStandIn server(tmp / "fhir.log");
    ASSERT_NE("http://127.0.0.1:/fhir", server.url());
    for (int i = 0; i < 2; ++i) {
        const pid_t post = SpawnCtl(
            stations[i], {"export", "--fhir", "Case/1", "--user", "Ann", "--post", server.url()},
            "post");
        EXPECT_EQ(0, ExitStatus(post)) << ReadBytes(stations[i] / "err-post");
    }
    // The second workstation finds the patient, the device and the test of the first.
    EXPECT_NE(std::string::npos,
              ReadBytes(stations[1] / "out-post").find("\n0 created, 13 already there\n"))
        << ReadBytes(stations[1] / "out-post");
}

} // namespace
