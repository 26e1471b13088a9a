/*
 * Builds outgoing packets in place: BuildSerialChunkFrame lays out the raw data bytes, then
 * EncodeFrame gathers their top bits in byte 1 before setting bit 7.
 */
#include "device/FrameEncoder.h"

#include "device/PacketDecoder.h"

std::size_t EncodeFrame(Frame& frame, std::uint8_t command) {
    if (command < kCmdCaseStart || command > kCmdSerialChunk)
        return 0;
    const auto length = static_cast<std::size_t>(PacketLength(command));
    frame[0] = command;
    if (length == 1)
        return length;
    std::uint8_t high = 0;
    for (std::size_t k = 0; k + 2 < length; ++k) {
        // The top bit is saved before the next line overwrites it: d0 = 0x41 and d1 = 0xC2 give
        // high = 0x02.
        high |= static_cast<std::uint8_t>((frame[2 + k] >> 7) << k);
        frame[2 + k] |= 0x80;
    }
    frame[1] = 0x80 | high;
    return length;
}

Frame BuildSerialChunkFrame(std::string_view serial, int chunk) {
    Frame frame{};
    frame[2] = static_cast<std::uint8_t>(chunk);
    const std::size_t first = static_cast<std::size_t>(chunk > 0 ? chunk - 1 : 0) * 6;
    for (std::size_t k = 0; k < 6; ++k)
        if (first + k < serial.size())
            frame[3 + k] = static_cast<std::uint8_t>(serial[first + k]);
    EncodeFrame(frame, kCmdSerialChunk);
    return frame;
}
