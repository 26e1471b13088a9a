/*
 * Opens the user database that the current folder's System.ini selects and reads a case folder's
 * test marks from it. CtlUserDatabase keeps the texts, the prompter and any Qt application it made
 * alive as long as the database; LoadFolderMarks opens one read-only for a single lookup.
 */
#include "CtlMarks.h"

#include "CtlCommand.h"
#include "CtlPrompter.h"
#include "CtlQtApplication.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "users/UserDatabaseLocation.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

CtlUserDatabase::CtlUserDatabase(const std::string& command, bool readOnly) {
    const AppPaths paths = AppPaths::FromProgramFolder(fs::current_path());
    SystemSettings settings;
    ReadSystemSettings(settings, paths.settingsFile);
    const UserDatabaseLocation where =
        UserDatabaseLocationFor(settings, paths.programFolder / UserDatabase::kFileName);
    std::error_code ec;
    if (readOnly && where.driver == UserDatabaseLocation::Driver::Sqlite &&
        !fs::exists(where.file, ec))
        return;
    // The SQL driver is a plugin, loaded through the application object.
    EnsureQtApplication(app_);
    texts_ = std::make_unique<LanguageTable>(paths.languageFolder);
    texts_->SetLanguage(settings.language);
    prompter_ = std::make_unique<CommandLinePrompter>(command, *texts_);
    db_ = std::make_unique<UserDatabase>(*prompter_);
    db_->Open(where, UserDatabase::Options{.readOnly = readOnly});
}

// Defaulted here, where Prompter is a complete type; the members go in reverse order, the database
// first and the application object last.
CtlUserDatabase::~CtlUserDatabase() = default;

TestMarkMap LoadFolderMarks(const fs::path& folder, const std::string& command) {
    const int user = UserIdOfFolder(folder);
    if (user < 0)
        return {};
    CtlUserDatabase db(command, true);
    // A missing database and one that did not open both give an empty map.
    return db.get() && db.get()->isOpen() ? db.get()->LoadTestMarks(user) : TestMarkMap{};
}
