// The user database's table of report diagnoses: one row per user and report cases, the same on
// SQLite and on a server.
#include "base/Prompter.h"
#include "users/UserDatabase.h"
#include "users/UserTexts.h"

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

std::string ErrorText(const QSqlError& e) {
    const std::string text = e.text().trimmed().toStdString();
    return text.empty() ? "Unknown database error" : text;
}

// SQLite's "no such table", the server's undefined_table.
bool IsMissingTable(const QSqlError& e) {
    return e.nativeErrorCode() == "42P01" || e.databaseText().contains("no such table");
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

KeptDiagnosis UserDatabase::FindReportDiagnosis(int userId, const std::string& casesKey) {
    if (casesKey.empty())
        return {};
    QSqlDatabase db = connection();
    if (!db.isValid() || !Connected(db) || !db.isOpen()) {
        // The opening (or the connection just now) said why already.
        failWith(kTextKeptDiagnosisUnread, "");
        return {.note = std::nullopt, .failed = true};
    }
    QSqlQuery q(db);
    bool ran = q.prepare("SELECT Physician, DiagnosisDate, Result FROM KX30_DIAGNOSIS "
                         "WHERE UserID = ? AND ReportCases = ?");
    if (ran) {
        q.addBindValue(userId);
        q.addBindValue(Utf8(casesKey));
        ran = q.exec();
    }
    if (!ran) {
        // A database where the table could not be made keeps none; storing says why.
        if (IsMissingTable(q.lastError()))
            return {};
        failWith(kTextKeptDiagnosisUnread, ErrorText(q.lastError()));
        return {.note = std::nullopt, .failed = true};
    }
    if (!q.next())
        return {};
    DiagnosisNote note;
    SetPhysician(note, q.value(0).toString().toStdString());
    const std::optional<DiagnosisDate> date =
        ParseDiagnosisDate(q.value(1).toString().toStdString());
    if (date)
        note.date = *date;
    SetDiagnosisResult(note, q.value(2).toString().toStdString());
    return {.note = note};
}

bool UserDatabase::StoreReportDiagnosis(int userId, const std::string& casesKey,
                                        const DiagnosisNote& note) {
    if (casesKey.empty() || RefuseNul({casesKey, note.physician, note.result}))
        return false;
    QSqlDatabase db = connection();
    if (!db.isValid() || !Connected(db)) {
        failWith(kTextDiagnosisNotKept, "");
        return false;
    }
    EnsureDiagnosisTable(db);
    QSqlQuery q(db);
    if (!q.prepare(kStoreDiagnosis)) {
        failWith(kTextDiagnosisNotKept, ErrorText(q.lastError()));
        return false;
    }
    q.addBindValue(userId);
    q.addBindValue(Utf8(casesKey));
    q.addBindValue(Utf8(note.physician));
    q.addBindValue(Utf8(FormatDiagnosisDate(note.date)));
    q.addBindValue(Utf8(note.result));
    if (!q.exec()) {
        failWith(kTextDiagnosisNotKept, ErrorText(q.lastError()));
        return false;
    }
    return true;
}
