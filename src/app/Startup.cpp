#include "app/Startup.h"

#include "base/FolderFiles.h"

#include <system_error>

StartupState RunStartup(const std::filesystem::path& programFolder,
                        const OpenUserDatabaseStep& openUserDatabase) {
    const AppPaths paths = AppPaths::FromProgramFolder(programFolder);
    StartupState state{paths, SystemSettings{}, LanguageTable{}, Session(paths.defaultCaseFolder)};
    state.settingsFileProblem = ReadSystemSettings(state.settings, state.paths.settingsFile);
    // A new program folder starts with today's reference values on, and says so in its System.ini,
    // so that a key written later (the language, a colour) does not turn them off at the next
    // start. An existing System.ini keeps what it says: a clinic that worked without GLI (no key
    // or GLI=0) is not changed under its feet. Without a writable folder it holds for the run.
    if (state.settingsFileProblem == FileProblem::Missing)
        WriteSettingInt(state.settings, state.paths.settingsFile, "GLI", 1);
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
