/*
 * Runs downloads and opens Bluetooth links for an owner that lives longer than either. Each
 * Transfer builds its own engine, dialog and request, and hands the engine an opener that picks
 * the link when called. The device facts and the Bluetooth link are members, so they carry over
 * from one download to the next.
 */
#include "device/DeviceConnection.h"

#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "device/BluetoothDialog.h"
#include "device/BluetoothLink.h"
#include "device/BluetoothTransfer.h"
#include "device/DownloadProgressDialog.h"
#include "users/UserAccount.h"

#include <QGuiApplication>

namespace {
// Without a database nobody can be current; the download says so.
class NoUsers : public UserLookup {
public:
    int FindUserNumberByName(std::string_view) override { return -1; }
};
} // namespace

DeviceConnection::DeviceConnection(const DeviceConnectionContext& context) : ctx_(context) {}

// Defined here because destroying the unique_ptr needs the complete BluetoothLink, which the
// header only forward-declares.
DeviceConnection::~DeviceConnection() = default;

LinkOpener DeviceConnection::BluetoothOpener(QWidget* window) {
    // The opener keeps plain pointers to this object and the window, so both must still exist
    // whenever it is called.
    return [this, window] {
        // The link stays for the whole run; each use of its connection ends when the stream it
        // hands out is closed.
        if (!bluetooth_)
            bluetooth_ = std::make_unique<BluetoothLink>(ctx_.settings.btPasskey);
        BluetoothTransfer choice(*bluetooth_, [this, window](BluetoothLink& link) {
            return RunBluetoothDialog(BluetoothDialogContext{link, ctx_.texts,
                                                             ctx_.settings.communication,
                                                             ctx_.prompter},
                                      window);
        });
        return choice.Open();
    };
}

DownloadResult DeviceConnection::Transfer(const std::string& userName,
                                          const std::filesystem::path& caseFolder,
                                          QWidget* window) {
    NoUsers noUsers;
    UserLookup& users = ctx_.users ? *ctx_.users : noUsers;
    CaseDownload engine(facts_, ctx_.prompter, ctx_.texts);
    DownloadProgressDialog dialog(ctx_.texts, window);
    TransferRequest request;
    request.userName = userName;
    request.caseFolder = caseFolder;
    request.programFolder = ctx_.paths.programFolder;
    request.applicationName = QGuiApplication::applicationDisplayName().toStdString();
    DeviceLinkOptions options;
    options.bluetooth = BluetoothOpener(window);
    const SystemSettings& settings = ctx_.settings;
    return engine.Transfer(
        request, users, [&] { return OpenDeviceLink(settings, options); }, dialog, &ctx_.listener);
}
