// The Bluetooth side of a download: the device chosen (by the Bluetooth dialog, or by the scan
// alone without a window) and its connection as the download's stream, hex-traced when
// KX30_LINK_TRACE asks for it. Closing that stream closes the connection and releases the lists.
#pragma once

#include "device/BluetoothLink.h"
#include "device/DeviceLink.h"

#include <functional>
#include <optional>

class BluetoothTransfer {
public:
    // Runs the device choice; the index of the connected device in the link's list, or nullopt.
    using Chooser = std::function<std::optional<int>(BluetoothLink&)>;

    BluetoothTransfer(BluetoothLink& link, Chooser choose);

    // The link the download reads: the chosen device's open connection, or Cancelled when no
    // device was chosen and connected.
    OpenedLink Open();
    // Open() as the download's opener; this object must outlive the download.
    LinkOpener opener() {
        return [this] { return Open(); };
    }

    int chosenDevice() const { return chosen_; }

private:
    BluetoothLink& link_;
    Chooser choose_;
    int chosen_ = -1;
};

// The choice without a window: the dialog's scan, run on the calling thread; the first device
// that pairs and connects.
std::optional<int> ScanForDevice(BluetoothLink& link);
