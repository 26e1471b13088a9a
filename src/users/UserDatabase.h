// The user database: one SQLite file next to the program with the table ORB_KX30, one row per
// user; or that table on a PostgreSQL server that the workstations of a clinic share. Every
// operation reports a failure with the engine's own text through the Prompter and is abandoned;
// nothing here throws or keeps a statement open between calls. The folded name is unique in the
// database itself (a unique index), so that two programs adding one name at the same time make one
// user, not two; the loser is told MESSAGE/165.
#pragma once

#include "cases/PatientIdentity.h"
#include "users/DiagnosisArchive.h"
#include "users/FhirPostArchive.h"
#include "users/TestMarkArchive.h"
#include "users/UserAccount.h"
#include "users/UserDatabaseLocation.h"

#include <QStringList>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Prompter;
class QSqlDatabase;

class UserDatabase final : public UserLookup,
                           public DiagnosisArchive,
                           public TestMarkArchive,
                           public FhirPostArchive {
public:
    static constexpr const char* kFileName = "ORB_KX30.db";
    static constexpr const char* kTableName = "ORB_KX30";
    // AddUser's result when another user of that name exists (MESSAGE/165 has been shown).
    static constexpr int kNameTaken = -2;

    struct Options {
        bool readOnly = false;    // listing only: the file is neither created nor written
        int busyTimeoutMs = 2000; // how long to wait for another program's lock
    };

    explicit UserDatabase(Prompter& prompter);
    ~UserDatabase() override;
    UserDatabase(const UserDatabase&) = delete;
    UserDatabase& operator=(const UserDatabase&) = delete;

    // Creates the file when it is missing, opens the connection, looks for the table and creates
    // it when it is absent. Each step runs even when the one before it failed; failures are shown
    // and the program goes on. Writable opens then bring the table up to date in one transaction
    // each, safe against other programs doing the same at the same time: the folded-name column
    // and its unique index (a table that already holds two users of one name keeps them and is
    // reported with MESSAGE/kTextDuplicateUserNames), and passwords stored in the clear by an
    // older program are replaced by their hashes. A read-only open of a file without the table
    // (an empty file, say) writes nothing: it lists no users.
    void Open(const std::filesystem::path& file) { Open(file, Options{}); }
    void Open(const std::filesystem::path& file, Options options);
    // The same for either kind of database. On a server the table is made when missing, as in a
    // new file (start-ups at the same time wait for each other); an unknown driver or a server
    // that cannot be reached is reported once and the program goes on without users. A
    // connection lost later fails the operation that finds it with the server's text; the next
    // operation connects again.
    void Open(const UserDatabaseLocation& where) { Open(where, Options{}); }
    void Open(const UserDatabaseLocation& where, Options options);
    bool isOpen() const { return open_; }
    bool onServer() const { return server_; }
    // False after a read-only open found no user table.
    bool hasTable() const { return hasTable_; }

    // UserName of every row in table order, empty names skipped.
    std::vector<std::string> ListUserNames();
    // Every row in table order (for kx30ctl).
    std::vector<UserAccount> ListUsers();
    // The first user of that name, letter case ignored in every script; none for an empty name
    // (without a query) or on failure.
    std::optional<UserAccount> FindUserByName(std::string_view name);
    // Its ID, or -1.
    int FindUserNumberByName(std::string_view name) override;
    // Writes name, password hash, flag and case path into the row of user.id. Nothing is done
    // for ID -1. False when nothing was written (MESSAGE/165 when another user has the name).
    bool UpdateUser(const UserAccount& user);
    // Adds the row, then makes the base folder (one level) and the user's case folder
    // casePath/ID, and stores casePath. All-or-nothing for the row; a folder that cannot be made
    // is not an error. Returns the new ID, kNameTaken when the name is taken (letter case
    // ignored), or -1. passWordHash is a HashPassword() result.
    int AddUser(std::string_view name, std::string_view passWordHash, int passWordFlag,
                std::string_view casePath);
    // Removes the row of that ID, and the user's identity with it; false on failure.
    bool DeleteUser(int id);

    // The MRN, birth date and names of users, in a table of their own (KX30_PATIENT,
    // UserDatabaseIdentity.cpp) made at a writable open, so that the classic table stays as it
    // is. A database without the table (a read-only open of an older one) keeps none, which is no
    // failure. An empty identity removes the row. A failure to store is shown as
    // MESSAGE/kTextIdentityNotStored with the engine's text.
    PatientIdentity FindIdentity(int userId);
    bool StoreIdentity(int userId, const PatientIdentity& identity);
    // The identifier system of user IDs of this database ("urn:uuid:" and a random UUID), made
    // at the first writable open of a database that has none and kept in it (KX30_SETTING), so
    // that every workstation of a shared database reads the same one. Empty when a read-only
    // open found none, or when it could not be made (the opening's failure has been shown).
    const std::string& patientIdSystem() const { return patientIdSystem_; }

    // The diagnoses of reports, in a table of their own (KX30_DIAGNOSIS) made at a writable open
    // like the users' table; a database where it cannot be made keeps no diagnosis.
    // A table that is not there keeps nothing, and is no failure to read; any other failure is
    // shown as MESSAGE/kTextKeptDiagnosisUnread with the engine's text.
    KeptDiagnosis FindReportDiagnosis(int userId, const std::string& casesKey) override;
    // A failure is shown as MESSAGE/kTextDiagnosisNotKept with the engine's text.
    bool StoreReportDiagnosis(int userId, const std::string& casesKey,
                              const DiagnosisNote& note) override;

    // The marks of tests, in a table of their own (KX30_TEST_MARK, UserDatabaseMarks.cpp) made
    // when the first mark is stored, so that opening a database never needs a write for it; a
    // database without the table has no marks.
    std::optional<TestMark> FindTestMark(int userId, const TestMarkKey& key) override;
    bool StoreTestMark(int userId, const TestMarkKey& key, const TestMark& mark) override;
    TestMarkMap LoadTestMarks(int userId) override;

    // What was posted to the FHIR server per report, in a table of its own (KX30_FHIR_POST,
    // UserDatabaseFhirPosts.cpp) keyed as the diagnoses' and made when the first post is kept; a
    // database without it has posted nothing. A failure to read is shown with the engine's text.
    KeptFhirPost FindFhirPost(int userId, const std::string& casesKey) override;
    bool StoreFhirPost(int userId, const std::string& casesKey,
                       const FhirPostRecord& record) override;

private:
    // The import of users with their own IDs (UserImport.cpp) runs on this connection.
    friend class UserImportWriter;
    void fail(const std::string& engineText);
    // Reports an engine failure: MESSAGE/165 for a name that is taken, else the engine's text.
    void fail(const class QSqlError& error);
    // Shows MESSAGE/`textId` followed by the engine's text (none when empty).
    void failWith(int textId, const std::string& engineText);
    // A text for the database that holds a NUL character is refused with MESSAGE/kTextHoldsNul:
    // a server cuts the statement there, a file would keep what no one typed.
    bool RefuseNul(std::initializer_list<std::string_view> texts);
    void EnsureTable(QSqlDatabase& db);
    void EnsureServerTable(QSqlDatabase& db);
    void EnsureDiagnosisTable(QSqlDatabase& db);
    bool EnsureMarkTable(QSqlDatabase& db);
    void EnsureIdentityTables(QSqlDatabase& db);
    void ReadPatientIdSystem(QSqlDatabase& db);
    void ForgetIdentity(QSqlDatabase& db, int userId);
    void EndSchemaChange(QSqlDatabase& db, bool committed, const class QSqlError& error,
                         const QStringList& duplicates);
    void HashClearPasswords(QSqlDatabase& db);
    void OpenServer(const UserDatabaseLocation& where, Options options);
    // The connection for the next operation; on a server one that was lost is made again first
    // (false, with the server's text shown, when that fails).
    bool Connected(QSqlDatabase& db);
    // After a failed operation on a server: a connection that no longer answers is closed, so that
    // the next operation connects again.
    void CheckConnection();
    QSqlDatabase connection();

    Prompter& prompter_;
    std::string connection_; // the Qt connection name, unique per object
    bool open_ = false;
    bool hasTable_ = true;
    bool timedOut_ = false; // the opening ran into DBTIMEOUT: no lookups for the rest of the run
    bool server_ = false;
    Options options_;
    std::string patientIdSystem_;
};

// The key by which names are compared: letter case ignored in every script, either Unicode
// composition.
QString FoldedUserName(std::string_view name);

// Text of our own in section MESSAGE: users of one name found at open, their names below it.
inline constexpr int kTextDuplicateUserNames = 1192;
