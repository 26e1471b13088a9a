// The one interface between the device protocol and a link: the serial port, Bluetooth, a
// pseudo-terminal and an in-memory stream for tests all implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Opens the link to `device` (a device path, or a link-specific address) at `baudRate`.
    virtual bool Open(const std::string& device, int baudRate) = 0;
    virtual bool IsOpen() const = 0;
    // Writes all bytes within the link's write limit.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    // One byte, or nullopt when none arrived within the read limit or the link failed.
    virtual std::optional<std::uint8_t> ReadByte() = 0;
    // What has arrived, up to buffer.size() bytes, waiting for the first as ReadByte does: the
    // count, 0 when none arrived within the read limit or the link failed (as ReadByte's
    // nullopt). It does not wait for the buffer to fill (a link may let a slow line run on for a
    // few milliseconds, inside the read limit), so the limit stays the gap allowed between two
    // bytes. This one reads a single byte with ReadByte, for links that have nothing better.
    virtual std::size_t ReadSome(std::span<std::uint8_t> buffer) {
        if (buffer.empty())
            return 0;
        const std::optional<std::uint8_t> b = ReadByte();
        if (!b)
            return 0;
        buffer[0] = *b;
        return 1;
    }
    // A new request begins whose answer is read next: a link that changes its speed when a
    // device does not answer may do so again at that answer's first read.
    virtual void BeginRequest() {}
    // Discards whatever is queued in both directions.
    virtual void Purge() = 0;
    virtual void Close() = 0;
    // Why the last Open failed (empty when it succeeded or the link cannot tell), so that a caller
    // can name a cause the user can fix, such as a missing permission.
    virtual std::error_code LastOpenError() const { return {}; }
};
