// The device as the application has it for the whole run: the link the settings choose (the USB
// bridge, or the Bluetooth link made at its first use together with its device dialog), the
// download with its progress dialog, and what is known of the device (its version and line
// speed, which the About box shows). Made at start-up beside the Session; the main window asks it
// to download, and the run hears of the stored tests through the DownloadListener.
#pragma once

#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"

#include <filesystem>
#include <memory>
#include <string>

class BluetoothLink;
class DownloadListener;
class LanguageTable;
class Prompter;
class QWidget;
class UserLookup;
struct AppPaths;
struct SystemSettings;

struct DeviceConnectionContext {
    const SystemSettings& settings; // COMMUNICATION, the port choice and the Bluetooth passkey
    const LanguageTable& texts;
    const AppPaths& paths; // the program folder, whose Case folder a download may offer
    Prompter& prompter;    // the download's and the Bluetooth dialog's messages
    UserLookup* users;     // null without a user database: nobody can be current
    DownloadListener& listener;
};

class DeviceConnection {
public:
    explicit DeviceConnection(const DeviceConnectionContext& context);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // The Transfer command for `userName` into `caseFolder` (the run's current ones): runs
    // modally over `window` and returns when the link is closed again.
    DownloadResult Transfer(const std::string& userName, const std::filesystem::path& caseFolder,
                            QWidget* window);

    // The Bluetooth link as an opener (DeviceLinkOptions::bluetooth), for whoever opens the link
    // the settings choose (the download, the serial-number service): when called it runs the
    // device dialog over `window` and returns the connection it left open, or Cancelled.
    LinkOpener BluetoothOpener(QWidget* window);

    // The device's version and line speed as its last download reported them.
    const DeviceFacts& facts() const { return facts_; }

private:
    DeviceConnectionContext ctx_;
    DeviceFacts facts_;                        // written by each download, kept for the whole run
    std::unique_ptr<BluetoothLink> bluetooth_; // made at the first Bluetooth link
};
