// Which folder may go when a user is deleted. A user's case folder is the base folder and the
// user's number, but a base folder can be chosen freely, so that path may also hold another
// user's cases or the program's own folders; those are never deleted with it.
#pragma once

#include "users/UserAccount.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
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
