// Outgoing packets: the framing the device expects (command byte, high-bit byte, data bytes with
// bit 7 set) and the serial-number chunks built from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Command byte, high-bit byte, d0..d6.
using Frame = std::array<std::uint8_t, 9>;

// Frames `frame`, whose bytes 2..8 hold the raw data bytes d0..d6, as a packet of `command`
// (1..8): byte 0 = command, byte 1 = the high-bit byte, bit 7 set on each data byte. Returns the
// packet's length, 0 for a command the encoder does not frame (the frame is then unchanged).
std::size_t EncodeFrame(Frame& frame, std::uint8_t command);

// The `chunk`-th (1..3) serial-number packet: d0 = chunk, d1..d6 = the six characters of `serial`
// at (chunk - 1) * 6 ..., zero where the text is shorter.
Frame BuildSerialChunkFrame(std::string_view serial, int chunk);
