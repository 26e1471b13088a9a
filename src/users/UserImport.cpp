/*
 * Brings users read from a foreign user file into the user database, first as a plan and then for
 * real. MakePlan turns the rows into users to add and notes on what stands in the way, writing
 * nothing. ApplyUserImport hashes the passwords of a plan, wipes them from the rows and hands over
 * to Write, which opens a transaction, reads the database and plans again, and carries out that
 * second plan. Folders and copied files lie outside the transaction, so they are recorded in
 * MadeOnDisk and removed when it is abandoned. DescribeUserImport turns a plan, before or after,
 * into lines of text.
 */
#include "users/UserImport.h"

#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "users/PasswordHash.h"
#include "users/PasswordHashBatch.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserFolders.h"
#include "users/UserTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>
#include <set>
#include <sodium.h>
#include <system_error>
#include <unistd.h>

namespace {
struct Existing {
    int id;
    std::string userName;
    // The folded form of userName, worked out by Read with the function MakePlan uses on the rows,
    // so the two can be compared directly.
    QString key;
    std::string casePath;
};

// What the database holds that an import depends on.
struct Known {
    std::vector<Existing> users;
    std::map<std::pair<int, QString>, int> imported; // (old ID, folded name) -> ID here
    int counter = 0;                                 // the highest ID the table has given
};

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string Utf8(const std::filesystem::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// Counts regular files whose name is decimal digits and ".dt": "12.dt" counts, "a1.dt" and a bare
// ".dt" do not. A folder that is missing or cannot be opened gives 0.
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

bool HasNul(const MdbUserRow& r) {
    const auto nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    return nul(r.userName) || nul(r.passWord) || nul(r.casePath);
}

// Takes the rows in order and leaves each at the first test that settles it, so the order of the
// tests decides which note a row gets. It looks at the disk but changes nothing there, which lets
// Write run it a second time.
UserImportPlan MakePlan(const std::vector<MdbUserRow>& rows, const Known& known,
                        const UserImportOptions& options) {
    using Issue = UserImportPlan::Issue;
    namespace fs = std::filesystem;
    UserImportPlan plan;
    plan.newIds = options.newIds;
    const std::vector<Existing>& existing = known.users;
    std::map<QString, int> fileKeys; // folded name -> ID of its first row in the file
    std::map<int, bool> fileIds;
    // New IDs are above every ID given so far and never an ID of the file, so that no old case
    // folder becomes a new one; nor one whose folder is there already.
    std::set<int> taken;
    // The counter covers users deleted since, the loop those still present. With a counter of 12
    // and a highest ID of 9 the first number tried is 13; if the file itself uses 13, it is 14.
    int nextId = known.counter;
    for (const Existing& e : existing)
        nextId = std::max(nextId, e.id);
    // Rows that are refused further down block their ID as well, since their old case folder may
    // exist.
    for (const MdbUserRow& r : rows)
        if (r.id)
            taken.insert(*r.id);
    // Each call goes on above the number it last gave, so two rows of one plan cannot get the same
    // ID. A link by the folder's name also rules a number out, even one that leads nowhere.
    const auto freeId = [&](const std::string& base) {
        for (;;) {
            ++nextId;
            std::error_code ec;
            if (!taken.count(nextId) &&
                !fs::exists(fs::symlink_status(UserCaseFolder(base, nextId), ec)))
                return nextId;
        }
    };
    for (const MdbUserRow& r : rows) {
        const std::string id = r.id ? std::to_string(*r.id) : std::string();
        // What `other` holds depends on the issue: the name of the present owner for IdTaken, an
        // ID for NameTaken, the root for FolderOutside. DescribeUserImport relies on these
        // pairings.
        const auto note = [&](Issue issue, std::string other = {}, std::string folder = {}) {
            plan.notes.push_back(
                {issue, r.row, r.userName, id, std::move(other), std::move(folder)});
        };
        // Before anything else: the old program's text ended at a NUL, so what follows it is
        // not what the user typed there.
        if (HasNul(r)) {
            note(Issue::NulByte);
            continue;
        }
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
        // A clash of names reports the ID of the first row with that name; a clash of IDs alone
        // reports the ID the two rows share.
        if (sameKey != fileKeys.end() || fileIds.count(*r.id)) {
            note(Issue::DuplicateInFile,
                 std::to_string(sameKey != fileKeys.end() ? sameKey->second : *r.id));
            continue;
        }
        // Name and ID are claimed before the row is compared with the database, so a second row
        // like it is a duplicate even when the first turns out to be present already.
        fileKeys.emplace(key, *r.id);
        fileIds.emplace(*r.id, true);
        const auto byId = std::find_if(existing.begin(), existing.end(),
                                       [&](const Existing& e) { return e.id == *r.id; });
        // The same ID with the same folded name is taken as the same user and left alone, also
        // when new IDs are asked for.
        if (byId != existing.end() && byId->key == key) {
            note(Issue::Present);
            continue;
        }
        // Imported under a new ID before: found by its old ID and name, whatever it is called
        // now, as long as that user is still here.
        if (const auto before = known.imported.find({*r.id, key});
            before != known.imported.end() &&
            std::any_of(existing.begin(), existing.end(),
                        [&](const Existing& e) { return e.id == before->second; })) {
            note(Issue::ImportedBefore, std::to_string(before->second));
            continue;
        }
        // With new IDs a taken number does not matter, because the user gets another one; a taken
        // name is a conflict either way.
        if (byId != existing.end() && !options.newIds) {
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
        u.oldId = *r.id;
        u.userName = r.userName;
        u.passWordFlag = r.passWordFlag;
        u.oldCasePath = r.casePath;
        const MappedCasePath mapped =
            MapCasePath(r.casePath, options.caseRoots, options.defaultCaseFolder);
        // Brings the base to one spelling: "/data/cases/" and "/data/./cases" both become
        // "/data/cases". The root "/" keeps its slash.
        std::string base = Utf8(PathFromUtf8(mapped.casePath).lexically_normal());
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        u.casePath = base;
        u.how = mapped.how;
        // Every user needs a root that its folders must stay within. A path kept as it was has
        // none from the mapping, so the program's own case folder is the bound.
        u.root = mapped.how == MappedCasePath::How::Kept
                     ? Utf8(options.defaultCaseFolder.lexically_normal())
                     : mapped.root;
        // Writes the note itself, so the callers need only go on to the next row.
        const auto outside = [&](const fs::path& folder) {
            if (FolderIsWithin(folder, PathFromUtf8(u.root)))
                return false;
            note(Issue::FolderOutside, u.root, Utf8(folder));
            return true;
        };
        // The base is tested before freeId probes for folders below it, so a refused row uses up
        // no new number.
        if (outside(PathFromUtf8(u.casePath)))
            continue;
        u.id = options.newIds ? freeId(u.casePath) : *r.id;
        const fs::path caseFolder = UserCaseFolder(u.casePath, u.id);
        // Tested again with the number added, since that last folder may itself be a link that
        // leads elsewhere.
        if (outside(caseFolder))
            continue;
        if (options.newIds) {
            const fs::path old = UserCaseFolder(u.casePath, u.oldId);
            if (outside(old))
                continue;
            // The file's numbers may be those of users here: their cases stay theirs.
            const auto owner = std::find_if(existing.begin(), existing.end(), [&](const auto& e) {
                const fs::path theirs = UserCaseFolder(e.casePath, e.id);
                // Both directions count: the old folder may lie inside another user's folder or
                // contain it. In either case the user is still added, but without old cases.
                return FolderIsWithin(theirs, old) || FolderIsWithin(old, theirs);
            });
            if (owner != existing.end()) {
                note(Issue::NotCopied, owner->userName, Utf8(old));
            } else if (std::error_code ec; fs::is_directory(old, ec)) {
                // When there is no old folder, copiedFrom stays empty, and MakeFolders takes that
                // as nothing to copy.
                u.copiedFrom = Utf8(old);
                u.caseCount = CountCases(old);
            }
        } else {
            // With the old ID kept, a folder already in place is used as it is, so its cases are
            // counted here rather than copied.
            u.caseCount = CountCases(caseFolder);
        }
        const auto chars = CountCharacters(r.passWord);
        // A mark for the report only; the row is still imported. 19 characters pass, 20 or bytes
        // that are not UTF-8 set it.
        u.passWordTooLong = !chars || *chars > kMaxStoredPasswordChars;
        // Users can share parents that do not exist yet. If "/c" is missing, users 4 and 5 give
        // "/c", "/c/4" and "/c/5", with "/c" listed once.
        for (const fs::path& f : MissingFolders(caseFolder))
            if (std::find(plan.folders.begin(), plan.folders.end(), Utf8(f)) == plan.folders.end())
                plan.folders.push_back(Utf8(f));
        plan.users.push_back(std::move(u));
    }
    return plan;
}

// Fills each "%s" of `text` in order.
std::string Fill(std::string text, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const std::string& v : values) {
        const std::size_t p = text.find("%s", at);
        // A translation with too few marks gets the value at its end instead of losing it.
        if (p == std::string::npos) {
            text += " " + v;
            at = text.size();
            continue;
        }
        text.replace(p, 2, v);
        // Moves past the value, so that a "%s" within a name or folder is not taken for a mark.
        at = p + v.size();
    }
    return text;
}
} // namespace

// Folders and copies an import made, taken away again when it does not commit.
struct MadeOnDisk {
    std::vector<std::filesystem::path> folders;                        // outermost first
    std::vector<std::pair<std::filesystem::path, std::string>> copies; // folder, name

    // Copies go first, because a folder has to be empty for rmdir. Folders go in reverse, inner
    // before outer. The lists are cleared at the end, so a second call does nothing.
    void undo() {
        for (auto c = copies.rbegin(); c != copies.rend(); ++c) {
            const FdResult dir = OpenFolder(c->first);
            if (dir)
                ::unlinkat(dir.fd.get(), c->second.c_str(), 0);
        }
        // rmdir removes only what is still empty.
        for (auto f = folders.rbegin(); f != folders.rend(); ++f)
            ::rmdir(f->c_str());
        copies.clear();
        folders.clear();
    }
};

// The reads and writes of the import on the user database's own connection.
class UserImportWriter {
public:
    static void Inform(UserDatabase& db, const UiText& text) {
        db.prompter_.inform(text, ErrorCaption());
    }

    // Fills `out` for MakePlan, and runs both before an import and inside its transaction. A
    // failed query for the users or the imported IDs is reported here, so callers need not report
    // it again. If SQLite has no sequence row, the counter stays 0 and MakePlan starts from the
    // highest ID present.
    static bool Read(UserDatabase& db, Known& out) {
        QSqlDatabase c = db.connection();
        if (!db.Connected(c))
            return false;
        QSqlQuery q(c);
        if (!q.exec("SELECT ID, UserName, CasePath FROM ORB_KX30 ORDER BY ID")) {
            db.fail(q.lastError());
            return false;
        }
        while (q.next()) {
            const std::string name = q.value(1).toString().toStdString();
            out.users.push_back({q.value(0).toInt(), name, FoldedUserName(name),
                                 q.value(2).toString().toStdString()});
        }
        // The highest ID given, deleted users' included; none when no row was ever added.
        if (q.exec(db.server_ ? "SELECT COALESCE(pg_sequence_last_value(pg_get_serial_sequence("
                                "'orb_kx30', 'id')::regclass), 0)"
                              : "SELECT seq FROM sqlite_sequence WHERE name = 'ORB_KX30'") &&
            q.next())
            out.counter = q.value(0).toInt();
        // The users imported under new IDs; the table is made by the first such import.
        if (!q.exec(db.server_ ? "SELECT to_regclass('kx30_imported') IS NOT NULL"
                               : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                 "name = 'KX30_IMPORTED'")) {
            db.fail(q.lastError());
            return false;
        }
        // No such table means that no import with new IDs was ever committed: a success with an
        // empty map.
        if (!q.next() || !q.value(0).toBool())
            return true;
        if (!q.exec("SELECT OldID, name_key, ID FROM KX30_IMPORTED")) {
            db.fail(q.lastError());
            return false;
        }
        while (q.next())
            out.imported[{q.value(0).toInt(), q.value(1).toString()}] = q.value(2).toInt();
        return true;
    }

    // Does the whole import in one transaction. `plan` comes in as the caller saw it and is
    // replaced by what is found under the lock, then narrowed to what was really added. `hashes`
    // is keyed by old ID, since new IDs may differ between the two plans.
    static ImportOutcome Write(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                               const UserImportOptions& options, UserImportPlan& plan,
                               const std::map<int, std::string>& hashes) {
        QSqlDatabase c = db.connection();
        if (!db.Connected(c))
            return ImportOutcome::Failed;
        QSqlQuery q(c);
        QSqlError error;
        MadeOnDisk made;
        // Keeps the error, because `q` is used again and the report comes only after the rollback.
        const auto run = [&](const QString& sql) {
            if (q.exec(sql))
                return true;
            error = q.lastError();
            return false;
        };
        // A file waits for other writers from the start; on a server other programs' additions
        // wait until the import has committed, so the check below stays true.
        if (!run(db.server_ ? "BEGIN" : "BEGIN IMMEDIATE")) {
            // No transaction is open yet and nothing has been made, so this one failure returns
            // without abandon.
            db.fail(error);
            return ImportOutcome::Failed;
        }
        // The way out after BEGIN for everything but a committed import: database first, then the
        // disk, then the report. `error` is still unset when Read failed, which has reported its
        // own error, so the user is not told twice.
        const auto abandon = [&](ImportOutcome outcome) {
            QSqlQuery(c).exec("ROLLBACK");
            made.undo();
            if (outcome == ImportOutcome::Failed && error.isValid())
                db.fail(error);
            return outcome;
        };
        if (db.server_ && !run("LOCK TABLE ORB_KX30 IN SHARE ROW EXCLUSIVE MODE"))
            return abandon(ImportOutcome::Failed);
        Known known;
        if (!Read(db, known))
            return abandon(ImportOutcome::Failed);
        // Users may have been added or renamed since the first plan, so that one cannot be relied
        // on. This one stays true until the commit, because other writers have to wait.
        plan = MakePlan(rows, known, options);
        if (plan.hasConflicts())
            return abandon(ImportOutcome::Conflicts);
        // Nothing to add counts as success; the rollback ends a transaction that has written
        // nothing.
        if (plan.users.empty())
            return abandon(ImportOutcome::Imported);
        // Made within the transaction, so an abandoned import does not leave the table behind.
        if (options.newIds &&
            !run("CREATE TABLE IF NOT EXISTS KX30_IMPORTED(OldID INTEGER NOT NULL, name_key TEXT "
                 "NOT NULL, ID INTEGER NOT NULL, PRIMARY KEY(OldID, name_key))"))
            return abandon(ImportOutcome::Failed);

        // The ID is given rather than drawn from the counter. On a server an identity column may
        // refuse that without the OVERRIDING clause; for SQLite the mark is filled with nothing.
        const QString insert =
            QString("INSERT INTO ORB_KX30(ID, UserName, UserPassWord, PassWordFlag, CasePath, "
                    "name_key) %1 VALUES(?, ?, ?, ?, ?, ?)")
                .arg(db.server_ ? "OVERRIDING SYSTEM VALUE" : "");
        // An old ID and name can come round again once the user they led to has been deleted. The
        // entry is then pointed at the new user instead of failing on the primary key.
        const QString record = db.server_
                                   ? "INSERT INTO KX30_IMPORTED(OldID, name_key, ID) VALUES(?, ?, "
                                     "?) ON CONFLICT (OldID, name_key) DO UPDATE SET ID = "
                                     "EXCLUDED.ID"
                                   : "INSERT OR REPLACE INTO KX30_IMPORTED(OldID, name_key, ID) "
                                     "VALUES(?, ?, ?)";
        int highest = 0;
        std::vector<ImportedUser> added;
        for (ImportedUser& u : plan.users) {
            const auto hash = hashes.find(u.oldId);
            // A user who is in this plan but was not in the first has no hash. The import is
            // abandoned rather than storing a user without one.
            if (hash == hashes.end())
                return abandon(ImportOutcome::Failed);
            // Folders come before the row, so no user is stored whose folder could not be made. A
            // failure leaves out this user alone; MakeFolders has added the note.
            if (!MakeFolders(u, plan, made))
                continue;
            // Prepared anew for each user, because the same query object also runs the `record`
            // statement.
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
            if (options.newIds) {
                // Kept under the old ID and the name as the file has it, which is how MakePlan
                // looks a row up next time.
                if (!q.prepare(record)) {
                    error = q.lastError();
                    return abandon(ImportOutcome::Failed);
                }
                q.addBindValue(u.oldId);
                q.addBindValue(FoldedUserName(u.userName));
                q.addBindValue(u.id);
                if (!q.exec()) {
                    error = q.lastError();
                    return abandon(ImportOutcome::Failed);
                }
            }
            highest = std::max(highest, u.id);
            // Moved last, after the final use of the user's fields in this round.
            added.push_back(std::move(u));
        }
        // From here the plan tells what happened, not what was intended: users whose folders
        // failed are gone and the folders are those really made.
        plan.users = std::move(added);
        plan.folders.clear();
        for (const auto& f : made.folders)
            plan.folders.push_back(Utf8(f));
        // The counter past the highest ID: the next user added gets a number never used.
        bool counted = true; // nobody added: nothing to move
        if (highest > 0 && db.server_) {
            // Takes the greater of the highest ID in the table and the last number given, so the
            // sequence cannot step back to a deleted user's number.
            counted = run(
                "SELECT setval(pg_get_serial_sequence('orb_kx30', 'id'), GREATEST((SELECT max(ID) "
                "FROM ORB_KX30), COALESCE(pg_sequence_last_value(pg_get_serial_sequence("
                "'orb_kx30', 'id')::regclass), 0)))");
        } else if (highest > 0) {
            // max() keeps the counter from going down: with seq 12 and a highest import of 9 it
            // stays 12, with 15 it becomes 15.
            counted = q.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?) "
                                "WHERE name = 'ORB_KX30'");
            q.addBindValue(highest);
            counted = counted && q.exec();
            // No row changed means the table has no entry in sqlite_sequence yet, so one is added.
            if (counted && q.numRowsAffected() == 0) {
                counted = q.prepare("INSERT INTO sqlite_sequence(name, seq) VALUES('ORB_KX30', ?)");
                q.addBindValue(highest);
                counted = counted && q.exec();
            }
            if (!counted)
                error = q.lastError();
        }
        // A failed commit goes the same way as any other failure, so the folders and copies do not
        // outlive the rows.
        if (!counted || !run("COMMIT"))
            return abandon(ImportOutcome::Failed);
        return ImportOutcome::Imported;
    }

private:
    // The user's folders, and with new IDs the copy of the old case folder; false (with a note,
    // and what was made for this user taken away) when they cannot be had.
    static bool MakeFolders(ImportedUser& u, UserImportPlan& plan, MadeOnDisk& all) {
        const std::filesystem::path folder = UserCaseFolder(u.casePath, u.id);
        // This user's work is kept apart from `all`, so that a failure undoes it without touching
        // the folders of users already done.
        MadeOnDisk mine;
        std::string where = Utf8(folder);
        std::error_code ec = MakeFolderBelow(PathFromUtf8(u.root), folder, mine.folders);
        if (!ec && !u.copiedFrom.empty()) {
            std::vector<std::string> names;
            ec = CopyFolderFiles(PathFromUtf8(u.copiedFrom), folder, names);
            // Copied names are taken over before `ec` is looked at, because CopyFolderFiles may
            // fail after some files are in place and undo has to remove those.
            for (const std::string& n : names)
                mine.copies.emplace_back(folder, n);
            // A failed copy is reported with the folder the cases come from, other failures with
            // the user's new folder.
            if (ec)
                where = u.copiedFrom;
        }
        if (ec) {
            mine.undo();
            // The row number is not known here and is set to 0; the note for this issue is worded
            // with the old ID instead. `other` carries the system's message.
            plan.notes.push_back({UserImportPlan::Issue::FolderFailed, 0, u.userName,
                                  std::to_string(u.oldId), ec.message(), where});
            return false;
        }
        // Counted afresh, so the report gives what is in the folder after the copying.
        u.caseCount = CountCases(folder);
        // Handed over only on success; from now on it is abandon that would undo them.
        all.folders.insert(all.folders.end(), mine.folders.begin(), mine.folders.end());
        all.copies.insert(all.copies.end(), mine.copies.begin(), mine.copies.end());
        return true;
    }
};

// These three issues stop the whole import, as Write abandons it on them. Any other note concerns
// one user or row and lets the rest go ahead.
bool UserImportPlan::hasConflicts() const {
    return std::any_of(notes.begin(), notes.end(), [](const Note& n) {
        return n.issue == Issue::IdTaken || n.issue == Issue::NameTaken ||
               n.issue == Issue::DuplicateInFile;
    });
}

// IdTaken arises only when the old IDs are kept, so these are the conflicts that an import with
// new IDs would not have.
bool UserImportPlan::hasIdConflicts() const {
    return std::any_of(notes.begin(), notes.end(),
                       [](const Note& n) { return n.issue == Issue::IdTaken; });
}

UserImportPlan PlanUserImport(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, bool& readFailed) {
    Known known;
    // A database opened for reading that has no table yet has no users.
    readFailed = db.hasTable() && !UserImportWriter::Read(db, known);
    return MakePlan(rows, known, options);
}

// Plans without a database: no user is known, so neither a taken ID nor a taken name can come up,
// and new IDs start above 0.
UserImportPlan PlanUserImport(const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options) {
    return MakePlan(rows, {}, options);
}

ImportOutcome ApplyUserImport(UserDatabase& db, std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, UserImportPlan& plan) {
    // Hashing is slow on purpose, so it happens before the write transaction, several hashes at
    // a time (within the memory bound of HashPasswords).
    std::map<int, std::string> hashes;
    const std::size_t total = plan.users.size();
    std::vector<std::string_view> passwords;
    std::vector<int> owners; // the old ID of each password
    for (const ImportedUser& u : plan.users) {
        // Matched by ID and exact name, because another row of the file may carry the same ID. A
        // row without an ID matches none.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const MdbUserRow& r) {
            return r.id == u.oldId && r.userName == u.userName;
        });
        if (row != rows.end()) {
            // A view into the row, not a copy: the rows must stay as they are until HashPasswords
            // has returned, which is why they are wiped only afterwards.
            passwords.push_back(row->passWord);
            owners.push_back(u.oldId);
        }
    }
    PasswordHashes hashed = HashPasswords(passwords, [&](std::size_t done) {
        // Without a progress function the answer is true each time, so nothing asks the hashing to
        // stop.
        return !options.progress || options.progress(done, total);
    });
    // Done before the outcome is looked at, so the early returns below cannot skip it.
    WipePasswords(rows);
    if (hashed.outcome == PasswordHashes::Outcome::Stopped)
        return ImportOutcome::Stopped;
    if (hashed.outcome == PasswordHashes::Outcome::Failed) {
        UserImportWriter::Inform(db, UiText::Of("MESSAGE", kTextPasswordNotStored));
        return ImportOutcome::Failed;
    }
    // Result and owner share an index, as both lists were filled in the same order.
    for (std::size_t i = 0; i < owners.size(); ++i)
        hashes.emplace(owners[i], std::move(hashed.hashes[i]));
    return UserImportWriter::Write(db, rows, options, plan, hashes);
}

// `done` picks between the wording for what will happen and for what has happened. The order of
// the values passed to Fill has to match the order of the marks in each text.
std::vector<std::string> DescribeUserImport(const UserImportPlan& plan, const LanguageTable& texts,
                                            bool done) {
    using Issue = UserImportPlan::Issue;
    const auto text = [&](int id) { return texts.text("MESSAGE", id); };
    // Names and folders as the listings show them, so that none can break a line.
    const auto shown = [](const std::string& s) {
        // Text without control characters is shown as it stands. Escaping all of it would double
        // the backslashes of an old path such as C:\CASES.
        return HasControlCharacter(s) ? EscapeForListing(s) : s;
    };
    std::vector<std::string> lines;
    // With conflicts nothing is imported, so the lists of users and folders would mislead; the
    // conflicts are returned alone.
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
        // With new IDs the line carries both numbers and both folders, so a reader can see where
        // the old cases were looked for.
        if (plan.newIds)
            lines.push_back(Fill(text(kTextImportNewIdLine),
                                 {std::to_string(u.oldId), shown(u.userName), std::to_string(u.id),
                                  shown(folder), std::to_string(u.caseCount),
                                  shown(UserCaseFolder(u.casePath, u.oldId).string())}));
        else
            lines.push_back(
                Fill(text(kTextImportUserLine), {std::to_string(u.id), shown(u.userName),
                                                 shown(folder), std::to_string(u.caseCount)}));
    }
    for (const std::string& f : plan.folders)
        lines.push_back(Fill(text(done ? kTextImportMade : kTextImportWillMake), {shown(f)}));
    // Remarks on users who are imported all the same: a case path replaced by the default, or a
    // password over the limit.
    for (const ImportedUser& u : plan.users) {
        if (u.how == MappedCasePath::How::Defaulted)
            lines.push_back(
                Fill(text(kTextImportUnmapped), {std::to_string(u.oldId), shown(u.userName),
                                                 shown(u.oldCasePath), shown(u.casePath)}));
        if (u.passWordTooLong)
            lines.push_back(
                Fill(text(kTextImportLongPassword), {std::to_string(u.oldId), shown(u.userName),
                                                     std::to_string(kMaxStoredPasswordChars)}));
    }
    // Conflicts have returned above, so the issues tested here are the rest. Most concern rows
    // left out; NotCopied belongs to a user who is added.
    for (const auto& n : plan.notes) {
        const std::string row = std::to_string(n.row);
        const std::string name = shown(n.userName);
        // The first four issues are worded with the row number, since such a row may have no
        // usable ID or name. The later ones come after those tests and use the ID.
        if (n.issue == Issue::NoName)
            lines.push_back(Fill(text(kTextImportNoName), {row}));
        else if (n.issue == Issue::NoId)
            lines.push_back(Fill(text(kTextImportNoId), {row, name}));
        else if (n.issue == Issue::BadName)
            lines.push_back(Fill(text(kTextImportBadName), {row, name}));
        else if (n.issue == Issue::NulByte)
            lines.push_back(Fill(text(kTextImportNulByte), {row, name}));
        else if (n.issue == Issue::FolderOutside)
            lines.push_back(
                Fill(text(kTextImportOutside), {n.id, name, shown(n.folder), shown(n.other)}));
        else if (n.issue == Issue::FolderFailed)
            lines.push_back(
                Fill(text(kTextImportFolderFailed), {n.id, name, shown(n.folder), n.other}));
        else if (n.issue == Issue::NotCopied)
            lines.push_back(
                Fill(text(kTextImportNotCopied), {n.id, name, shown(n.folder), shown(n.other)}));
        else if (n.issue == Issue::Present)
            lines.push_back(Fill(text(kTextImportPresent), {n.id, name}));
        else if (n.issue == Issue::ImportedBefore)
            lines.push_back(Fill(text(kTextImportedBefore), {n.id, name, n.other}));
    }
    return lines;
}
