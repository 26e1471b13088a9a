// The Bluetooth link of kx30ctl's device commands: the platform's stack on the bus (which needs an
// application object), the passkey BTPASSKEY of System.ini in the current folder, and the device
// of an address or the first one that pairs and connects. Keep the object until the command has
// closed the link's stream.
#pragma once

#include "device/BluetoothLink.h"
#include "device/BluetoothTransfer.h"

#include <QCoreApplication>
#include <memory>
#include <optional>
#include <string>

class CtlBluetooth {
public:
    explicit CtlBluetooth(std::optional<std::string> address);
    // The opener for DeviceLinkOptions::bluetooth.
    LinkOpener opener() { return choice_->opener(); }

private:
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<BluetoothLink> link_;
    std::optional<BluetoothTransfer> choice_;
};
