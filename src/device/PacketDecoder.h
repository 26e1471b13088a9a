// The device's packet stream, decoded one byte at a time into events for a PacketSink. Works on
// bytes alone and never touches a port or a file, so any recorded stream can be replayed through
// it. It builds the header and results of the test being received from its packets and keeps the
// counters the progress shows; results and samples count only while a test is open (started and
// not ended), so that a garbled stream never adds to a test the device ended already.
#pragma once

#include "cases/CaseRecord.h"
#include "device/PacketSink.h"

#include <array>
#include <cstdint>
#include <string>

// Command bytes of the device protocol (bit 7 clear).
enum DeviceCommand : std::uint8_t {
    kCmdCaseStart = 1,
    kCmdCaseDate = 2,
    kCmdResults1 = 3,
    kCmdResults2 = 4,
    kCmdSample = 5,
    kCmdCaseEnd = 6,
    kCmdTransferEnd = 7,
    kCmdSerialChunk = 8,
    kCmdDeviceInfo = 9,
};

// Request bytes the computer sends outside the framing, and the device's answer to a chunk.
inline constexpr std::uint8_t kStartByte = 0x40;
inline constexpr std::uint8_t kFinishByte = 'A';
inline constexpr std::uint8_t kChunkAnswerByte = 'C';

inline constexpr std::size_t kMaxPacketLength = 9;
// A curve sample's device time counts from this offset (10 µs ticks).
inline constexpr std::uint32_t kSampleTimeOffset = 80000;

// Length of a packet (command and high-bit byte included) by command; 0 for a byte without one.
int PacketLength(std::uint8_t command);

class PacketDecoder {
public:
    explicit PacketDecoder(PacketSink& sink);

    // Feeds one received byte; hands the packet's event to the sink when a packet completes. A
    // partial packet is discarded by the next command byte.
    void DecodeByte(std::uint8_t b);

    // Tests the device ended so far (cleared by the end of transfer).
    int completedCases() const { return completedCases_; }
    bool transferFinished() const { return transferFinished_; }
    // Samples received of the open test.
    int stepCounter() const { return stepCounter_; }
    // A test was started and not yet ended.
    bool caseOpen() const { return caseOpen_; }

    const CaseHeader& workingHeader() const { return header_; }
    const CaseResults& workingResults() const { return results_; }
    std::string serialText() const;

private:
    void ResetPacket();
    void Perform();
    std::uint8_t d(int k) const { return packet_[2 + k]; }
    void CaseStart();
    void CaseDate();
    void Results1();
    void Results2();
    void Sample();
    void CaseEnd();
    void TransferEnd();
    void SerialChunk();
    void DeviceInfo();

    PacketSink& sink_;

    // Packet reassembly.
    std::uint8_t command_ = 0;
    int count_ = 0;
    int expected_ = 0;
    std::array<std::uint8_t, kMaxPacketLength> packet_{};

    // The test being received and the counters.
    CaseHeader header_{};
    CaseResults results_{};
    int stepCounter_ = 0;
    int completedCases_ = 0;
    int sampleCountHigh_ = 0;
    bool transferFinished_ = false;
    bool caseOpen_ = false;
    std::array<char, 20> serial_{};
};
