// The application: start-up steps, then the main window until it closes, then shutdown.
#include "app/ApplicationSetup.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "app/SplashPicture.h"
#include "app/Startup.h"
#include "app/ToolkitLanguage.h"
#include "users/UserDatabase.h"
#include "widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication(app);

    // The splash picture is looked for in the current folder; without one nothing is shown.
    auto splash = std::make_unique<SplashPicture>(std::filesystem::path("KX30.jpg"));

    // The program folder is the current folder at start-up, not the folder of the program file.
    // Settings, paths and language are in place before any window exists.
    std::error_code ec;
    const std::filesystem::path programFolder = std::filesystem::current_path(ec);
    // The user database is opened in its place among the steps (before "Case" is made); it
    // reports its own failures, and the program goes on without it.
    LanguageTable builtIn;
    MessageBoxPrompter prompter(builtIn, nullptr);
    auto users = std::make_unique<UserDatabase>(prompter);
    StartupState state =
        RunStartup(ec ? std::filesystem::path(".") : programFolder, [&](StartupState& starting) {
            prompter.setTexts(starting.language);
            users->Open(UserDatabaseLocationFor(starting.settings, starting.paths.userDatabase));
        });
    prompter.setTexts(state.language);
    // A System.ini that is a pipe, a device or too large was not read: the defaults are in use.
    if (const std::optional<UiText> problem =
            SettingsFileMessage(state.settingsFileProblem, state.paths.settingsFile))
        prompter.inform(*problem, ErrorCaption());

    // The run state (user, case folder, cases, what is shown) is state.session: the windows
    // below show it and change it through its operations. Beside it, the device (link, download,
    // what is known of the device), whose stored tests reach the Session, and the report's
    // context.
    auto run = std::make_unique<RunObjects>(state.settings, state.paths, state.language,
                                            users.get(), state.session, prompter);
    // Qt's own texts (message-box buttons, colour and file dialogs) follow the language, from the
    // window's first texts on.
    ToolkitLanguage toolkit;
    MainWindowDialogs dialogs(&toolkit);
    auto panel = std::make_unique<MainWindow>(run->WindowContext(dialogs));
    prompter.setParent(panel.get());

    splash->show(panel.get(), 2000);
    QTimer::singleShot(1000, panel.get(), [&panel] { panel->showMaximized(); });
    const int status = app.exec();

    // Shutdown: the window is gone; then the splash picture, the device, then the database
    // connection.
    panel.reset();
    splash.reset();
    run.reset();
    users.reset();
    return status;
}
