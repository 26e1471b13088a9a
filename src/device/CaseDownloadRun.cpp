/*
 * Assembles one download from the caller's context and runs it; the engine, dialog and request are
 * made anew for each call, while the session and the device facts belong to the caller.
 */
#include "device/CaseDownloadRun.h"

#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "device/DownloadProgressDialog.h"
#include "session/Session.h"
#include "widgets/MessageBoxPrompter.h"

#include <QGuiApplication>

DownloadResult RunTransfer(const TransferContext& c) {
    MessageBoxPrompter boxes(c.texts, c.mainWindow);
    Prompter& prompter = c.prompter ? *c.prompter : boxes;
    CaseDownload engine(c.deviceFacts, prompter, c.texts);
    DownloadProgressDialog dialog(c.texts, c.mainWindow);
    TransferRequest request;
    request.userName = c.session.userName();
    request.programFolder = c.paths.programFolder;
    request.applicationName = QGuiApplication::applicationDisplayName().toStdString();
    // The run state derives the program's case folder of the user and makes it the current one.
    request.useProgramCaseFolder = [&c] {
        // The switch must come first, so that the folder read next is the new one.
        c.session.UseProgramCaseFolder();
        return c.session.caseFolder();
    };
    DeviceLinkOptions options;
    options.bluetooth = c.bluetooth;
    const SystemSettings& settings = c.settings;
    std::filesystem::path folder = c.session.caseFolder();
    // The opener refers to locals of this function, so it may be called only until Transfer
    // returns.
    return engine.Transfer(
        request, c.users, folder, [&] { return OpenDeviceLink(settings, options); }, dialog,
        c.reload);
}
