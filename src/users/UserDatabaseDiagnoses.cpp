// The user database's table of report diagnoses: one row per user and report cases, the same on
// SQLite and on a server.
#include "base/Prompter.h"
#include "users/UserDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace {

constexpr const char* kCreateDiagnosisTable =
    "CREATE TABLE IF NOT EXISTS KX30_DIAGNOSIS(UserID INTEGER NOT NULL, ReportCases TEXT NOT NULL, "
    "Physician TEXT, DiagnosisDate TEXT, Result TEXT, PRIMARY KEY (UserID, ReportCases))";
// An upsert both engines know (SQLite since 3.24).
constexpr const char* kStoreDiagnosis =
    "INSERT INTO KX30_DIAGNOSIS(UserID, ReportCases, Physician, DiagnosisDate, Result) "
    "VALUES (?, ?, ?, ?, ?) ON CONFLICT (UserID, ReportCases) DO UPDATE SET "
    "Physician = excluded.Physician, DiagnosisDate = excluded.DiagnosisDate, "
    "Result = excluded.Result";

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

void UserDatabase::EnsureDiagnosisTable(QSqlDatabase& db) {
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    // A table already there needs no write, so a database this program may only read and write
    // rows of still opens without a message.
    const bool present = server_ ? q.exec("SELECT to_regclass('kx30_diagnosis') IS NOT NULL") &&
                                       q.next() && q.value(0).toBool()
                                 : q.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'KX30_DIAGNOSIS'") &&
                                       q.next();
    if (present)
        return;
    // Without the table no diagnosis is kept; storing one says why then.
    q.exec(kCreateDiagnosisTable);
}

std::optional<DiagnosisNote> UserDatabase::FindReportDiagnosis(int userId,
                                                               const std::string& casesKey) {
    QSqlDatabase db = connection();
    if (casesKey.empty() || !db.isValid() || !db.isOpen() || !Connected(db))
        return std::nullopt;
    QSqlQuery q(db);
    if (!q.prepare("SELECT Physician, DiagnosisDate, Result FROM KX30_DIAGNOSIS "
                   "WHERE UserID = ? AND ReportCases = ?"))
        return std::nullopt;
    q.addBindValue(userId);
    q.addBindValue(Utf8(casesKey));
    if (!q.exec() || !q.next())
        return std::nullopt;
    DiagnosisNote note;
    SetPhysician(note, q.value(0).toString().toStdString());
    const std::optional<DiagnosisDate> date =
        ParseDiagnosisDate(q.value(1).toString().toStdString());
    if (date)
        note.date = *date;
    SetDiagnosisResult(note, q.value(2).toString().toStdString());
    return note;
}

bool UserDatabase::StoreReportDiagnosis(int userId, const std::string& casesKey,
                                        const DiagnosisNote& note) {
    if (casesKey.empty())
        return false;
    QSqlDatabase db = connection();
    if (!db.isValid() || !Connected(db))
        return false;
    EnsureDiagnosisTable(db);
    QSqlQuery q(db);
    if (!q.prepare(kStoreDiagnosis)) {
        fail(q.lastError());
        return false;
    }
    q.addBindValue(userId);
    q.addBindValue(Utf8(casesKey));
    q.addBindValue(Utf8(note.physician));
    q.addBindValue(Utf8(FormatDiagnosisDate(note.date)));
    q.addBindValue(Utf8(note.result));
    if (!q.exec()) {
        fail(q.lastError());
        return false;
    }
    return true;
}
