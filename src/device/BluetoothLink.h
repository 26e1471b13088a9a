// The Bluetooth link: the computer's radios, the device search, pairing with the device's passkey
// and the RFCOMM connection to its Serial Port service, all through the Bluetooth daemon on the
// system bus (DBUS_SYSTEM_BUS_ADDRESS when set). The connection is a ByteStream, so the protocol
// and the download run over it as over the serial port.
//
// Every bus call has a time limit, and a computer without the daemon, a bus or a radio simply
// has no radios: nothing of the bus layer reaches the user as an error. The passkey is never
// logged or traced.
#pragma once

#include "device/BluetoothScan.h"
#include "device/ByteStream.h"
#include "device/RfcommChannel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct BluetoothDeviceRecord {
    std::string name; // at most 63 characters; empty when the device reported none
    std::uint64_t address = 0;
    std::string path; // the daemon's object for the device
};

struct BluetoothTimings {
    std::chrono::milliseconds inquiry{10240}; // how long a search listens (eight inquiry slots)
    std::chrono::milliseconds call{5000};     // an ordinary bus call
    std::chrono::milliseconds pairing{30000};
    std::chrono::milliseconds connect{20000};
};

class BluetoothLink : public ByteStream, public BluetoothScanTarget {
public:
    // Attempts of a ReadByte: with RfcommChannel's waits, the serial line's 2 s.
    static constexpr int kReadAttempts = 1000;

    explicit BluetoothLink(std::string passkey, BluetoothTimings timings = {});
    ~BluetoothLink() override;
    BluetoothLink(const BluetoothLink&) = delete;
    BluetoothLink& operator=(const BluetoothLink&) = delete;

    // Powers every radio and makes it discoverable (results ignored); the number of radios.
    int EnumerateRadios();
    // Searches on every radio for the set time; the number of devices, or -1 when no search
    // started. `fresh`: only the devices found by this search, not those the daemon merely
    // remembers from earlier ones.
    int InquireDevices(bool fresh) override;
    // Pairs device `index` with the passkey; an already paired device succeeds at once.
    bool PairDevice(int index) override;
    // 0 on success (also when a connection is open already), -1 on failure.
    int ConnectDevice(int index) override;
    bool SendBytes(std::span<const std::uint8_t> bytes) { return channel_.SendBytes(bytes); }
    bool ReceiveBytes(std::uint8_t* buffer, int& length, int attempts) {
        return channel_.ReceiveBytes(buffer, length, attempts);
    }
    void CloseConnection() override;
    // Withdraws the agent and the profile from the daemon and empties both lists.
    void ReleaseLists();

    int deviceCount() const;
    int radioCount() const;
    std::string DeviceName(int index) const override;
    std::uint64_t DeviceAddress(int index) const override;

    // ByteStream: Open connects the device of address `device` ("AA:BB:CC:DD:EE:FF"), or with ""
    // the first device found that pairs and connects; the speed is the device's own.
    bool Open(const std::string& device, int baudRate) override;
    bool IsOpen() const override { return channel_.IsOpen(); }
    bool Write(std::span<const std::uint8_t> bytes) override { return SendBytes(bytes); }
    std::optional<std::uint8_t> ReadByte() override;
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
    void Purge() override;
    void Close() override { CloseConnection(); }
    std::error_code LastOpenError() const override { return openError_; }

    // Where the agent and the profile are on the bus, and the link's own name there.
    std::string agentPath() const;
    std::string profilePath() const;
    std::string busName() const;

private:
    struct Bus;

    std::unique_ptr<Bus> bus_;
    BluetoothTimings timings_;
    RfcommChannel channel_;
    mutable std::mutex listMutex_;
    std::vector<BluetoothDeviceRecord> devices_;
    std::vector<std::string> radios_; // the daemon's objects of the radios
    std::vector<std::uint8_t> inbox_; // received and not read yet
    std::size_t inboxPos_ = 0;
    std::error_code openError_;
};
