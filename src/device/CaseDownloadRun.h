// The Transfer button's download with windows: message boxes, the progress dialog and the link
// the settings choose around the core engine. The main window calls RunTransfer.
#pragma once

#include "device/CaseDownload.h"
#include "device/DeviceLink.h"

#include <functional>

class LanguageTable;
class Prompter;
class QWidget;
class Session;
class UserLookup;
struct AppPaths;
struct DeviceFacts;
struct SystemSettings;

struct TransferContext {
    QWidget* mainWindow = nullptr; // parent of the dialog and the message boxes
    const LanguageTable& texts;
    const SystemSettings& settings; // COMMUNICATION and the port choice
    const AppPaths& paths;
    Session& session; // the current user and case folder; the folder may become the program's
    UserLookup& users;
    DeviceFacts& deviceFacts; // kept by the main window for the whole run
    // The main window's reload: rescan the folder, show and select the case, post 0x4DC (0, 0).
    std::function<void()> reload;
    // Runs the Bluetooth device dialog and returns the connected link (DeviceLinkOptions);
    // none: a message says Bluetooth is not available.
    LinkOpener bluetooth = {};
    // The window's own prompter, so its message boxes follow the window's rules (and tests can
    // script them); none: message boxes over mainWindow.
    Prompter* prompter = nullptr;
};

// Runs the whole Transfer command modally and returns when the link is closed again.
DownloadResult RunTransfer(const TransferContext& context);
