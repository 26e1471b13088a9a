#include "device/CaseDownloadRun.h"

#include "base/SystemSettings.h"
#include "device/DeviceLink.h"
#include "device/WaitDlg.h"
#include "widgets/MessageBoxPrompter.h"

#include <QGuiApplication>

DownloadResult RunTransfer(const TransferContext& c) {
    MessageBoxPrompter boxes(c.texts, c.mainWindow);
    Prompter& prompter = c.prompter ? *c.prompter : boxes;
    CaseDownload engine(c.decoder, prompter, c.texts);
    CWaitDlg dialog(c.texts, c.mainWindow);
    TransferRequest request;
    request.userName = c.currentUserName;
    request.programFolder = c.programFolder;
    request.applicationName = QGuiApplication::applicationDisplayName().toStdString();
    DeviceLinkOptions options;
    options.bluetooth = c.bluetooth;
    const SystemSettings& settings = c.settings;
    return engine.Transfer(
        request, c.users, c.caseFolder, [&] { return OpenDeviceLink(settings, options); }, dialog,
        c.reload);
}
