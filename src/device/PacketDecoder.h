// The device's packet stream, decoded one byte at a time into case files. Works on bytes alone
// and never touches a port, so any recorded stream can be replayed through it. A test is written
// under its hidden name (PendingCase: one descriptor per test, the samples appended, header and
// results written at its end) and becomes "<n>.dt" at its CmdCaseEnd, unless the folder holds the
// same test already (StoredTests): then the hidden file is removed and its number is free for the
// next test. The comparison and the store happen under the folder's lock, so two downloads into
// one folder store a test once.
#pragma once

#include "cases/CaseRecord.h"
#include "cases/PendingCase.h"
#include "cases/StoredTests.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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
    explicit PacketDecoder(std::filesystem::path caseFolder = {});

    // Feeds one received byte; performs the command's action when a packet completes.
    void DecodeByte(std::uint8_t b);

    // Start of a download into `caseFolder`: serial text cleared, counters and flags cleared,
    // case numbering continues after `highestCaseNumber`, the folder's stored tests are read for
    // the comparison, the folder is opened for the download. The partial packet is kept: the
    // first command byte discards it.
    void ResetForDownload(const std::filesystem::path& caseFolder, int highestCaseNumber);
    // End of a download (whatever the outcome): completed count 0, finished flag set, sample
    // count high part and step counter 0; the folder is closed.
    void FinishDownload();
    // Removes the hidden file of the case that was started and not ended; true when one went.
    bool RemoveUnfinishedCase();

    const std::filesystem::path& caseFolder() const { return folder_; }
    int caseNumber() const { return caseNumber_; }
    int completedCases() const { return completedCases_; }
    bool transferFinished() const { return transferFinished_; }
    int stepCounter() const { return stepCounter_; }
    // Cases ended by the device during this download and stored as new case files (not cleared
    // by the end of transfer).
    int casesKept() const { return casesKept_; }
    // Cases ended by the device during this download that the folder held already: not stored.
    int casesAlreadyStored() const { return casesAlreadyStored_; }
    // The number of a case that was started and not yet ended; only its file may be partial.
    std::optional<int> unfinishedCase() const {
        return caseOpen_ ? std::optional<int>(caseNumber_) : std::nullopt;
    }
    // Set when a block could not be written during this download; the download must stop.
    bool writeFailed() const { return writeFailed_; }
    // Why the first failed write of this download failed (empty when nothing failed).
    std::error_code writeError() const { return writeError_; }

    const CaseHeader& workingHeader() const { return header_; }
    const CaseResults& workingResults() const { return results_; }
    std::string serialText() const;

    // Display values, read by the About box at any time.
    float deviceVersion() const { return deviceVersion_.load(std::memory_order_relaxed); }
    int linkSpeed() const { return linkSpeed_.load(std::memory_order_relaxed); }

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
    void NoteWrite(const WriteResult& r);
    void DiscardOpenCase();

    std::filesystem::path folder_;

    // Packet reassembly.
    std::uint8_t command_ = 0;
    int count_ = 0;
    int expected_ = 0;
    std::array<std::uint8_t, kMaxPacketLength> packet_{};

    // Working case and counters.
    CaseHeader header_{};
    CaseResults results_{};
    int caseNumber_ = 0;
    int stepCounter_ = 0;
    int completedCases_ = 0;
    int sampleCountHigh_ = 0;
    bool transferFinished_ = false;
    int casesKept_ = 0;
    int casesAlreadyStored_ = 0;
    StoredTests stored_;
    bool caseOpen_ = false;    // started and not ended
    bool caseBroken_ = false;  // a block of the open case failed; write nothing more of it
    bool fileStarted_ = false; // the open case's hidden file was begun (by its first results)
    DownloadFolder target_;    // the folder, open from ResetForDownload to FinishDownload
    PendingCase pending_;      // the open case's hidden file
    bool writeFailed_ = false;
    std::error_code writeError_;
    std::array<char, 20> serial_{};

    std::atomic<float> deviceVersion_{1.2f};
    std::atomic<int> linkSpeed_{115200};
};
