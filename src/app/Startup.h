// The start-up steps that need no window: paths from the program folder, the settings, the
// language, the user database (through the application's hook) and the
// default case folder.
#pragma once

#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "session/Session.h"

#include <filesystem>
#include <functional>

// What the windows rely on for the whole run; owned by the application and passed by reference.
struct StartupState {
    AppPaths paths;
    SystemSettings settings;
    LanguageTable language;
    Session session;                                     // no user yet: the default case folder
    FileProblem settingsFileProblem = FileProblem::None; // see SettingsFileMessage
};

// Where the application opens the user database; called after the settings and the language are
// in place and before the default case folder is made. Its failures are its own to report.
using OpenUserDatabaseStep = std::function<void(StartupState&)>;

// Runs the steps in order with `programFolder` (the current folder at start-up) as the program
// folder. Nothing here shows a message: a missing System.ini is a new program folder, which gets
// the defaults and a System.ini with GLI=1, and a "Case" folder that cannot be made is left for
// the download to report.
StartupState RunStartup(const std::filesystem::path& programFolder,
                        const OpenUserDatabaseStep& openUserDatabase = {});

// Makes the default case folder when nothing of that name exists. False when it could not.
bool EnsureDefaultCaseFolder(const AppPaths& paths);
