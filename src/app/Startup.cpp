#include "app/Startup.h"

#include "base/FolderFiles.h"

#include <system_error>

StartupState RunStartup(const std::filesystem::path& programFolder,
                        const OpenUserDatabaseStep& openUserDatabase) {
    const AppPaths paths = AppPaths::FromProgramFolder(programFolder);
    StartupState state{paths, SystemSettings{}, LanguageTable{}, Session(paths.defaultCaseFolder)};
    state.settingsFileProblem = ReadSystemSettings(state.settings, state.paths.settingsFile);
    state.language = LanguageTable(state.paths.languageFolder);
    state.language.SetLanguage(state.settings.language);
    if (openUserDatabase)
        openUserDatabase(state);
    EnsureDefaultCaseFolder(state.paths);
    return state;
}

bool EnsureDefaultCaseFolder(const AppPaths& paths) {
    std::error_code ec;
    // Anything of that name, even a file or a dangling link, is left alone.
    if (std::filesystem::symlink_status(paths.defaultCaseFolder, ec).type() !=
        std::filesystem::file_type::not_found)
        return std::filesystem::is_directory(paths.defaultCaseFolder, ec);
    return !MakeFolder(paths.defaultCaseFolder);
}
