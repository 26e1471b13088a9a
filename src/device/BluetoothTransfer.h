// The Bluetooth side of a download: the device chosen (by the Bluetooth dialog, or by the scan
// alone without a window), reconnected on the worker thread, and the link as the download's
// stream, hex-traced when KX30_LINK_TRACE asks for it.
#pragma once

#include "device/BluetoothLink.h"
#include "device/CaseDownload.h"

#include <functional>
#include <memory>
#include <optional>

class BluetoothTransfer : public BluetoothAccess {
public:
    // Runs the device choice; the index of the connected device in the link's list, or nullopt.
    using Chooser = std::function<std::optional<int>(BluetoothLink&)>;

    BluetoothTransfer(BluetoothLink& link, Chooser choose);
    ~BluetoothTransfer() override;

    bool RunDeviceDialog() override;
    bool ConnectChosenDevice() override;
    ByteStream& Stream() override { return *stream_; }
    void ReleaseLists() override { link_.ReleaseLists(); }

    int chosenDevice() const { return chosen_; }

private:
    BluetoothLink& link_;
    Chooser choose_;
    std::unique_ptr<ByteStream> stream_;
    int chosen_ = -1;
};

// The choice without a window: the dialog's scan, run on the calling thread; the first device
// that pairs and connects.
std::optional<int> ScanForDevice(BluetoothLink& link);
