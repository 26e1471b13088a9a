// The user database's table of FHIR posts: one row per user and report cases (as the diagnoses'
// table), the same on SQLite and on a server.
#include "base/Prompter.h"
#include "users/UserDatabase.h"
#include "users/UserTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace {

// The primary key pair is what ON CONFLICT (UserID, ReportCases) in kStorePost relies on; both
// must name the same columns, or the engine rejects the upsert.
constexpr const char* kCreatePostTable =
    "CREATE TABLE IF NOT EXISTS KX30_FHIR_POST(UserID INTEGER NOT NULL, ReportCases TEXT NOT "
    "NULL, TestIdentifier TEXT NOT NULL, ContentHash TEXT NOT NULL, Status TEXT NOT NULL, "
    "PostedAt TEXT NOT NULL, PRIMARY KEY (UserID, ReportCases))";
// An upsert both engines know (SQLite since 3.24), as the diagnoses' one.
constexpr const char* kStorePost =
    "INSERT INTO KX30_FHIR_POST(UserID, ReportCases, TestIdentifier, ContentHash, Status, "
    "PostedAt) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (UserID, ReportCases) DO UPDATE SET "
    "TestIdentifier = excluded.TestIdentifier, ContentHash = excluded.ContentHash, "
    "Status = excluded.Status, PostedAt = excluded.PostedAt";

// An empty std::string still has a non-null data(), so it becomes an empty QString and binds as ''
// rather than as NULL, which the NOT NULL columns would refuse.
QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// SQLite's "no such table", the server's undefined_table: nothing was posted yet.
bool IsMissingTable(const QSqlError& e) {
    // SQLite reports a missing table under its general error code, so there only the message text
    // tells it apart.
    return e.nativeErrorCode() == "42P01" || e.databaseText().contains("no such table");
}

} // namespace

// The result has three forms: a record, nothing kept (no record, failed not set), and failed =
// true after a message, so a caller can tell "never posted" from "could not be read".
KeptFhirPost UserDatabase::FindFhirPost(int userId, const std::string& casesKey) {
    if (casesKey.empty())
        return {};
    QSqlDatabase db = connection();
    // Connected() runs before isOpen() because on a server it may first make a lost connection
    // again.
    if (!db.isValid() || !Connected(db) || !db.isOpen()) {
        failWith(kTextFhirPostUnread, "");
        return {.record = std::nullopt, .failed = true};
    }
    QSqlQuery q(db);
    // A missing table can already fail the prepare, so `ran` carries the failure of either step to
    // the one check below.
    bool ran = q.prepare("SELECT TestIdentifier, ContentHash, Status, PostedAt FROM "
                         "KX30_FHIR_POST WHERE UserID = ? AND ReportCases = ?");
    if (ran) {
        q.addBindValue(userId);
        q.addBindValue(Utf8(casesKey));
        ran = q.exec();
    }
    if (!ran) {
        if (IsMissingTable(q.lastError()))
            return {};
        failWith(kTextFhirPostUnread, q.lastError().text().trimmed().toStdString());
        return {.record = std::nullopt, .failed = true};
    }
    if (!q.next())
        return {};
    // The values are matched by position: the SELECT's column order must stay that of
    // FhirPostRecord's fields, and as all four are strings, a swap would still compile.
    return {.record = FhirPostRecord{
                q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                q.value(2).toString().toStdString(), q.value(3).toString().toStdString()}};
}

bool UserDatabase::StoreFhirPost(int userId, const std::string& casesKey,
                                 const FhirPostRecord& record) {
    if (casesKey.empty() || RefuseNul({casesKey, record.testIdentifier}))
        return false;
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db)) {
        failWith(kTextFhirPostNotKept, "");
        return false;
    }
    QSqlQuery q(db);
    // The table has to exist before the upsert can be prepared. Creating it does nothing when it
    // is there, and the short circuit leaves lastError() describing the step that failed.
    if (!q.exec(kCreatePostTable) || !q.prepare(kStorePost)) {
        failWith(kTextFhirPostNotKept, q.lastError().text().trimmed().toStdString());
        return false;
    }
    // Bound in the order of kStorePost's placeholders. Storing twice for user 7 and the same key
    // leaves one row, holding the second post's four values.
    q.addBindValue(userId);
    q.addBindValue(Utf8(casesKey));
    q.addBindValue(Utf8(record.testIdentifier));
    q.addBindValue(Utf8(record.contentHash));
    q.addBindValue(Utf8(record.status));
    q.addBindValue(Utf8(record.postedAt));
    if (!q.exec()) {
        failWith(kTextFhirPostNotKept, q.lastError().text().trimmed().toStdString());
        return false;
    }
    return true;
}
