#include "device/CaseDownloadRun.h"

#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "device/CaseDownloadSerial.h"
#include "device/WaitDlg.h"
#include "session/Session.h"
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
    request.userName = c.session.userName();
    request.programFolder = c.paths.programFolder;
    request.applicationName = QGuiApplication::applicationDisplayName().toStdString();
    std::filesystem::path folder = c.session.caseFolder();
    // The engine reloads the window before it returns; a folder it had to move to the program's
    // Case folder becomes the Session's first, so that reload reads the right folder.
    auto reload = [&] {
        if (folder != c.session.caseFolder())
            c.session.UseProgramCaseFolder();
        if (c.reload)
            c.reload();
    };
    DownloadResult result = engine.Transfer(request, folder, dialog, reload);
    if (folder != c.session.caseFolder())
        c.session.UseProgramCaseFolder();
    return result;
}
