/*
 * Looks up a user's identity and the identifier system of user IDs in the database that System.ini
 * in the current folder selects, so the program folder must have been entered first. The
 * case-folder lookups and the --verbose line go through ReadCtlUserIdentity, which opens the
 * database for that one read, unless a folder without a user number, a database already open or
 * the settings give the answer sooner.
 */
#include "CtlIdentity.h"

#include "CtlCommand.h"
#include "CtlPrompter.h"
#include "CtlQtApplication.h"
#include "base/SystemSettings.h"
#include "users/UserDatabase.h"
#include "users/UserDatabaseLocation.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Also fills `settings`, which PrintCtlIdentifierSystem relies on while it ignores the returned
// location.
UserDatabaseLocation Location(SystemSettings& settings) {
    ReadSystemSettings(settings, fs::current_path() / "System.ini");
    return UserDatabaseLocationFor(settings, fs::current_path() / UserDatabase::kFileName);
}

} // namespace

CtlUserIdentity ReadCtlUserIdentity(int userId, bool writable, Prompter& prompter) {
    CtlUserIdentity out;
    SystemSettings settings;
    const UserDatabaseLocation where = Location(settings);
    std::error_code ec;
    // Checked before Qt starts: a read-only call on a missing SQLite file returns both fields
    // empty, while other drivers go on to Open.
    if (!writable && where.driver == UserDatabaseLocation::Driver::Sqlite &&
        !fs::exists(where.file, ec))
        return out;
    // Declared before `users`, so that the application object outlives the database that uses its
    // driver plugin.
    std::optional<QCoreApplication> app;
    EnsureQtApplication(app);
    UserDatabase users(prompter);
    users.Open(where, {.readOnly = !writable});
    out.databaseIdSystem = users.patientIdSystem();
    // With a userId of -1 just the identifier system is filled in.
    if (userId >= 0 && users.isOpen())
        out.identity = users.FindIdentity(userId);
    return out;
}

PatientIdentity CtlIdentityOfCaseFolder(const std::string& command, const std::string& folder) {
    const int userId = UserIdOfFolder(fs::path(folder));
    if (userId < 0)
        return {};
    const LanguageTable texts;
    CommandLinePrompter prompter(command, texts);
    return ReadCtlUserIdentity(userId, false, prompter).identity;
}

PatientIdentity CtlIdentityOfCaseFolder(UserDatabase* open, const std::string& command,
                                        const std::string& folder) {
    if (!open || !open->isOpen())
        return CtlIdentityOfCaseFolder(command, folder);
    const int userId = UserIdOfFolder(fs::path(folder));
    return userId < 0 ? PatientIdentity{} : open->FindIdentity(userId);
}

void PrintCtlIdentifierSystem() {
    SystemSettings settings;
    Location(settings);
    // The setting comes before the database's own system, and the database is then not opened at
    // all.
    if (!settings.fhirIdSystem.empty()) {
        std::fprintf(stderr, "kx30ctl: identifier system of user IDs %s (FHIRIDSYSTEM)\n",
                     EscapeField(settings.fhirIdSystem).c_str());
        return;
    }
    const LanguageTable texts;
    CommandLinePrompter prompter("--verbose", texts);
    const std::string system = ReadCtlUserIdentity(-1, false, prompter).databaseIdSystem;
    if (system.empty())
        std::fprintf(stderr, "kx30ctl: identifier system of user IDs: none yet (the user database "
                             "makes its own when the program first opens it for writing)\n");
    else
        std::fprintf(stderr, "kx30ctl: identifier system of user IDs %s (the user database's)\n",
                     EscapeField(system).c_str());
}
