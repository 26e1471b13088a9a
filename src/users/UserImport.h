// Bringing the users of a classic user database file (ORB_KX30.mdb) into the user database of
// this program with their own IDs, so that each user's case folder, base folder and ID, holds the
// user's cases as before. Nothing is resolved silently: a row whose ID or name (letter case
// ignored) belongs to another user already stops the whole import before anything is written.
// Passwords are stored only as their hashes.
#pragma once

#include "users/CasePathMapping.h"
#include "users/MdbUserSource.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class LanguageTable;
class UserDatabase;

struct ImportedUser {
    int id = -1;
    std::string userName;
    int passWordFlag = 0;
    std::string casePath;    // the base folder here
    std::string oldCasePath; // as the file had it
    MappedCasePath::How how = MappedCasePath::How::Kept;
    bool passWordTooLong = false; // more than the password dialog takes
    std::size_t caseCount = 0;    // case files found in casePath/ID
};

struct UserImportPlan {
    enum class Issue {
        NoName,         // skipped
        NoId,           // skipped
        BadName,        // skipped: too long or a control character
        Present,        // the same user (ID and name) is there already: left as it is
        IdTaken,        // conflict: `other` is the name of the user holding the ID
        NameTaken,      // conflict: `other` is the ID of the user holding the name
        DuplicateInFile // conflict: `other` is the ID of the file's other row of that name
    };
    struct Note {
        Issue issue;
        int row = 0;
        std::string userName;
        std::string id; // empty when the row has none
        std::string other;
    };
    std::vector<ImportedUser> users; // to be added, in the file's order
    std::vector<Note> notes;
    bool hasConflicts() const;
};

struct UserImportOptions {
    std::vector<CaseRoot> caseRoots;
    std::filesystem::path defaultCaseFolder; // for Windows folders that no mapping covers
};

// What an import of these rows would do in `db` now. Failures of the database have been reported
// through its Prompter; `readFailed` is then true.
UserImportPlan PlanUserImport(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, bool& readFailed);

// The same for a database that does not exist yet.
UserImportPlan PlanUserImport(const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options);

enum class ImportOutcome { Imported, Conflicts, Failed };

// Hashes the passwords of the plan's users, then adds them in one transaction, checking for
// conflicts again inside it (the plan is made anew there), and moves the table's counter past the
// highest ID, so that a user added later never gets an imported ID. Afterwards makes each base
// folder (one level) and case folder that is missing. The clear passwords in `rows` are wiped.
// On Conflicts nothing has been written and `plan` lists them; on Failed the database has
// reported why and nothing has been written.
ImportOutcome ApplyUserImport(UserDatabase& db, std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, UserImportPlan& plan);

// The plan as lines for the user: the users to be added (or added, when `done`) with their case
// folders, then the notices, the skipped rows and the conflicts.
std::vector<std::string> DescribeUserImport(const UserImportPlan& plan, const LanguageTable& texts,
                                            bool done);

// Text ids of the import (MESSAGE, and USER MANAGE for the button).
inline constexpr int kTextImportUsersButton = 1600;  // "Import users..."
inline constexpr int kTextImportFileFilter = 1601;   // "Access user databases (*.mdb)"
inline constexpr int kTextImportWillAdd = 1602;      // "These users will be imported:"
inline constexpr int kTextImportAdded = 1603;        // "These users were imported:"
inline constexpr int kTextImportUserLine = 1604;     // "ID %s %s: case folder %s, %s cases"
inline constexpr int kTextImportUnmapped = 1605;     // the Windows folder was not mapped
inline constexpr int kTextImportNoName = 1606;       // "Row %s: no user name; skipped."
inline constexpr int kTextImportNoId = 1607;         // "Row %s (%s): no ID; skipped."
inline constexpr int kTextImportBadName = 1608;      // the name cannot be stored; skipped
inline constexpr int kTextImportPresent = 1609;      // "ID %s %s: already there; left as it is."
inline constexpr int kTextImportIdTaken = 1610;      // the ID belongs to another user
inline constexpr int kTextImportNameTaken = 1611;    // the name belongs to another user
inline constexpr int kTextImportDuplicate = 1612;    // the file holds the name twice
inline constexpr int kTextImportConflicts = 1613;    // "Nothing was imported ... conflicts:"
inline constexpr int kTextImportUnreadable = 1614;   // "The users could not be read:"
inline constexpr int kTextImportAsk = 1615;          // "Import these users?"
inline constexpr int kTextImportNothing = 1616;      // "There is no user to import."
inline constexpr int kTextImportLongPassword = 1617; // password longer than the dialog takes
