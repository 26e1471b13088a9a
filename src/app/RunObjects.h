// What the windows share for the whole run beside the start-up state, made once the user
// database and the prompter exist: the device with its listener on the Session, and the context
// the print preview reads (it outlives the preview, which replaces the hidden main window).
#pragma once

#include "app/SessionDownloadListener.h"
#include "device/DeviceConnection.h"
#include "reports/ReportContext.h"

class LanguageTable;
class MainWindowServices;
class Prompter;
class Session;
class UserDatabase;
struct AppPaths;
struct MainWindowContext;
struct SystemSettings;

class RunObjects {
public:
    RunObjects(SystemSettings& settings, const AppPaths& paths, LanguageTable& language,
               UserDatabase* users, Session& session, Prompter& prompter);
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;

    // The main window's context on these objects, its commands opening what `services` opens.
    MainWindowContext WindowContext(MainWindowServices& services);

    SystemSettings& settings;
    const AppPaths& paths;
    LanguageTable& language;
    UserDatabase* users; // null when the database could not be opened
    Session& session;
    Prompter& prompter;
    SessionDownloadListener downloads;
    DeviceConnection device;
    ReportContext report;
};
