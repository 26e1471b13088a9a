// The device serial-number service: the checks of a serial number and the exchange that writes
// it into the device as three serial chunks, each acknowledged with "C". Works on any open
// ByteStream (the USB bridge's port with its 19200 bit/s fallback, or the Bluetooth link).
#pragma once

#include "device/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

inline constexpr std::size_t kSerialMinLength = 10;
inline constexpr std::size_t kSerialMaxLength = 18;
inline constexpr int kSerialChunkCount = 3;

// The characters a serial number is made of: digits and ASCII letters of either case.
bool IsSerialCharacter(char c);

enum class SerialCheck { Fits, Empty, TooShort, TooLong, BadCharacter };
SerialCheck CheckSerialNumber(std::string_view serial);

struct SerialWriteResult {
    enum class Outcome {
        Written,     // all three chunks answered "C"
        WriteFailed, // the chunk could not be sent
        NoAnswer,    // nothing came back within the read limit
        WrongAnswer, // the device answered another byte
    };
    Outcome outcome = Outcome::Written;
    int chunk = 0;           // the chunk the exchange ended at (1..3); 3 when written
    std::uint8_t answer = 0; // WrongAnswer: the byte the device sent

    explicit operator bool() const { return outcome == Outcome::Written; }
};

// Sends chunks 1, 2 and 3 of `serial` (which must pass CheckSerialNumber) over the open `link`;
// after each, one answer byte is read and must be "C", else the exchange ends there and the
// later chunks are not sent. Each chunk is a request of its own (BeginRequest), so the USB
// bridge's port falls back to 19200 bit/s and sends that chunk again when any chunk's answer
// does not come. `beforeChunk` (optional) is told each chunk's number before it is
// sent. Blocks for at most one write limit and one read limit per chunk (two of each when the
// link falls back to another speed); the caller keeps its window alive by running this off the
// user-interface thread. The link is left open; the caller closes it.
SerialWriteResult WriteSerialNumber(ByteStream& link, std::string_view serial,
                                    const std::function<void(int chunk)>& beforeChunk = {});
