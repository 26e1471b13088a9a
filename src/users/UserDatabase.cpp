#include "users/UserDatabase.h"

#include "base/FolderFiles.h"
#include "base/Prompter.h"
#include "users/PasswordHash.h"
#include "users/UserFields.h"
#include "users/UserTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <system_error>
#include <utility>
#include <vector>

namespace {
// The declared lengths are documentation only for SQLite. UserPassWord holds a hash string
// (up to 127 characters), so it is wider than a typed password would need.
constexpr const char* kCreateTable =
    "CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, UserName varchar(50), "
    "UserPassWord varchar(128), PassWordFlag INTEGER, CasePath varchar(200), name_key TEXT)";
// One user per folded name, kept by the engine itself.
constexpr const char* kCreateUniqueIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS ORB_KX30_name_unique ON ORB_KX30(name_key)";
// The lookup index of a table that holds duplicates and so cannot have the unique one; and the
// name of the index older versions made.
constexpr const char* kCreateLookupIndex =
    "CREATE INDEX IF NOT EXISTS ORB_KX30_name_key ON ORB_KX30(name_key)";
constexpr const char* kColumns = "ID, UserName, UserPassWord, PassWordFlag, CasePath";
// The same table on a server. The identity's sequence never hands out a number twice, even for a
// row that was rolled back or deleted. Names are unquoted, so the catalogue holds them in lower
// case and every statement here reaches them as written.
constexpr const char* kCreateServerTable =
    "CREATE TABLE IF NOT EXISTS ORB_KX30(ID INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
    "UserName varchar(50), UserPassWord varchar(128), PassWordFlag INTEGER, "
    "CasePath varchar(200), name_key TEXT)";
// Start-ups of several workstations bringing the table up to date take turns on this lock (the
// key is "KX30" in ASCII); it is released with the transaction.
constexpr const char* kServerSchemaLock = "SELECT pg_advisory_xact_lock(1263023920)";

// SQLITE_CONSTRAINT_UNIQUE, and its primary code where extended codes are off; a server's
// SQLSTATE unique_violation.
bool IsUniqueViolation(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == "2067" || code == "23505" ||
           (code == "19" && e.databaseText().contains("UNIQUE"));
}

// A statement the server cancelled at DBTIMEOUT, or a lock it gave up waiting for.
bool IsTimeOut(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == "57014" || code == "55P03";
}

// A write transaction from its start: in a file it waits for other writers (up to the busy
// time-out) instead of failing half-way when two programs change the schema at once; a server
// locks rows as they are written.
bool BeginWrite(QSqlQuery& q, bool server) {
    return q.exec(server ? "BEGIN" : "BEGIN IMMEDIATE");
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// SQLite folds only ASCII, so lookups go through a key folded here: same letters in any case
// and either Unicode composition give the same key.
QString NameKey(std::string_view name) {
    return Q(name).normalized(QString::NormalizationForm_C).toCaseFolded();
}

std::string ErrorText(const QSqlError& e) {
    const std::string text = e.text().trimmed().toStdString();
    return text.empty() ? "Unknown database error" : text;
}

UserAccount ReadAccount(const QSqlQuery& q) {
    UserAccount a;
    a.id = q.value(0).toInt();
    a.userName = q.value(1).toString().toStdString();
    a.userPassWord = q.value(2).toString().toStdString();
    a.passWordFlag = q.value(3).toInt() != 0 ? 1 : 0;
    a.casePath = q.value(4).toString().toStdString();
    return a;
}

std::string NextConnectionName() {
    static std::atomic<unsigned> counter{0};
    return "kx30-users-" + std::to_string(++counter);
}
} // namespace

QString FoldedUserName(std::string_view name) {
    return NameKey(name);
}

UserDatabase::UserDatabase(Prompter& prompter)
    : prompter_(prompter), connection_(NextConnectionName()) {}

UserDatabase::~UserDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connection_), false);
        if (db.isValid())
            db.close();
    }
    // Only after every handle of the connection has gone.
    if (QSqlDatabase::contains(QString::fromStdString(connection_)))
        QSqlDatabase::removeDatabase(QString::fromStdString(connection_));
}

void UserDatabase::fail(const std::string& engineText) {
    prompter_.inform(UiText::Literal(engineText), ErrorCaption());
    CheckConnection();
}

void UserDatabase::failWith(int textId, const std::string& engineText) {
    UiText text = UiText::Of("MESSAGE", textId);
    if (!engineText.empty())
        text = text.withSuffix(engineText);
    prompter_.inform(text, ErrorCaption());
    CheckConnection();
}

bool UserDatabase::RefuseNul(std::initializer_list<std::string_view> texts) {
    for (const std::string_view t : texts)
        if (t.find('\0') != std::string_view::npos) {
            prompter_.inform(UiText::Of("MESSAGE", kTextHoldsNul), ErrorCaption());
            return true;
        }
    return false;
}

QSqlDatabase UserDatabase::connection() {
    return QSqlDatabase::database(QString::fromStdString(connection_), false);
}

bool UserDatabase::Connected(QSqlDatabase& db) {
    if (!server_ || db.isOpen() || !db.isValid())
        return true; // a file, or nothing to connect again (the query reports it)
    open_ = db.open();
    if (!open_) {
        fail(ErrorText(db.lastError()));
        return false;
    }
    // The server may have been reached for the first time only now.
    if (!options_.readOnly) {
        EnsureServerTable(db);
        EnsureDiagnosisTable(db);
        EnsureIdentityTables(db);
        hasTable_ = true;
    }
    return db.isOpen();
}

void UserDatabase::CheckConnection() {
    if (!server_)
        return;
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    if (QSqlQuery q(db); q.exec("SELECT 1"))
        return;
    db.close();
    open_ = false;
}

void UserDatabase::fail(const QSqlError& error) {
    if (IsUniqueViolation(error))
        prompter_.inform(UiText::Of("MESSAGE", kTextNameTaken), ErrorCaption());
    else
        fail(ErrorText(error));
}

// In one write transaction, so that programs opening a new file at the same time neither fail
// nor make the table twice: the table when it is missing, the folded-name column for a table made
// elsewhere with only the classic columns, and the unique index on it.
void UserDatabase::EnsureTable(QSqlDatabase& db) {
    QSqlQuery q(db);
    // A table that is up to date needs no write, so a file that only this user may read, or one
    // that another program is writing, still opens without a message.
    if (q.exec("SELECT name FROM sqlite_master WHERE (type = 'table' AND name = 'ORB_KX30') OR "
               "(type = 'index' AND name = 'ORB_KX30_name_unique')")) {
        int found = 0;
        while (q.next())
            ++found;
        if (found == 2)
            return;
    }
    QSqlError error;
    const auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        error = q.lastError();
        return false;
    };
    if (!BeginWrite(q, false)) {
        fail(q.lastError());
        return;
    }
    // Looked for again inside the transaction: another program may have made it meanwhile. Only
    // the exact name counts; a table of the name in other letter case makes the engine refuse.
    bool present = false;
    bool ok = run("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (ok && q.next())
        present = present || q.value(0).toString() == kTableName;
    bool hasKey = false;
    if (ok && present) {
        ok = run("PRAGMA table_info(ORB_KX30)");
        while (ok && q.next())
            hasKey = hasKey || q.value(1).toString() == "name_key";
    }
    if (ok && !present)
        ok = run(kCreateTable);
    if (ok && present && !hasKey) {
        ok = run("ALTER TABLE ORB_KX30 ADD COLUMN name_key TEXT") &&
             run("SELECT ID, UserName FROM ORB_KX30");
        std::vector<std::pair<int, QString>> rows;
        while (ok && q.next())
            rows.emplace_back(q.value(0).toInt(), q.value(1).toString());
        ok = ok && q.prepare("UPDATE ORB_KX30 SET name_key = ? WHERE ID = ?");
        for (std::size_t i = 0; ok && i < rows.size(); ++i) {
            q.addBindValue(rows[i].second.isEmpty()
                               ? QVariant()
                               : QVariant(NameKey(rows[i].second.toStdString())));
            q.addBindValue(rows[i].first);
            ok = q.exec();
        }
        if (!ok && !error.isValid())
            error = q.lastError();
    }
    // A table that already holds two users of one name keeps them (nothing is changed on a
    // guess); it keeps a plain lookup index and is reported below.
    QStringList duplicates;
    // Rows without a name (the list skips them) have no key, so they are never duplicates.
    if (ok)
        ok = run("UPDATE ORB_KX30 SET name_key = NULL WHERE name_key = ''");
    if (ok && !run(kCreateUniqueIndex)) {
        if (!IsUniqueViolation(error)) {
            ok = false;
        } else {
            error = QSqlError();
            ok = run(kCreateLookupIndex) &&
                 run("SELECT group_concat(UserName, ', ') FROM ORB_KX30 WHERE name_key IS NOT NULL "
                     "GROUP BY name_key "
                     "HAVING count(*) > 1 ORDER BY min(ID)");
            while (ok && q.next())
                duplicates << q.value(0).toString();
        }
    } else if (ok) {
        // The unique index serves the lookups; the plain one of older versions goes.
        ok = run("DROP INDEX IF EXISTS ORB_KX30_name_key");
    }
    EndSchemaChange(db, ok && run("COMMIT"), error, duplicates);
}

// The end of a schema transaction: rolled back with the engine's message when a step failed;
// otherwise users of one name that the table already holds are reported.
void UserDatabase::EndSchemaChange(QSqlDatabase& db, bool committed, const QSqlError& error,
                                   const QStringList& duplicates) {
    if (!committed) {
        QSqlQuery(db).exec("ROLLBACK");
        fail(error.isValid() ? error : db.lastError());
        return;
    }
    if (!duplicates.isEmpty())
        prompter_.inform(UiText::Of("MESSAGE", kTextDuplicateUserNames)
                             .withSuffix(duplicates.join('\n').toStdString()),
                         ErrorCaption());
}

// The server's form of EnsureTable, in one transaction under a lock of its own: the table when
// it is missing, the folded-name column and its keys for a table made elsewhere without it, and
// the unique index, or the plain one where users of one name are already stored (reported).
void UserDatabase::EnsureServerTable(QSqlDatabase& db) {
    QSqlQuery q(db);
    // An up-to-date table needs no write, so a role that may only read and write rows opens it.
    if (q.exec("SELECT to_regclass('orb_kx30') IS NOT NULL AND "
               "to_regclass('orb_kx30_name_unique') IS NOT NULL") &&
        q.next() && q.value(0).toBool())
        return;
    QSqlError error;
    const auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        error = q.lastError();
        return false;
    };
    bool ok = run("BEGIN") && run(kServerSchemaLock) && run(kCreateServerTable) &&
              run("ALTER TABLE ORB_KX30 ADD COLUMN IF NOT EXISTS name_key TEXT") &&
              run("SELECT ID, UserName FROM ORB_KX30 WHERE name_key IS NULL AND UserName <> ''");
    std::vector<std::pair<int, QString>> rows;
    while (ok && q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toString());
    if (ok && !rows.empty()) {
        ok = q.prepare("UPDATE ORB_KX30 SET name_key = ? WHERE ID = ?");
        for (std::size_t i = 0; ok && i < rows.size(); ++i) {
            q.addBindValue(NameKey(rows[i].second.toStdString()));
            q.addBindValue(rows[i].first);
            ok = q.exec();
        }
        if (!ok)
            error = q.lastError();
    }
    ok = ok && run("UPDATE ORB_KX30 SET name_key = NULL WHERE name_key = ''") &&
         run("SELECT string_agg(UserName, ', ' ORDER BY ID) FROM ORB_KX30 "
             "WHERE name_key IS NOT NULL GROUP BY name_key HAVING count(*) > 1 ORDER BY min(ID)");
    QStringList duplicates;
    while (ok && q.next())
        duplicates << q.value(0).toString();
    if (ok && duplicates.isEmpty())
        ok = run(kCreateUniqueIndex) && run("DROP INDEX IF EXISTS ORB_KX30_name_key");
    else if (ok)
        ok = run(kCreateLookupIndex);
    EndSchemaChange(db, ok && run("COMMIT"), error, duplicates);
}

// A password column that holds what is not a hash holds the password as typed (a table of an
// older program). It is replaced by its hash, so that the user logs in as before and no clear
// password stays in the file. Hashing is slow, so it happens before the write transaction; a row
// changed meanwhile by another program is left to that program.
void UserDatabase::HashClearPasswords(QSqlDatabase& db) {
    struct Clear {
        int id;
        QVariant stored; // NULL stays NULL, so that the row is found again by it
        std::string hash;
    };
    std::vector<Clear> clear;
    {
        QSqlQuery q(db);
        if (!q.exec("SELECT ID, UserPassWord FROM ORB_KX30")) {
            // A table locked past DBTIMEOUT: said once, and the run goes on without users
            // rather than waiting that long again for every lookup.
            if (IsTimeOut(q.lastError())) {
                fail(q.lastError());
                timedOut_ = true;
            }
            return; // a damaged table; the lookups report it
        }
        while (q.next()) {
            const QVariant stored = q.value(1);
            if (!IsPasswordHash(stored.toString().toStdString()))
                clear.push_back({q.value(0).toInt(), stored, {}});
        }
    }
    if (clear.empty())
        return;
    for (Clear& c : clear) {
        std::string typed = c.stored.toString().toStdString();
        const std::optional<std::string> hash = HashPassword(typed);
        sodium_memzero(typed.data(), typed.size());
        if (!hash) {
            prompter_.inform(UiText::Of("MESSAGE", kTextPasswordNotStored), ErrorCaption());
            return;
        }
        c.hash = *hash;
    }
    QSqlQuery q(db);
    // The freed bytes of the old values are overwritten, not left in the file's free space.
    if (!server_)
        q.exec("PRAGMA secure_delete = ON");
    bool ok = BeginWrite(q, server_) &&
              q.prepare(server_ ? "UPDATE ORB_KX30 SET UserPassWord = ? WHERE ID = ? AND "
                                  "UserPassWord IS NOT DISTINCT FROM ?"
                                : "UPDATE ORB_KX30 SET UserPassWord = ? WHERE ID = ? AND "
                                  "UserPassWord IS ?");
    for (std::size_t i = 0; ok && i < clear.size(); ++i) {
        q.addBindValue(Q(clear[i].hash));
        q.addBindValue(clear[i].id);
        q.addBindValue(clear[i].stored);
        ok = q.exec();
    }
    const QSqlError error = q.lastError();
    if (!ok || !q.exec("COMMIT")) {
        const QSqlError e = ok ? q.lastError() : error;
        q.exec("ROLLBACK");
        fail(e);
    }
}

void UserDatabase::Open(const UserDatabaseLocation& where, Options options) {
    switch (where.driver) {
    case UserDatabaseLocation::Driver::Sqlite:
        Open(where.file, options);
        return;
    case UserDatabaseLocation::Driver::Psql:
        OpenServer(where, options);
        return;
    case UserDatabaseLocation::Driver::Unknown:
        break;
    }
    server_ = false;
    open_ = false;
    hasTable_ = false;
    fail("DBDRIVER=" + where.driverSetting +
         " in System.ini names no user database: it is SQLITE or PSQL");
}

void UserDatabase::OpenServer(const UserDatabaseLocation& where, Options options) {
    server_ = true;
    options_ = options;
    hasTable_ = true;
    const QString name = QString::fromStdString(connection_);
    if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).driverName() != "QPSQL")
        QSqlDatabase::removeDatabase(name);
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        db.close();
        db.setHostName(Q(where.host));
        db.setPort(where.port > 0 ? where.port : -1);
        db.setDatabaseName(Q(where.name));
        db.setUserName(Q(where.user));
        // No password here: libpq reads ~/.pgpass or PGPASSWORD.
        db.setPassword(QString());
        // The server's notices ("already exists, skipping") are no message for the user. No
        // statement runs or waits for a lock longer than DBTIMEOUT: a table another session
        // holds locked is a failure with the server's text, not a program that hangs.
        const int seconds = where.timeoutSeconds > 0 ? where.timeoutSeconds : 5;
        const QString ms = QString::number(seconds * 1000);
        db.setConnectOptions(QString("connect_timeout=%1;application_name=kx30;"
                                     "options='-c client_min_messages=warning -c "
                                     "statement_timeout=%2 -c lock_timeout=%2'")
                                 .arg(seconds)
                                 .arg(ms));
        open_ = db.open();
        if (!open_) {
            fail(ErrorText(db.lastError()));
            return;
        }
    }
    QSqlDatabase db = connection();
    if (options.readOnly) {
        QSqlQuery q(db);
        if (!q.exec("SELECT to_regclass('orb_kx30') IS NOT NULL") || !q.next()) {
            fail(ErrorText(q.lastError()));
            return;
        }
        hasTable_ = q.value(0).toBool();
        ReadPatientIdSystem(db);
        return;
    }
    EnsureServerTable(db);
    EnsureDiagnosisTable(db);
    EnsureIdentityTables(db);
    HashClearPasswords(db);
}

void UserDatabase::Open(const std::filesystem::path& file, Options options) {
    server_ = false;
    options_ = options;
    hasTable_ = true;
    // 1. Create the file when it is missing; an empty file is an empty database. Exclusive, so a
    //    file or link that appeared in the meantime is never truncated or followed; the user's
    //    only (or a shared folder's group's), as the passwords' hashes are in it.
    std::error_code ec;
    if (!options.readOnly && !std::filesystem::exists(file, ec)) {
        UniqueFd create(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (create)
            ApplyModes(create.get(),
                       ModesOfFolder(file.has_parent_path() ? file.parent_path() : "."), false);
        else if (errno != EEXIST)
            fail(file.string() + ": " + std::generic_category().message(errno));
    }

    // 2. Open the connection.
    const QString name = QString::fromStdString(connection_);
    if (QSqlDatabase::contains(name) &&
        QSqlDatabase::database(name, false).driverName() != "QSQLITE")
        QSqlDatabase::removeDatabase(name);
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QSQLITE", name);
        db.close();
        db.setDatabaseName(QString::fromStdString(file.string()));
        QString opts = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs);
        if (options.readOnly)
            opts += ";QSQLITE_OPEN_READONLY";
        db.setConnectOptions(opts);
        open_ = db.open();
        if (!open_)
            fail(ErrorText(db.lastError()));
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);

    // 3. Look for the table, comparing names exactly; on failure take it as present.
    bool present = false;
    {
        QSqlQuery q(db);
        if (!q.exec("SELECT name FROM sqlite_master WHERE type = 'table'")) {
            fail(ErrorText(q.lastError()));
            present = true;
        } else {
            while (!present && q.next())
                present = q.value(0).toString().toStdString() == kTableName;
            if (q.lastError().isValid()) {
                fail(ErrorText(q.lastError()));
                present = true;
            }
        }
    }

    // A reader writes nothing: a file without the table simply has no users.
    if (options.readOnly) {
        hasTable_ = present;
        ReadPatientIdSystem(db);
        return;
    }

    // 4. Create the table, or bring it up to date, and renew what older programs stored.
    EnsureTable(db);
    EnsureDiagnosisTable(db);
    EnsureIdentityTables(db);
    HashClearPasswords(db);
}

std::vector<UserAccount> UserDatabase::ListUsers() {
    std::vector<UserAccount> users;
    if (!hasTable_ || timedOut_)
        return users;
    QSqlDatabase db = connection();
    if (!Connected(db))
        return users;
    QSqlQuery q(db);
    if (!q.exec(QString("SELECT %1 FROM ORB_KX30 ORDER BY ID").arg(kColumns))) {
        fail(ErrorText(q.lastError()));
        return users;
    }
    while (q.next())
        users.push_back(ReadAccount(q));
    if (q.lastError().isValid())
        fail(ErrorText(q.lastError()));
    return users;
}

std::vector<std::string> UserDatabase::ListUserNames() {
    std::vector<std::string> names;
    for (auto& u : ListUsers())
        if (!u.userName.empty())
            names.push_back(std::move(u.userName));
    return names;
}

std::optional<UserAccount> UserDatabase::FindUserByName(std::string_view name) {
    if (name.empty() || !hasTable_ || timedOut_)
        return std::nullopt;
    QSqlDatabase db = connection();
    if (!Connected(db))
        return std::nullopt;
    QSqlQuery q(db);
    if (!q.prepare(QString("SELECT %1 FROM ORB_KX30 WHERE name_key = ? ORDER BY ID LIMIT 1")
                       .arg(kColumns))) {
        fail(ErrorText(q.lastError()));
        return std::nullopt;
    }
    q.addBindValue(NameKey(name));
    if (!q.exec()) {
        fail(ErrorText(q.lastError()));
        return std::nullopt;
    }
    if (q.next())
        return ReadAccount(q);
    if (q.lastError().isValid())
        fail(ErrorText(q.lastError()));
    return std::nullopt;
}

int UserDatabase::FindUserNumberByName(std::string_view name) {
    const auto user = FindUserByName(name);
    return user ? user->id : -1;
}

bool UserDatabase::UpdateUser(const UserAccount& user) {
    if (user.id == -1 || RefuseNul({user.userName, user.userPassWord, user.casePath}))
        return false;
    QSqlDatabase db = connection();
    if (!Connected(db))
        return false;
    QSqlQuery q(db);
    const bool ok = q.prepare("UPDATE ORB_KX30 SET UserName = ?, UserPassWord = ?, "
                              "PassWordFlag = ?, CasePath = ?, name_key = ? WHERE ID = ?");
    if (ok) {
        q.addBindValue(Q(user.userName));
        q.addBindValue(Q(user.userPassWord));
        q.addBindValue(user.passWordFlag != 0 ? 1 : 0);
        q.addBindValue(Q(user.casePath));
        q.addBindValue(NameKey(user.userName));
        q.addBindValue(user.id);
    }
    if (!ok || !q.exec()) {
        fail(q.lastError());
        return false;
    }
    return q.numRowsAffected() > 0;
}

int UserDatabase::AddUser(std::string_view name, std::string_view passWordHash, int passWordFlag,
                          std::string_view casePath) {
    if (RefuseNul({name, passWordHash, casePath}))
        return -1;
    QSqlDatabase db = connection();
    if (!Connected(db))
        return -1;
    if (QSqlQuery begin(db); !BeginWrite(begin, server_)) {
        fail(begin.lastError());
        return -1;
    }
    // Any failure undoes the row, so no user is left without a case path.
    auto abandon = [&](const QSqlError& e) {
        db.rollback();
        fail(ErrorText(e));
        return -1;
    };

    int id = -1;
    {
        QSqlQuery q(db);
        // A server says the new ID in the insert's answer; a file keeps it for the connection.
        const QString insert = "INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, "
                               "name_key) VALUES(?, ?, ?, ?)";
        if (!q.prepare(server_ ? insert + " RETURNING ID" : insert))
            return abandon(q.lastError());
        q.addBindValue(Q(name));
        q.addBindValue(Q(passWordHash));
        q.addBindValue(passWordFlag != 0 ? 1 : 0);
        q.addBindValue(NameKey(name));
        if (!q.exec()) {
            // Another program added the name since the caller looked.
            if (IsUniqueViolation(q.lastError())) {
                db.rollback();
                fail(q.lastError());
                return kNameTaken;
            }
            return abandon(q.lastError());
        }
        if (!server_)
            id = q.lastInsertId().toInt();
        else if (q.next())
            id = q.value(0).toInt();
        else
            return abandon(q.lastError());
    }

    // The base folder one level deep, the row's CasePath, then the user's own folder; a folder
    // that cannot be made stays missing (the download reports a missing case folder).
    MakeFolder(PathFromUtf8(casePath));
    {
        QSqlQuery q(db);
        if (!q.prepare("UPDATE ORB_KX30 SET CasePath = ? WHERE ID = ?"))
            return abandon(q.lastError());
        q.addBindValue(Q(casePath));
        q.addBindValue(id);
        if (!q.exec())
            return abandon(q.lastError());
    }
    MakeFolder(UserCaseFolder(casePath, id));
    if (!db.commit())
        return abandon(db.lastError());
    return id;
}

bool UserDatabase::DeleteUser(int id) {
    QSqlDatabase db = connection();
    if (!Connected(db))
        return false;
    QSqlQuery q(db);
    const bool ok = q.prepare("DELETE FROM ORB_KX30 WHERE ID = ?");
    if (ok)
        q.addBindValue(id);
    if (!ok || !q.exec()) {
        fail(ErrorText(q.lastError()));
        return false;
    }
    ForgetIdentity(db, id);
    return true;
}
