// The user database's table of test marks: one row per user, case file name and date-time, the
// same on SQLite and on a server. Kept apart from the diagnoses' table so that either can change
// alone.
#include "base/Prompter.h"
#include "users/UserDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace {

constexpr const char* kCreateMarkTable =
    "CREATE TABLE IF NOT EXISTS KX30_TEST_MARK(UserID INTEGER NOT NULL, CaseFile TEXT NOT NULL, "
    "CaseDateTime TEXT NOT NULL, Phase INTEGER NOT NULL DEFAULT 0, "
    "NotAcceptable INTEGER NOT NULL DEFAULT 0, UsualComment INTEGER NOT NULL DEFAULT 0, "
    "Comment TEXT, PRIMARY KEY (UserID, CaseFile, CaseDateTime))";
// An upsert both engines know (SQLite since 3.24), as the diagnoses' one.
constexpr const char* kStoreMark =
    "INSERT INTO KX30_TEST_MARK(UserID, CaseFile, CaseDateTime, Phase, NotAcceptable, "
    "UsualComment, Comment) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (UserID, CaseFile, "
    "CaseDateTime) DO UPDATE SET Phase = excluded.Phase, NotAcceptable = excluded.NotAcceptable, "
    "UsualComment = excluded.UsualComment, Comment = excluded.Comment";
constexpr const char* kMarkColumns = "Phase, NotAcceptable, UsualComment, Comment";

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The columns of kMarkColumns from position `at` of the row. A number a newer program wrote that
// this one does not know reads as the nearest it does: a phase other than 1 is baseline, unknown
// reason bits still make the test not acceptable, an unknown usual comment is none.
TestMark MarkOfRow(const QSqlQuery& q, int at) {
    TestMark m;
    m.phase = q.value(at).toInt() == 1 ? TestPhase::PostBronchodilator : TestPhase::Baseline;
    m.notAcceptable = static_cast<std::uint32_t>(q.value(at + 1).toLongLong());
    m.usual = UsualCommentOf(q.value(at + 2).toInt()).value_or(UsualComment::None);
    m.comment = q.value(at + 3).toString().toStdString();
    return m;
}

} // namespace

bool UserDatabase::EnsureMarkTable(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (q.exec(kCreateMarkTable))
        return true;
    fail(q.lastError());
    return false;
}

std::optional<TestMark> UserDatabase::FindTestMark(int userId, const TestMarkKey& key) {
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db))
        return std::nullopt;
    QSqlQuery q(db);
    // Without the table (no mark stored yet) the statement fails: the test is unmarked.
    if (!q.prepare(QString("SELECT %1 FROM KX30_TEST_MARK WHERE UserID = ? AND CaseFile = ? AND "
                           "CaseDateTime = ?")
                       .arg(kMarkColumns)))
        return std::nullopt;
    q.addBindValue(userId);
    q.addBindValue(Utf8(key.first));
    q.addBindValue(Utf8(key.second));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return MarkOfRow(q, 0);
}

TestMarkMap UserDatabase::LoadTestMarks(int userId) {
    TestMarkMap marks;
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db))
        return marks;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString("SELECT CaseFile, CaseDateTime, %1 FROM KX30_TEST_MARK WHERE UserID = ?")
                       .arg(kMarkColumns)))
        return marks;
    q.addBindValue(userId);
    if (!q.exec())
        return marks;
    while (q.next())
        marks.set({q.value(0).toString().toStdString(), q.value(1).toString().toStdString()},
                  MarkOfRow(q, 2));
    return marks;
}

bool UserDatabase::StoreTestMark(int userId, const TestMarkKey& key, const TestMark& mark) {
    if (key.first.empty())
        return false;
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen() || !Connected(db) || !EnsureMarkTable(db))
        return false;
    QSqlQuery q(db);
    if (!q.prepare(kStoreMark)) {
        fail(q.lastError());
        return false;
    }
    q.addBindValue(userId);
    q.addBindValue(Utf8(key.first));
    q.addBindValue(Utf8(key.second));
    q.addBindValue(static_cast<int>(mark.phase));
    q.addBindValue(static_cast<qlonglong>(mark.notAcceptable));
    q.addBindValue(static_cast<int>(mark.usual));
    q.addBindValue(Utf8(mark.comment));
    if (!q.exec()) {
        fail(q.lastError());
        return false;
    }
    return true;
}
