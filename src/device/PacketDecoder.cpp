#include "device/PacketDecoder.h"

#include "cases/CaseStore.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace {
// Never matches a byte count, so a command without a packet never completes.
constexpr int kNoPacket = -1;
} // namespace

int PacketLength(std::uint8_t command) {
    switch (command) {
    case kCmdCaseStart:
    case kCmdCaseDate:
    case kCmdResults1:
    case kCmdResults2:
    case kCmdSerialChunk:
        return 9;
    case kCmdSample:
        return 6;
    case kCmdCaseEnd:
    case kCmdTransferEnd:
        return 1;
    case kCmdDeviceInfo:
        return 5;
    default:
        return 0;
    }
}

PacketDecoder::PacketDecoder(std::filesystem::path caseFolder) : folder_(std::move(caseFolder)) {}

void PacketDecoder::ResetPacket() {
    packet_.fill(0);
    command_ = 0;
    expected_ = 0;
    count_ = 0;
}

void PacketDecoder::DecodeByte(std::uint8_t b) {
    if (b < 0x80) {
        packet_.fill(0);
        command_ = b;
        packet_[0] = b;
        const int len = PacketLength(b);
        expected_ = len > 0 ? len : kNoPacket;
        count_ = 1;
    } else if (count_ >= static_cast<int>(kMaxPacketLength)) {
        // Too many data bytes: start over with no command, so nothing completes until the next
        // command byte.
        ResetPacket();
        packet_[0] = b & 0x7F;
        count_ = 1;
        return;
    } else if (count_ == 1) {
        packet_[1] = b;
        count_ = 2;
    } else if (count_ >= 2) {
        const int bit = (packet_[1] >> (count_ - 2)) & 1;
        packet_[count_] = static_cast<std::uint8_t>((b & 0x7F) | (bit << 7));
        ++count_;
    } else {
        // No packet started since the decoder was made: a stray data byte.
        return;
    }
    if (command_ >= kCmdCaseStart && command_ <= kCmdDeviceInfo && count_ == expected_ &&
        expected_ == PacketLength(command_))
        Perform();
}

void PacketDecoder::Perform() {
    switch (command_) {
    case kCmdCaseStart:
        CaseStart();
        break;
    case kCmdCaseDate:
        CaseDate();
        break;
    case kCmdResults1:
        Results1();
        break;
    case kCmdResults2:
        Results2();
        break;
    case kCmdSample:
        Sample();
        break;
    case kCmdCaseEnd:
        CaseEnd();
        break;
    case kCmdTransferEnd:
        TransferEnd();
        break;
    case kCmdSerialChunk:
        SerialChunk();
        break;
    case kCmdDeviceInfo:
        DeviceInfo();
        break;
    default:
        break;
    }
}

void PacketDecoder::NoteWrite(const WriteResult& r) {
    if (!r) {
        if (!writeFailed_)
            writeError_ = r.error;
        writeFailed_ = true;
        caseBroken_ = true;
    }
}

// A case that can no longer be completed leaves no file behind.
void PacketDecoder::DiscardOpenCase() {
    if (caseOpen_ && fileStarted_)
        pending_.Discard(target_);
    caseOpen_ = false;
    fileStarted_ = false;
}

void PacketDecoder::CaseStart() {
    DiscardOpenCase(); // started before and never ended
    if (caseNumber_ == INT_MAX) {
        // No number is left for a new file in this folder.
        NoteWrite({std::make_error_code(std::errc::value_too_large)});
        return;
    }
    // A number taken meanwhile (another workstation on a shared folder) is passed over; the
    // commit takes the next free one again should it be taken before the test ends.
    if (!target_.isOpen())
        target_.Open(folder_); // a decoder fed without a download's reset
    const auto taken = [this](int n) {
        struct stat st {};
        return ::fstatat(target_.fd(), (std::to_string(n) + ".dt").c_str(), &st,
                         AT_SYMLINK_NOFOLLOW) == 0;
    };
    do
        ++caseNumber_;
    while (caseNumber_ < INT_MAX && target_.isOpen() && taken(caseNumber_));
    header_ = CaseHeader{};
    header_.number = caseNumber_;
    SetFieldText(header_.fileName, std::to_string(caseNumber_) + ".dt");
    header_.age = d(1);
    header_.height = d(2);
    header_.weight = d(3);
    header_.stepVolume = d(5) * 256 + d(4);
    header_.standard = d(6) & 0x0F;
    header_.sex = (d(6) & 0xF0) == 0 ? 1 : 0;
    caseOpen_ = true;
    caseBroken_ = false;
    fileStarted_ = false;
}

void PacketDecoder::CaseDate() {
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", d(2) * 256 + d(1), d(3), d(4), d(5),
                  d(6));
    SetFieldText(header_.dateTime, text);
    header_.drug = (d(0) & 0xF0) == 0x10 ? 1 : 0;
    header_.smoke = (d(0) & 0x0F) == 1 ? 1 : 0;
}

// Results and samples belong to the open case only: one arriving before any start, or after a
// case's end, would otherwise be appended to a finished test's file. The file begins with the
// header that the first results write; blocks before it would stand where the header belongs.
void PacketDecoder::Results1() {
    if (!caseOpen_)
        return;
    results_ = CaseResults{};
    results_.fvc = (d(1) * 256 + d(0)) * 0.01;
    results_.fev1 = (d(3) * 256 + d(2)) * 0.01;
    results_.pef = (d(5) * 256 + d(4)) * 0.01;
    results_.fev1Pct = results_.fvc != 0 ? results_.fev1 * 100 / results_.fvc : 0;
    sampleCountHigh_ = d(6) * 256;
    header_.plausible = 1;
    if (results_.fvc > 10.0 || results_.pef > 16.0)
        header_.plausible = 0;
    std::memcpy(header_.deviceSerial, serial_.data(), sizeof header_.deviceSerial);
    // One file per test, made by its first results; header and results are written at its end.
    if (!caseBroken_ && !fileStarted_) {
        fileStarted_ = true;
        NoteWrite({pending_.Begin(target_, caseNumber_)});
    }
}

void PacketDecoder::Results2() {
    if (!caseOpen_)
        return;
    results_.fef25 = (d(1) * 256 + d(0)) * 0.01;
    results_.fef75 = (d(3) * 256 + d(2)) * 0.01;
    results_.fef2575 = (d(5) * 256 + d(4)) * 0.01;
    results_.sampleCount = sampleCountHigh_ + d(6);
}

void PacketDecoder::Sample() {
    if (!caseOpen_)
        return;
    const std::uint32_t raw = static_cast<std::uint32_t>(d(3)) << 24 |
                              static_cast<std::uint32_t>(d(2)) << 16 |
                              static_cast<std::uint32_t>(d(1)) << 8 | d(0);
    CurveSample s;
    s.time = static_cast<std::int32_t>(raw - kSampleTimeOffset); // wraps in 32 bits
    s.step = stepCounter_;
    if (fileStarted_ && !caseBroken_)
        NoteWrite({pending_.AppendSample(s)});
    if (stepCounter_ < INT_MAX)
        ++stepCounter_;
}

void PacketDecoder::CaseEnd() {
    if (completedCases_ < INT_MAX)
        ++completedCases_;
    sampleCountHigh_ = 0;
    stepCounter_ = 0;
    if (!caseOpen_)
        return;
    if (fileStarted_ && !caseBroken_)
        NoteWrite({pending_.Finish(header_, results_)});
    if (caseBroken_) {
        DiscardOpenCase();
        return;
    }
    if (fileStarted_) {
        // Another download into this folder compares and stores its tests after this one, and
        // sees what this one stored.
        const DownloadFolder::StoreLock lock = target_.LockForStore();
        stored_.Refresh(target_.fd());
        // Compared while still hidden: a test the folder holds already never becomes visible.
        if (stored_.FindSame(target_.fd(), pending_.fd(), header_)) {
            // Its number is used again only when its hidden file is really gone.
            if (pending_.Discard(target_))
                --caseNumber_;
            ++casesAlreadyStored_;
            caseOpen_ = false;
            fileStarted_ = false;
            return;
        }
        // Another workstation may have taken the number meanwhile: the next free one is used.
        const CommittedCase committed = CommitPendingCase(target_, pending_, caseNumber_, header_);
        if (!committed) {
            // Still open: the download removes its hidden file and says what happened.
            NoteWrite(committed);
            return;
        }
        caseNumber_ = committed.number;
        header_.number = committed.number;
        SetFieldText(header_.fileName, std::to_string(committed.number) + ".dt");
        stored_.Add(std::to_string(caseNumber_) + ".dt", header_);
    }
    ++casesKept_;
    caseOpen_ = false;
    fileStarted_ = false;
}

void PacketDecoder::TransferEnd() {
    header_ = CaseHeader{};
    results_ = CaseResults{};
    completedCases_ = 0;
    transferFinished_ = true;
    DiscardOpenCase();
}

void PacketDecoder::SerialChunk() {
    const int index = d(0);
    if (index < 1 || index > 3)
        return;
    for (int k = 0; k < 6; ++k)
        serial_[(index - 1) * 6 + k] = static_cast<char>(d(1 + k));
}

void PacketDecoder::DeviceInfo() {
    deviceVersion_.store(static_cast<float>(d(0) * 0.1), std::memory_order_relaxed);
    linkSpeed_.store(d(1) != 0 ? 115200 : 19200, std::memory_order_relaxed);
}

void PacketDecoder::ResetForDownload(const std::filesystem::path& caseFolder,
                                     int highestCaseNumber) {
    folder_ = caseFolder;
    serial_.fill(0);
    completedCases_ = 0;
    stepCounter_ = 0;
    transferFinished_ = false;
    caseNumber_ = highestCaseNumber;
    casesKept_ = 0;
    casesAlreadyStored_ = 0;
    pending_.Discard(target_); // a test left open by an earlier download
    target_.Open(caseFolder);
    stored_.Load(caseFolder);
    caseOpen_ = false;
    caseBroken_ = false;
    fileStarted_ = false;
    writeFailed_ = false;
    writeError_.clear();
}

void PacketDecoder::FinishDownload() {
    completedCases_ = 0;
    transferFinished_ = true;
    sampleCountHigh_ = 0;
    stepCounter_ = 0;
    // No file stays open between downloads; a hidden file still open is a stale one for the next
    // download's sweep.
    pending_.Release();
    target_.Close();
}

bool PacketDecoder::RemoveUnfinishedCase() {
    return caseOpen_ && fileStarted_ && pending_.Discard(target_);
}

std::string PacketDecoder::serialText() const {
    return FieldText(serial_.data(), serial_.size());
}
