// The serial link to the device on a POSIX terminal device (the USB bridge's ttyUSB node, or a
// pseudo-terminal in tests and the demo): exclusive, raw 8N1, reads of one byte or of what has
// arrived, each with a time limit for the first byte.
#pragma once

#include "device/ByteStream.h"

#include <chrono>
#include <string>
#include <system_error>

class SerialPort : public ByteStream {
public:
    // A read gives up after this long without data.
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
    // What the driver holds, up to the buffer's size, in one read(); 0 as ReadByte's nullopt.
    // After a read that did not fill its buffer the next one first lets the line run on for
    // kFillWait, so that a slow line is read a few dozen bytes a time instead of byte by byte;
    // that wait counts against the read limit.
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
    // 230 bytes at 115200 bit/s: one wake-up where the line's pace would make twenty, and nothing
    // beside the 2 s gap a read allows, or to the eye in the progress.
    static constexpr std::chrono::milliseconds kFillWait{20};
    void Purge() override;
    void Close() override;
    std::error_code LastOpenError() const override { return openError_; }

    // The line speed the driver reports for the open port (0 when closed).
    int lineSpeed() const;

private:
    int fd_ = -1;
    bool lineBehind_ = false; // the last read took less than its buffer could hold
    std::error_code openError_;
};

// The line that the connection message adds when opening `device` failed for `error`: a cause the
// user can fix and its remedy; empty when there is none to name (the plain message suffices).
std::string OpenFailureRemedy(const std::error_code& error, const std::string& device);
