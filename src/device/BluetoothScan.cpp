/*
 * Searches once, notes the details of all devices found, then tries them in list order until one
 * pairs and connects; each run ends in exactly one report.
 */
#include "device/BluetoothScan.h"

#include "device/BluetoothFormat.h"

std::vector<FoundDevice> RunBluetoothScan(BluetoothScanTarget& link, BluetoothScanReport& report) {
    const int count = link.InquireDevices(true);
    if (count <= 0) {
        report.NoDeviceFound();
        return {};
    }
    std::vector<FoundDevice> found;
    for (int i = 0; i < count; ++i)
        found.push_back({i, link.DeviceName(i), FormatBluetoothAddress(link.DeviceAddress(i))});
    for (const FoundDevice& device : found) {
        if (!link.PairDevice(device.index))
            continue;
        // BluetoothLink::ConnectDevice returns 0 when a connection is already open, so an old one
        // would pass for this device.
        link.CloseConnection();
        if (link.ConnectDevice(device.index) == 0) {
            report.DeviceConnected(device);
            return found;
        }
    }
    report.NoneConnected();
    return found;
}
