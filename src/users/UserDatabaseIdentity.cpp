// The user database's patient identity: the MRN, birth date and names of each user in a table of
// their own (KX30_PATIENT), so that the classic user table stays as older programs know it; and
// the identifier system of user IDs, made at random once per database (KX30_SETTING), so that the
// workstations sharing one database post the same patient and two databases never collide.
#include "base/NameUuid.h"
#include "base/Prompter.h"
#include "users/UserDatabase.h"
#include "users/UserTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <sodium.h>

namespace {

constexpr const char* kCreatePatientTable =
    "CREATE TABLE IF NOT EXISTS KX30_PATIENT(UserID INTEGER PRIMARY KEY, MRN TEXT, "
    "BirthDate TEXT, GivenName TEXT, FamilyName TEXT)";
constexpr const char* kCreateSettingTable =
    "CREATE TABLE IF NOT EXISTS KX30_SETTING(Name TEXT PRIMARY KEY, Value TEXT NOT NULL)";
constexpr const char* kPatientIdSystemName = "PatientIdSystem";
// Two first opens at the same time both try to insert: the first one's value stays, and both
// read it back afterwards (an upsert both engines know, as the marks' one).
constexpr const char* kInsertSystem =
    "INSERT INTO KX30_SETTING(Name, Value) VALUES (?, ?) ON CONFLICT (Name) DO NOTHING";
constexpr const char* kSelectSystem = "SELECT Value FROM KX30_SETTING WHERE Name = ?";
constexpr const char* kStoreIdentity =
    "INSERT INTO KX30_PATIENT(UserID, MRN, BirthDate, GivenName, FamilyName) VALUES "
    "(?, ?, ?, ?, ?) ON CONFLICT (UserID) DO UPDATE SET MRN = excluded.MRN, "
    "BirthDate = excluded.BirthDate, GivenName = excluded.GivenName, "
    "FamilyName = excluded.FamilyName";
constexpr const char* kIdentityColumns = "UserID, MRN, BirthDate, GivenName, FamilyName";
// The lock the schema changes of UserDatabase.cpp take turns on ("KX30" in ASCII).
constexpr const char* kServerSchemaLock = "SELECT pg_advisory_xact_lock(1263023920)";

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "urn:uuid:" and a version-4 UUID from the system's random source.
std::string RandomUrnUuid() {
    Uuid u{};
    if (sodium_init() < 0)
        return {};
    randombytes_buf(u.data(), u.size());
    u[6] = static_cast<std::uint8_t>((u[6] & 0x0f) | 0x40);
    u[8] = static_cast<std::uint8_t>((u[8] & 0x3f) | 0x80);
    return "urn:uuid:" + UuidText(u);
}

// A row's columns of kIdentityColumns from position 1. A birth date that is no date (written by
// hand into the table) is no birth date; one after today (a wrong clock) is kept.
PatientIdentity IdentityOfRow(const QSqlQuery& q) {
    PatientIdentity p;
    p.mrn = q.value(1).toString().toStdString();
    BirthDateProblem problem{};
    p.birthDate = ParseBirthDate(q.value(2).toString().toStdString(), {9999, 12, 31}, problem);
    p.givenName = q.value(3).toString().toStdString();
    p.familyName = q.value(4).toString().toStdString();
    return p;
}

bool IsEmpty(const PatientIdentity& p) {
    return p.mrn.empty() && p.givenName.empty() && p.familyName.empty() && !p.birthDate;
}

} // namespace

void UserDatabase::ReadPatientIdSystem(QSqlDatabase& db) {
    // Nothing of a database opened before on this object is kept.
    patientIdSystem_.clear();
    QSqlQuery q(db);
    // Without the table (a read-only open of an older database) there is none yet.
    if (q.prepare(kSelectSystem)) {
        q.addBindValue(QString(kPatientIdSystemName));
        if (q.exec() && q.next())
            patientIdSystem_ = q.value(0).toString().toStdString();
    }
}

void UserDatabase::EnsureIdentityTables(QSqlDatabase& db) {
    if (!db.isOpen())
        return;
    ReadPatientIdSystem(db);
    if (!patientIdSystem_.empty())
        return;
    const std::string made = RandomUrnUuid();
    QSqlQuery q(db);
    const auto run = [&](const QString& sql) { return q.exec(sql); };
    bool ok = !made.empty() && run(server_ ? "BEGIN" : "BEGIN IMMEDIATE") &&
              (!server_ || run(kServerSchemaLock)) && run(kCreatePatientTable) &&
              run(kCreateSettingTable) && q.prepare(kInsertSystem);
    if (ok) {
        q.addBindValue(QString(kPatientIdSystemName));
        q.addBindValue(Utf8(made));
        ok = q.exec();
    }
    // A database that cannot be written (locked, damaged, read-only) has said so already; the
    // FHIR export then says that there is no system rather than falling back to one that every
    // installation shares.
    if (ok && run("COMMIT"))
        ReadPatientIdSystem(db);
    else
        q.exec("ROLLBACK");
}

PatientIdentity UserDatabase::FindIdentity(int userId) {
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db))
        return {};
    QSqlQuery q(db);
    if (!q.prepare(QString("SELECT %1 FROM KX30_PATIENT WHERE UserID = ?").arg(kIdentityColumns)))
        return {};
    q.addBindValue(userId);
    if (q.exec() && q.next())
        return IdentityOfRow(q);
    return {};
}

bool UserDatabase::StoreIdentity(int userId, const PatientIdentity& p) {
    if (userId < 0 || RefuseNul({p.mrn, p.givenName, p.familyName}))
        return false;
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db))
        return false;
    QSqlQuery q(db);
    bool ok;
    if (IsEmpty(p)) {
        ok = q.prepare("DELETE FROM KX30_PATIENT WHERE UserID = ?");
        if (ok)
            q.addBindValue(userId);
    } else {
        ok = q.prepare(kStoreIdentity);
        if (ok) {
            q.addBindValue(userId);
            q.addBindValue(Utf8(p.mrn));
            q.addBindValue(p.birthDate ? Utf8(BirthDateText(*p.birthDate)) : QString(""));
            q.addBindValue(Utf8(p.givenName));
            q.addBindValue(Utf8(p.familyName));
        }
    }
    if (!ok || !q.exec()) {
        failWith(kTextIdentityNotStored, q.lastError().text().trimmed().toStdString());
        return false;
    }
    return true;
}

void UserDatabase::ForgetIdentity(QSqlDatabase& db, int userId) {
    QSqlQuery q(db);
    // A database without the table keeps no identity to forget.
    if (q.prepare("DELETE FROM KX30_PATIENT WHERE UserID = ?")) {
        q.addBindValue(userId);
        q.exec();
    }
}
