// Which folder may go when a user is deleted. A user's case folder is the base folder and the
// user's number, but a base folder can be chosen freely, so that path may also hold another
// user's cases or the program's own folders; those are never deleted with it.
#pragma once

#include "users/UserAccount.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class LanguageTable;

// True when `inner` is `outer` or lies below it, after resolving "." and ".." and the links of
// the parts that exist.
bool FolderIsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The case folder of `user` when it may be deleted with everything below it: none when it is
// or holds the case folder of one of `others` (users other than `user` are looked at only) or
// one of `keep`.
std::optional<std::filesystem::path>
DeletableCaseFolder(const UserAccount& user, const std::vector<UserAccount>& others,
                    const std::vector<std::filesystem::path>& keep);

// Folders of imported users. A base folder named by a foreign user file may lie anywhere, so the
// import makes and fills folders only below a root the administrator chose (a `--case-root`
// folder or the program's case folder), and never through a link that leads out of it.

// The folders on the way to `folder` that do not exist yet, outermost first, `folder` included
// when it is missing.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder);

// Makes `folder`, which must lie below (or be) `root`, and every missing folder above it, the
// root's own parents included; each gets the modes of the folder it is made in, as adding a user
// gives them (private, or the shared folder's group). Below the root a link is followed only
// when it leads to a folder within the root. `made` receives each folder made, outermost first,
// also when a later one fails. Empty when `folder` is a folder afterwards.
std::error_code MakeFolderBelow(const std::filesystem::path& root,
                                const std::filesystem::path& folder,
                                std::vector<std::filesystem::path>& made);

// Copies the regular files of `from` into the folder `to` (hidden names, links, folders and
// anything else left out), each written under a temporary name and then given its own, with the
// modes of `to`; a file of that name in `to` is never replaced (file_exists). `copied` receives
// the names given, also when a later one fails.
std::error_code CopyFolderFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::vector<std::string>& copied);
// What deleting a user does to the user's tests, worked out before anything is asked or deleted.
struct UserDeletion {
    std::filesystem::path caseFolder; // base folder / ID
    std::size_t tests = 0;            // case files in it (none when it is missing or unreadable)
    bool folderGoes = false;          // DeletableCaseFolder allows it: the folder and all in it go
};
UserDeletion PlanUserDeletion(const UserAccount& user, const std::vector<UserAccount>& others,
                              const std::vector<std::filesystem::path>& keep);

// The question before a user is deleted, in the active language (section MESSAGE): the user's
// name, the number of tests and their folder, and whether the folder goes or is kept.
std::string DeleteUserQuestion(const LanguageTable& texts, const std::string& userName,
                               const UserDeletion& deletion);
