/*
 * Runs the main window's commands by handing parts of the window's context to dialogs and dialog
 * helpers. The dialogs built here live on the stack and run through exec(), so such a call returns
 * only once its dialog has closed. Apart from the toolkit pointer no state is kept between calls;
 * settings, session and user database are reached through the window each time. Answers go back as
 * return values, and the caller acts on them.
 */
#include "app/MainWindowDialogs.h"

#include "app/MainWindow.h"
#include "app/MainWindowEvents.h"
#include "app/MainWindowUsers.h"
#include "app/SettingsDialog.h"
#include "app/ToolkitLanguage.h"
#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "cases/OtherInfoDialog.h"
#include "cases/TestMarkDialog.h"
#include "charts/TrendDialog.h"
#include "device/DeviceConnection.h"
#include "reports/ReportFlow.h"
#include "session/Session.h"
#include "users/PasswordDialog.h"
#include "users/UserDatabase.h"
#include "users/UserManagementDialog.h"
#include "widgets/SaveFileDialog.h"

void MainWindowDialogs::Print(MainWindow& window) {
    RunReportFlow(&window, window.context().report);
}

void MainWindowDialogs::Settings(MainWindow& window) {
    const MainWindowContext& c = window.context();
    // OK and Default post the redraw with both parameters 0, so the texts follow a new language.
    // The serial-number service opens the link the settings choose when it runs, so the
    // Bluetooth choice is made then.
    SettingsDialog dialog(
        SettingsDialogContext{c.settings, c.paths, c.language, c.prompter, "/sys",
                              [&window] { PostPanelMessage(&window, kRedrawMessage, 0, 0); },
                              c.device.BluetoothOpener(&window)},
        &window);
    // exec() runs its own event loop, so a redraw posted by the dialog can reach the window while
    // the dialog is still open.
    dialog.exec();
}

void MainWindowDialogs::TrendCurve(MainWindow& window) {
    const MainWindowContext& c = window.context();
    // The session's case list goes in whole, whatever rows are selected.
    RunTrendDialog(&window, TrendDialogContext{c.session.cases(), c.session.trendView(), c.settings,
                                               c.paths.settingsFile, c.language, c.prompter,
                                               nullptr});
}

void MainWindowDialogs::ManageUsers(MainWindow& window, bool noCurrentUser) {
    const MainWindowContext& c = window.context();
    // The users pointer can be null and is dereferenced below, so this test must come first.
    if (!c.users)
        return;
    // Declared before the dialog so that it is destroyed after it.
    MainWindowUsers panel(window);
    UserManagementDialog dialog(
        UserDialogContext{*c.users, c.language, c.prompter, c.paths, c.session, panel, {}},
        noCurrentUser ? UserManagementDialog::Mode::New : UserManagementDialog::Mode::Edit,
        &window);
    dialog.exec();
}

// An empty result means the dialog was not accepted; onMarkTests then stores nothing, so existing
// marks stay.
std::optional<TestMark> MainWindowDialogs::MarkTests(MainWindow& window, const TestMark& initial,
                                                     int tests) {
    TestMarkDialog dialog(initial, tests, window.context().language, &window);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.mark();
}

void MainWindowDialogs::OtherInformation(MainWindow& window) {
    const MainWindowContext& c = window.context();
    OtherInfoDialog dialog(OtherInfoDialogContext{c.session, c.language, &c.prompter}, &window);
    dialog.exec();
}

QString MainWindowDialogs::ChooseExportFile(MainWindow& window, const SaveFileRequest& request) {
    const MainWindowContext& c = window.context();
    // onExportFhir takes an empty name as no choice and stops before building the export.
    return ChooseSaveFile(&window, c.settings, c.paths.settingsFile, request);
}

bool MainWindowDialogs::ConfirmPassword(MainWindow& window, const UserAccount& user) {
    const MainWindowContext& c = window.context();
    // Without a user database nothing can be confirmed, so the answer is no.
    if (!c.users)
        return false;
    MainWindowUsers panel(window);
    PasswordDialog dialog(
        UserDialogContext{*c.users, c.language, c.prompter, c.paths, c.session, panel, {}},
        user.userName, &window);
    dialog.exec();
    // The answer comes from succeeded(), not from exec()'s result code.
    return dialog.succeeded();
}

void MainWindowDialogs::TextsApplied(MainWindow& window) {
    // Null unless a toolkit was given to the constructor; it is not owned here and must outlive
    // this object.
    if (toolkit_)
        toolkit_->Apply(window.context().settings.language);
}
