// The serial link to the device on a POSIX terminal device (the USB bridge's ttyUSB node, or a
// pseudo-terminal in tests and the demo): exclusive, raw 8N1, one-byte reads with a time limit.
#pragma once

#include "device/ByteStream.h"

#include <chrono>
#include <string>
#include <system_error>

class SerialPort : public ByteStream {
public:
    // A one-byte read gives up after this long without data.
    static constexpr std::chrono::milliseconds kReadLimit{2000};
    // A write of n bytes gives up after n × kWriteLimitPerByte + kWriteLimitBase.
    static constexpr std::chrono::milliseconds kWriteLimitPerByte{1000};
    static constexpr std::chrono::milliseconds kWriteLimitBase{1000};

    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `device` for this object alone: a second open of the same device, by this or any
    // other process, fails with "device busy" until Close. Supported rates: 9600, 19200, 38400,
    // 57600, 115200. On failure the port stays closed and LastOpenError() says why.
    bool Open(const std::string& device, int baudRate) override;
    bool IsOpen() const override { return fd_ >= 0; }
    // Fails when not all bytes could be handed to the driver within the write limit.
    bool Write(std::span<const std::uint8_t> bytes) override;
    // nullopt after kReadLimit without data, on a hang-up and on an I/O error.
    std::optional<std::uint8_t> ReadByte() override;
    void Purge() override;
    void Close() override;
    std::error_code LastOpenError() const override { return openError_; }

    // The line speed the driver reports for the open port (0 when closed).
    int lineSpeed() const;

private:
    int fd_ = -1;
    std::error_code openError_;
};

// The line that the connection message adds when opening `device` failed for `error`: a cause the
// user can fix and its remedy; empty when there is none to name (the plain message suffices).
std::string OpenFailureRemedy(const std::error_code& error, const std::string& device);
