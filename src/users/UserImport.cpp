#include "users/UserImport.h"

#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>
#include <sodium.h>
#include <system_error>

namespace {
struct Existing {
    int id;
    std::string userName;
    QString key;
};

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::size_t CountCases(const std::filesystem::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool numbered =
            name.size() > 3 && name.ends_with(".dt") &&
            std::all_of(name.begin(), name.end() - 3, [](char c) { return c >= '0' && c <= '9'; });
        if (numbered && it->is_regular_file(ec))
            ++n;
    }
    return n;
}

UserImportPlan MakePlan(const std::vector<MdbUserRow>& rows, const std::vector<Existing>& existing,
                        const UserImportOptions& options) {
    using Issue = UserImportPlan::Issue;
    UserImportPlan plan;
    std::map<QString, int> fileKeys; // folded name -> ID of its first row in the file
    std::map<int, bool> fileIds;
    for (const MdbUserRow& r : rows) {
        const std::string id = r.id ? std::to_string(*r.id) : std::string();
        const auto note = [&](Issue issue, std::string other = {}) {
            plan.notes.push_back({issue, r.row, r.userName, id, std::move(other)});
        };
        if (r.userName.empty()) {
            note(Issue::NoName);
            continue;
        }
        if (!r.id || *r.id <= 0) {
            note(Issue::NoId);
            continue;
        }
        if (CheckNewUserName(r.userName) != FieldCheck::Fits) {
            note(Issue::BadName);
            continue;
        }
        const QString key = FoldedUserName(r.userName);
        const auto sameKey = fileKeys.find(key);
        if (sameKey != fileKeys.end() || fileIds.count(*r.id)) {
            note(Issue::DuplicateInFile,
                 std::to_string(sameKey != fileKeys.end() ? sameKey->second : *r.id));
            continue;
        }
        fileKeys.emplace(key, *r.id);
        fileIds.emplace(*r.id, true);
        const auto byId = std::find_if(existing.begin(), existing.end(),
                                       [&](const Existing& e) { return e.id == *r.id; });
        if (byId != existing.end()) {
            if (byId->key == key)
                note(Issue::Present);
            else
                note(Issue::IdTaken, byId->userName);
            continue;
        }
        const auto byName = std::find_if(existing.begin(), existing.end(),
                                         [&](const Existing& e) { return e.key == key; });
        if (byName != existing.end()) {
            note(Issue::NameTaken, std::to_string(byName->id));
            continue;
        }
        ImportedUser u;
        u.id = *r.id;
        u.userName = r.userName;
        u.passWordFlag = r.passWordFlag;
        u.oldCasePath = r.casePath;
        const MappedCasePath mapped =
            MapCasePath(r.casePath, options.caseRoots, options.defaultCaseFolder);
        u.casePath = mapped.casePath;
        u.how = mapped.how;
        const auto chars = CountCharacters(r.passWord);
        u.passWordTooLong = !chars || *chars > kMaxStoredPasswordChars;
        u.caseCount = CountCases(UserCaseFolder(u.casePath, u.id));
        plan.users.push_back(std::move(u));
    }
    return plan;
}

// Fills each "%s" of `text` in order.
std::string Fill(std::string text, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const std::string& v : values) {
        const std::size_t p = text.find("%s", at);
        if (p == std::string::npos) {
            text += " " + v;
            at = text.size();
            continue;
        }
        text.replace(p, 2, v);
        at = p + v.size();
    }
    return text;
}
} // namespace

// The reads and writes of the import on the user database's own connection.
class UserImportWriter {
public:
    static void Inform(UserDatabase& db, const UiText& text) {
        db.prompter_.inform(text, ErrorCaption());
    }

    static bool Read(UserDatabase& db, std::vector<Existing>& out) {
        QSqlDatabase c = db.connection();
        if (!db.Connected(c))
            return false;
        QSqlQuery q(c);
        if (!q.exec("SELECT ID, UserName FROM ORB_KX30 ORDER BY ID")) {
            db.fail(q.lastError());
            return false;
        }
        while (q.next()) {
            const std::string name = q.value(1).toString().toStdString();
            out.push_back({q.value(0).toInt(), name, FoldedUserName(name)});
        }
        return true;
    }

    static ImportOutcome Write(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                               const UserImportOptions& options, UserImportPlan& plan,
                               const std::map<int, std::string>& hashes) {
        QSqlDatabase c = db.connection();
        if (!db.Connected(c))
            return ImportOutcome::Failed;
        QSqlQuery q(c);
        QSqlError error;
        const auto run = [&](const QString& sql) {
            if (q.exec(sql))
                return true;
            error = q.lastError();
            return false;
        };
        // A file waits for other writers from the start; on a server other programs' additions
        // wait until the import has committed, so the check below stays true.
        if (!run(db.server_ ? "BEGIN" : "BEGIN IMMEDIATE")) {
            db.fail(error);
            return ImportOutcome::Failed;
        }
        const auto abandon = [&](ImportOutcome outcome) {
            QSqlQuery(c).exec("ROLLBACK");
            if (outcome == ImportOutcome::Failed && error.isValid())
                db.fail(error);
            return outcome;
        };
        if (db.server_ && !run("LOCK TABLE ORB_KX30 IN SHARE ROW EXCLUSIVE MODE"))
            return abandon(ImportOutcome::Failed);
        std::vector<Existing> existing;
        if (!Read(db, existing))
            return abandon(ImportOutcome::Failed);
        plan = MakePlan(rows, existing, options);
        if (plan.hasConflicts())
            return abandon(ImportOutcome::Conflicts);
        if (plan.users.empty())
            return abandon(ImportOutcome::Imported);

        const QString insert =
            QString("INSERT INTO ORB_KX30(ID, UserName, UserPassWord, PassWordFlag, CasePath, "
                    "name_key) %1 VALUES(?, ?, ?, ?, ?, ?)")
                .arg(db.server_ ? "OVERRIDING SYSTEM VALUE" : "");
        int highest = 0;
        for (const ImportedUser& u : plan.users) {
            const auto hash = hashes.find(u.id);
            if (hash == hashes.end())
                return abandon(ImportOutcome::Failed);
            if (!q.prepare(insert)) {
                error = q.lastError();
                return abandon(ImportOutcome::Failed);
            }
            q.addBindValue(u.id);
            q.addBindValue(Q(u.userName));
            q.addBindValue(Q(hash->second));
            q.addBindValue(u.passWordFlag);
            q.addBindValue(Q(u.casePath));
            q.addBindValue(FoldedUserName(u.userName));
            if (!q.exec()) {
                error = q.lastError();
                return abandon(ImportOutcome::Failed);
            }
            highest = std::max(highest, u.id);
        }
        // The counter past the highest ID: the next user added gets a number never used.
        bool counted = false;
        if (db.server_) {
            counted = run(
                "SELECT setval(pg_get_serial_sequence('orb_kx30', 'id'), GREATEST((SELECT max(ID) "
                "FROM ORB_KX30), COALESCE(pg_sequence_last_value(pg_get_serial_sequence("
                "'orb_kx30', 'id')::regclass), 0)))");
        } else {
            counted = q.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?) "
                                "WHERE name = 'ORB_KX30'");
            q.addBindValue(highest);
            counted = counted && q.exec();
            if (counted && q.numRowsAffected() == 0) {
                counted = q.prepare("INSERT INTO sqlite_sequence(name, seq) VALUES('ORB_KX30', ?)");
                q.addBindValue(highest);
                counted = counted && q.exec();
            }
            if (!counted)
                error = q.lastError();
        }
        if (!counted || !run("COMMIT"))
            return abandon(ImportOutcome::Failed);
        return ImportOutcome::Imported;
    }
};

bool UserImportPlan::hasConflicts() const {
    return std::any_of(notes.begin(), notes.end(), [](const Note& n) {
        return n.issue == Issue::IdTaken || n.issue == Issue::NameTaken ||
               n.issue == Issue::DuplicateInFile;
    });
}

UserImportPlan PlanUserImport(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, bool& readFailed) {
    std::vector<Existing> existing;
    // A database opened for reading that has no table yet has no users.
    readFailed = db.hasTable() && !UserImportWriter::Read(db, existing);
    return MakePlan(rows, existing, options);
}

UserImportPlan PlanUserImport(const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options) {
    return MakePlan(rows, {}, options);
}

ImportOutcome ApplyUserImport(UserDatabase& db, std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, UserImportPlan& plan) {
    // Hashing is slow on purpose, so it happens before the write transaction.
    std::map<int, std::string> hashes;
    for (const ImportedUser& u : plan.users) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const MdbUserRow& r) {
            return r.id == u.id && r.userName == u.userName;
        });
        if (row == rows.end())
            continue;
        auto hash = HashPassword(row->passWord);
        if (!hash) {
            WipePasswords(rows);
            UserImportWriter::Inform(db, UiText::Of("MESSAGE", kTextPasswordNotStored));
            return ImportOutcome::Failed;
        }
        hashes.emplace(u.id, std::move(*hash));
    }
    WipePasswords(rows);
    const ImportOutcome outcome = UserImportWriter::Write(db, rows, options, plan, hashes);
    if (outcome != ImportOutcome::Imported)
        return outcome;
    // As adding a user does it: the base folder one level deep, then the user's own folder.
    for (ImportedUser& u : plan.users) {
        std::error_code ec;
        std::filesystem::create_directory(PathFromUtf8(u.casePath), ec);
        std::filesystem::create_directory(UserCaseFolder(u.casePath, u.id), ec);
        u.caseCount = CountCases(UserCaseFolder(u.casePath, u.id));
    }
    return outcome;
}

std::vector<std::string> DescribeUserImport(const UserImportPlan& plan, const LanguageTable& texts,
                                            bool done) {
    using Issue = UserImportPlan::Issue;
    const auto text = [&](int id) { return texts.text("MESSAGE", id); };
    // Names and folders as the listings show them, so that none can break a line.
    const auto shown = [](const std::string& s) {
        return HasControlCharacter(s) ? EscapeForListing(s) : s;
    };
    std::vector<std::string> lines;
    if (plan.hasConflicts()) {
        lines.push_back(text(kTextImportConflicts));
        for (const auto& n : plan.notes) {
            if (n.issue == Issue::IdTaken)
                lines.push_back(
                    Fill(text(kTextImportIdTaken), {n.id, shown(n.userName), shown(n.other)}));
            else if (n.issue == Issue::NameTaken)
                lines.push_back(
                    Fill(text(kTextImportNameTaken), {n.id, shown(n.userName), shown(n.other)}));
            else if (n.issue == Issue::DuplicateInFile)
                lines.push_back(
                    Fill(text(kTextImportDuplicate), {n.id, shown(n.userName), shown(n.other)}));
        }
        return lines;
    }
    if (plan.users.empty())
        lines.push_back(text(kTextImportNothing));
    else
        lines.push_back(text(done ? kTextImportAdded : kTextImportWillAdd));
    for (const ImportedUser& u : plan.users) {
        const std::string folder = UserCaseFolder(u.casePath, u.id).string();
        lines.push_back(
            Fill(text(kTextImportUserLine), {std::to_string(u.id), shown(u.userName), shown(folder),
                                             std::to_string(u.caseCount)}));
    }
    for (const ImportedUser& u : plan.users) {
        if (u.how == MappedCasePath::How::Defaulted)
            lines.push_back(
                Fill(text(kTextImportUnmapped), {std::to_string(u.id), shown(u.userName),
                                                 shown(u.oldCasePath), shown(u.casePath)}));
        if (u.passWordTooLong)
            lines.push_back(
                Fill(text(kTextImportLongPassword), {std::to_string(u.id), shown(u.userName),
                                                     std::to_string(kMaxStoredPasswordChars)}));
    }
    for (const auto& n : plan.notes) {
        const std::string row = std::to_string(n.row);
        if (n.issue == Issue::NoName)
            lines.push_back(Fill(text(kTextImportNoName), {row}));
        else if (n.issue == Issue::NoId)
            lines.push_back(Fill(text(kTextImportNoId), {row, shown(n.userName)}));
        else if (n.issue == Issue::BadName)
            lines.push_back(Fill(text(kTextImportBadName), {row, shown(n.userName)}));
        else if (n.issue == Issue::Present)
            lines.push_back(Fill(text(kTextImportPresent), {n.id, shown(n.userName)}));
    }
    return lines;
}
