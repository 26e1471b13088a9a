// The import of a classic user database file from user management: read the file, show what
// would be done, ask, import, and show what was done.
#pragma once

#include <filesystem>

struct UserDialogContext;

// True when users were added. Every outcome has been shown to the user; nothing is written
// unless the user agreed, and nothing at all when there are conflicts. Windows base folders
// become the default case folder, each with a notice.
bool ImportUsersFromFile(const UserDialogContext& context, const std::filesystem::path& file);
