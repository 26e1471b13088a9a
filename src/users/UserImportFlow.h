// The import of a classic user database file from user management: read the file, show what
// would be done, ask, import (with a progress dialog while the passwords are hashed), and show
// what was done. When IDs of the file belong to users here, the question offers new IDs.
#pragma once

#include <filesystem>

struct UserDialogContext;

// True when users were added. Every outcome has been shown to the user; nothing is written
// unless the user agreed, and nothing at all when there are conflicts (IDs taken are no conflict
// once the user chose new IDs; each old case folder is then copied into the new ID's folder).
// Windows base folders become the default case folder, each with a notice.
bool ImportUsersFromFile(const UserDialogContext& context, const std::filesystem::path& file);
