// The Bluetooth dialog's scan, apart from the dialog: search, then pair and connect the devices
// in order until one accepts; the first that does is the device found. It runs on the dialog's
// scan thread and reports through BluetoothScanReport, whose implementation passes each report
// on to the dialog's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the scan needs of the link.
class BluetoothScanTarget {
public:
    virtual ~BluetoothScanTarget() = default;
    // Number of devices found, or -1 when the search could not start.
    virtual int InquireDevices(bool fresh) = 0;
    virtual std::string DeviceName(int index) const = 0;
    virtual std::uint64_t DeviceAddress(int index) const = 0;
    virtual bool PairDevice(int index) = 0;
    // 0 on success.
    virtual int ConnectDevice(int index) = 0;
    virtual void CloseConnection() = 0;
};

struct FoundDevice {
    int index = -1;      // in the link's device list
    std::string name;    // as listed (at most 63 characters)
    std::string address; // "00:1b:dc:0f:12:34"
};

class BluetoothScanReport {
public:
    virtual ~BluetoothScanReport() = default;
    // The search failed or found nothing (the dialog's message 0x4E0).
    virtual void NoDeviceFound() = 0;
    // `device` paired and is connected; the connection stays open.
    virtual void DeviceConnected(const FoundDevice& device) = 0;
    // Devices were found but none paired and connected.
    virtual void NoneConnected() = 0;
};

// The scan thread's body. Returns the names and addresses of all devices found, in order.
std::vector<FoundDevice> RunBluetoothScan(BluetoothScanTarget& link, BluetoothScanReport& report);
