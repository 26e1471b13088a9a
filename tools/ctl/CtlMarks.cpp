#include "CtlMarks.h"

#include "CtlCommand.h"
#include "CtlQtApplication.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "users/UserDatabaseLocation.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The database's messages, on stderr; a question is answered no.
class StderrPrompter final : public Prompter {
public:
    StderrPrompter(std::string command, const fs::path& languageFolder, const std::string& lang)
        : command_(std::move(command)), texts_(languageFolder) {
        texts_.SetLanguage(lang);
    }
    void inform(const UiText& text, const UiText&) override {
        std::fprintf(stderr, "kx30ctl %s: %s\n", command_.c_str(), texts_.text(text).c_str());
    }
    bool askYesNo(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }
    bool askOkCancel(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }

private:
    std::string command_;
    LanguageTable texts_;
};

} // namespace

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
    prompter_ = std::make_unique<StderrPrompter>(command, paths.languageFolder, settings.language);
    db_ = std::make_unique<UserDatabase>(*prompter_);
    db_->Open(where, UserDatabase::Options{.readOnly = readOnly});
}

CtlUserDatabase::~CtlUserDatabase() = default;

TestMarkMap LoadFolderMarks(const fs::path& folder, const std::string& command) {
    const int user = UserIdOfFolder(folder);
    if (user < 0)
        return {};
    CtlUserDatabase db(command, true);
    return db.get() && db.get()->isOpen() ? db.get()->LoadTestMarks(user) : TestMarkMap{};
}
