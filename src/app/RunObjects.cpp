/*
 * Builds the device connection and the report context from the start-up objects, then hands both
 * to the main window.
 */
#include "app/RunObjects.h"

#include "app/MainWindow.h"
#include "base/AppPaths.h"
#include "users/UserDatabase.h"

// Members initialise in the header's declaration order, so `downloads` must stay declared before
// `device`, whose context takes it. A null `users` stays null as `diagnoses` and `marks`.
RunObjects::RunObjects(SystemSettings& settings, const AppPaths& paths, LanguageTable& language,
                       UserDatabase* users, Session& session, Prompter& prompter)
    : settings(settings), paths(paths), language(language), users(users), session(session),
      prompter(prompter), downloads(session),
      device(DeviceConnectionContext{settings, language, paths, prompter, users, downloads}),
      report(ReportContext{.session = session,
                           .settings = settings,
                           .settingsFile = paths.settingsFile,
                           .language = language,
                           .prompter = prompter,
                           .trendView = session.trendView(),
                           .diagnoses = users,
                           .marks = users}) {}

// The values are positional: their order must match the fields of MainWindowContext.
MainWindowContext RunObjects::WindowContext(MainWindowServices& services) {
    return MainWindowContext{settings, paths,  language, users,   session,
                             prompter, device, report,   services};
}
