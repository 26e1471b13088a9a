#include "device/CaseDownloadRun.h"

#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "device/CaseDownloadSerial.h"
#include "device/WaitDlg.h"
#include "widgets/MessageBoxPrompter.h"

#include <QGuiApplication>

DownloadResult RunTransfer(const TransferContext& c) {
    MessageBoxPrompter boxes(c.texts, c.mainWindow);
    Prompter& prompter = c.prompter ? *c.prompter : boxes;
    BridgeLink link = MakeBridgeLink();
    CaseDownload engine(c.decoder, prompter, c.users);
    engine.SetSerial(link.access);
    engine.SetBluetooth(c.bluetooth);
    CWaitDlg dialog(c.texts, c.mainWindow);
    TransferRequest request;
    request.communication = c.settings.communication;
    request.comPortNumber = c.settings.comPortNumber;
    request.userName = c.currentUserName;
    request.programFolder = c.paths.programFolder;
    request.applicationName = QGuiApplication::applicationDisplayName().toStdString();
    return engine.Transfer(request, c.paths.currentCaseFolder, dialog, c.reload);
}
