#include "users/UserDatabase.h"

#include "base/Prompter.h"
#include "users/UserFields.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace {
// The declared lengths are documentation only for SQLite. UserPassWord holds a hash string
// (up to 127 characters), so it is wider than a typed password would need.
constexpr const char* kCreateTable =
    "CREATE TABLE ORB_KX30(ID INTEGER PRIMARY KEY AUTOINCREMENT, UserName varchar(50), "
    "UserPassWord varchar(128), PassWordFlag INTEGER, CasePath varchar(200), name_key TEXT)";
constexpr const char* kCreateIndex = "CREATE INDEX ORB_KX30_name_key ON ORB_KX30(name_key)";
constexpr const char* kColumns = "ID, UserName, UserPassWord, PassWordFlag, CasePath";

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
}

// A table made elsewhere with only the classic columns has no folded key: add it and fill it,
// so that its users can be found by name.
void UserDatabase::AddMissingNameKey(QSqlDatabase& db) {
    QSqlQuery info(db);
    if (!info.exec("PRAGMA table_info(ORB_KX30)"))
        return; // the lookups will report the engine's text
    while (info.next())
        if (info.value(1).toString() == "name_key")
            return;
    info.finish();
    QSqlQuery q(db);
    bool ok = db.transaction() && q.exec("ALTER TABLE ORB_KX30 ADD COLUMN name_key TEXT") &&
              q.exec("SELECT ID, UserName FROM ORB_KX30");
    std::vector<std::pair<int, QString>> rows;
    while (ok && q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toString());
    q.finish();
    QSqlQuery set(db);
    ok = ok && set.prepare("UPDATE ORB_KX30 SET name_key = ? WHERE ID = ?");
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        set.addBindValue(NameKey(rows[i].second.toStdString()));
        set.addBindValue(rows[i].first);
        ok = set.exec();
    }
    ok = ok && q.exec("CREATE INDEX IF NOT EXISTS ORB_KX30_name_key ON ORB_KX30(name_key)");
    if (!ok || !db.commit()) {
        const QSqlError e = set.lastError().isValid() ? set.lastError()
                            : q.lastError().isValid() ? q.lastError()
                                                      : db.lastError();
        db.rollback();
        fail(ErrorText(e));
    }
}

void UserDatabase::Open(const std::filesystem::path& file, Options options) {
    // 1. Create the file when it is missing; an empty file is an empty database. Appending
    //    never truncates a file that appeared in the meantime.
    std::error_code ec;
    if (!options.readOnly && !std::filesystem::exists(file, ec)) {
        errno = 0;
        std::ofstream create(file, std::ios::binary | std::ios::app);
        if (!create) {
            const int err = errno;
            fail(file.string() + ": " +
                 (err ? std::generic_category().message(err) : std::string("cannot be created")));
        }
    }

    // 2. Open the connection.
    const QString name = QString::fromStdString(connection_);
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

    if (present && !options.readOnly)
        AddMissingNameKey(db);

    // 4. Create the table and its lookup index together.
    if (!present) {
        QSqlQuery q(db);
        const bool ok = db.transaction() && q.exec(kCreateTable) && q.exec(kCreateIndex);
        if (!ok || !db.commit()) {
            const QSqlError e = q.lastError().isValid() ? q.lastError() : db.lastError();
            db.rollback();
            fail(ErrorText(e));
        }
    }
}

std::vector<UserAccount> UserDatabase::ListUsers() {
    std::vector<UserAccount> users;
    QSqlQuery q(QSqlDatabase::database(QString::fromStdString(connection_), false));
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
    if (name.empty())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(QString::fromStdString(connection_), false));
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
    if (user.id == -1)
        return false;
    QSqlQuery q(QSqlDatabase::database(QString::fromStdString(connection_), false));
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
        fail(ErrorText(q.lastError()));
        return false;
    }
    return q.numRowsAffected() > 0;
}

int UserDatabase::AddUser(std::string_view name, std::string_view passWordHash, int passWordFlag,
                          std::string_view casePath) {
    QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(connection_), false);
    if (!db.transaction()) {
        fail(ErrorText(db.lastError()));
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
        if (!q.prepare("INSERT INTO ORB_KX30(UserName, UserPassWord, PassWordFlag, name_key) "
                       "VALUES(?, ?, ?, ?)"))
            return abandon(q.lastError());
        q.addBindValue(Q(name));
        q.addBindValue(Q(passWordHash));
        q.addBindValue(passWordFlag != 0 ? 1 : 0);
        q.addBindValue(NameKey(name));
        if (!q.exec())
            return abandon(q.lastError());
        id = q.lastInsertId().toInt();
    }

    // The base folder one level deep, the row's CasePath, then the user's own folder; a folder
    // that cannot be made stays missing (the download reports a missing case folder).
    std::error_code ec;
    std::filesystem::create_directory(PathFromUtf8(casePath), ec);
    {
        QSqlQuery q(db);
        if (!q.prepare("UPDATE ORB_KX30 SET CasePath = ? WHERE ID = ?"))
            return abandon(q.lastError());
        q.addBindValue(Q(casePath));
        q.addBindValue(id);
        if (!q.exec())
            return abandon(q.lastError());
    }
    std::filesystem::create_directory(UserCaseFolder(casePath, id), ec);
    if (!db.commit())
        return abandon(db.lastError());
    return id;
}

bool UserDatabase::DeleteUser(int id) {
    QSqlQuery q(QSqlDatabase::database(QString::fromStdString(connection_), false));
    const bool ok = q.prepare("DELETE FROM ORB_KX30 WHERE ID = ?");
    if (ok)
        q.addBindValue(id);
    if (!ok || !q.exec()) {
        fail(ErrorText(q.lastError()));
        return false;
    }
    return true;
}
