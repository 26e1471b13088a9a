// Bringing the users of a classic user database file (ORB_KX30.mdb) into the user database of
// this program with their own IDs, so that each user's case folder, base folder and ID, holds the
// user's cases as before; or, into a clinic that has users already, under new IDs, each old case
// folder copied into the new ID's folder. Nothing is resolved silently: a row whose ID (with the
// old IDs) or name (letter case ignored) belongs to another user already stops the whole import
// before anything is written. Passwords are stored only as their hashes. Folders are made and
// filled only below the folder of the mapping that placed them (see UserFolders.h).
#pragma once

#include "users/CasePathMapping.h"
#include "users/MdbUserSource.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class LanguageTable;
class UserDatabase;

struct ImportedUser {
    int id = -1;    // the ID here
    int oldId = -1; // the ID in the file; the same as `id` unless new IDs are given
    std::string userName;
    int passWordFlag = 0;
    std::string casePath;    // the base folder here
    std::string oldCasePath; // as the file had it
    std::string root;        // the folder of the mapping: nothing is made outside it
    MappedCasePath::How how = MappedCasePath::How::Kept;
    bool passWordTooLong = false; // more than the password dialog takes
    std::size_t caseCount = 0;    // case files found in casePath/ID (new IDs: in the old folder)
    // New IDs: casePath/oldId, whose files are copied into casePath/id; empty when there is
    // nothing to copy or it is not copied (another user's folder).
    std::string copiedFrom;
};

struct UserImportPlan {
    enum class Issue {
        NoName,          // skipped
        NoId,            // skipped
        BadName,         // skipped: too long or a control character
        Present,         // the same user (ID and name) is there already: left as it is
        IdTaken,         // conflict: `other` is the name of the user holding the ID
        NameTaken,       // conflict: `other` is the ID of the user holding the name
        DuplicateInFile, // conflict: `other` is the ID of the file's other row of that name
        NulByte,         // skipped: a NUL byte in the name, the password or the folder
        FolderOutside,   // skipped: `folder` does not lie below `other`, its mapping's folder
        FolderFailed,    // skipped when writing: `folder` could not be made or filled (`other`)
        NotCopied,       // new IDs: `folder` holds the cases of the user `other`; not copied
        ImportedBefore   // left as it is: imported before under the ID `other`
    };
    struct Note {
        Issue issue;
        int row = 0;
        std::string userName;
        std::string id; // empty when the row has none
        std::string other;
        std::string folder = {};
    };
    std::vector<ImportedUser> users; // to be added, in the file's order
    std::vector<Note> notes;
    bool newIds = false;
    // Folders missing before (the plan) or made (after the import), outermost first.
    std::vector<std::string> folders;
    bool hasConflicts() const;
    // True when some conflicts are IDs taken, which new IDs would settle.
    bool hasIdConflicts() const;
};

struct UserImportOptions {
    std::vector<CaseRoot> caseRoots;
    std::filesystem::path defaultCaseFolder; // for Windows folders that no mapping covers
    // Free IDs for every user instead of the file's; each old case folder is copied.
    bool newIds = false;
    // Told before the first password is hashed and after each; false stops the import before
    // anything is written.
    std::function<bool(std::size_t done, std::size_t total)> progress = {};
};

// What an import of these rows would do in `db` now. Failures of the database have been reported
// through its Prompter; `readFailed` is then true.
UserImportPlan PlanUserImport(UserDatabase& db, const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options, bool& readFailed);

// The same for a database that does not exist yet.
UserImportPlan PlanUserImport(const std::vector<MdbUserRow>& rows,
                              const UserImportOptions& options);

enum class ImportOutcome { Imported, Conflicts, Failed, Stopped };

// Hashes the passwords of the plan's users, then adds them in one transaction, checking for
// conflicts again inside it (the plan is made anew there), and moves the table's counter past the
// highest ID, so that a user added later never gets an imported ID. Inside the transaction, before
// each user's row, makes the user's missing folders (parents included) and, with new IDs, copies
// the old case folder's files; a user whose folder cannot be made or filled is left out with a
// note. With new IDs each user's old ID and name are kept with the new ID (table KX30_IMPORTED),
// so that a later import of the same file finds the user there. The clear passwords in `rows` are
// wiped. On Conflicts nothing has been written and `plan` lists them; on Failed the database has
// reported why and nothing has been written (folders and copies made for it are removed again);
// on Stopped the progress callback said stop, before anything was written.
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
inline constexpr int kTextImportNulByte = 1980;      // a NUL byte in the row; skipped
inline constexpr int kTextImportOutside = 1981;      // the folder is not below its mapping's
inline constexpr int kTextImportWillMake = 1982;     // "The folder %s will be made."
inline constexpr int kTextImportMade = 1983;         // "Made the folder %s."
inline constexpr int kTextImportFolderFailed = 1984; // the folder cannot be made; skipped
inline constexpr int kTextImportHashing = 1985;      // "Hashing passwords: %s of %s"
inline constexpr int kTextImportNewIdLine = 1986;    // "ID %s %s -> ID %s: case folder ..."
inline constexpr int kTextImportNotCopied = 1987;    // the old folder is another user's
inline constexpr int kTextImportAskNewIds = 1988;    // "... Import them under new IDs?"
inline constexpr int kTextImportedBefore = 1989;     // "imported before as ID %s"
