// Which folder may go when a user is deleted. A user's case folder is the base folder and the
// user's number, but a base folder can be chosen freely, so that path may also hold another
// user's cases or the program's own folders; those are never deleted with it.
#pragma once

#include "users/UserAccount.h"

#include <filesystem>
#include <optional>
#include <vector>

// True when `inner` is `outer` or lies below it, after resolving "." and ".." and the links of
// the parts that exist.
bool FolderIsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The case folder of `user` when it may be deleted with everything below it: none when it is
// or holds the case folder of one of `others` (users other than `user` are looked at only) or
// one of `keep`.
std::optional<std::filesystem::path>
DeletableCaseFolder(const UserAccount& user, const std::vector<UserAccount>& others,
                    const std::vector<std::filesystem::path>& keep);
