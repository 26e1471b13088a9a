// The device's side of the link framing: how the handheld packs its stored tests into packets.
// Written apart from the application's decoder so that each checks the other.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace devsim {

enum Command : std::uint8_t {
    kCaseStart = 1,
    kCaseDate = 2,
    kResults1 = 3,
    kResults2 = 4,
    kSample = 5,
    kCaseEnd = 6,
    kTransferEnd = 7,
    kSerialChunk = 8,
    kDeviceInfo = 9,
};

inline constexpr std::uint8_t kStartByte = 0x40;  // host asks for the stored tests
inline constexpr std::uint8_t kFinishByte = 0x41; // host is done ("A")

// Number of data bytes that follow the command byte's high-bit byte (0: the command travels alone).
int DataBytesOf(std::uint8_t command);

// Appends one packet: the command byte, and when the command carries data, the byte holding the
// data bytes' top bits followed by each data byte with its top bit set. Missing data bytes are 0.
void AppendPacket(std::vector<std::uint8_t>& out, std::uint8_t command,
                  std::initializer_list<std::uint8_t> data = {});

// One stored test as the device keeps it.
struct StoredTest {
    int age = 0;
    int heightCm = 0;
    int weightKg = 0;
    bool male = true;
    int standard = 1;   // 0..15
    int stepVolume = 0; // 0.1 ml per curve step
    int year = 2024, month = 1, day = 1, hour = 0, minute = 0;
    bool drug = false;
    bool smoke = false;
    // Hundredths of a litre or of a litre per second.
    int fvc = 0, fev1 = 0, pef = 0, fef25 = 0, fef75 = 0, fef2575 = 0;
    // The device's time stamp of each curve step (10 µs ticks, offset by kTimeOffset).
    std::vector<std::uint32_t> sampleTimes;
};

inline constexpr std::uint32_t kTimeOffset = 80000;

struct TransferOptions {
    std::string serial;     // sent before each test's results when not empty (at most 18 bytes)
    int versionTenths = 12; // device version, 12 = 1.2
    bool fastLine = true;   // link speed reported: 115200 (true) or 19200
};

// The whole answer to one start byte: device info, each test, and the end of the transfer.
std::vector<std::uint8_t> BuildTransfer(const std::vector<StoredTest>& tests,
                                        const TransferOptions& options);

} // namespace devsim
