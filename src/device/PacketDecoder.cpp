/*
 * Collects bytes in packet_ and, when their count reaches the command's length, runs the matching
 * handler, which updates the decoder's state and calls the sink. A byte below 0x80 starts a
 * packet; the others carry seven bits each, and the high-bit byte supplies their eighth. header_
 * and results_ build up over several packets, so a handler passes on what earlier ones left there.
 * CaseStart opens a test, and CaseEnd or TransferEnd closes it.
 */
#include "device/PacketDecoder.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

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

PacketDecoder::PacketDecoder(PacketSink& sink) : sink_(sink) {}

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
        // Bit k of the high-bit byte is the top bit of dk. With 0x82 there, a received 0xAC
        // becomes 0x2C (44) as d0 but stays 0xAC (172) as d1.
        const int bit = (packet_[1] >> (count_ - 2)) & 1;
        packet_[count_] = static_cast<std::uint8_t>((b & 0x7F) | (bit << 7));
        ++count_;
    } else {
        // No packet started since the decoder was made: a stray data byte.
        return;
    }
    // Surplus data bytes raise count_ past expected_, so a packet is performed once. One-byte
    // packets complete on the command byte itself.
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

void PacketDecoder::CaseStart() {
    // Clears the date, drug and smoke fields too, so none carry over from the test before.
    header_ = CaseHeader{};
    header_.age = d(1);
    header_.height = d(2);
    header_.weight = d(3);
    header_.stepVolume = d(5) * 256 + d(4);
    header_.standard = d(6) & 0x0F;
    // d6 holds two fields: 0x03 gives standard 3 and sex 1, 0x13 gives standard 3 and sex 0.
    header_.sex = (d(6) & 0xF0) == 0 ? 1 : 0;
    caseOpen_ = true; // a test started before and never ended is simply followed by this one
    sink_.OnCaseStart(header_);
}

void PacketDecoder::CaseDate() {
    char text[48];
    // The low byte of the year comes first: d1 = 232 and d2 = 7 give 7 * 256 + 232 = 2024.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", d(2) * 256 + d(1), d(3), d(4), d(5),
                  d(6));
    SetFieldText(header_.dateTime, text);
    header_.drug = (d(0) & 0xF0) == 0x10 ? 1 : 0;
    header_.smoke = (d(0) & 0x0F) == 1 ? 1 : 0;
    sink_.OnCaseDate(header_);
}

// Results and samples belong to the open test only: one arriving before any start, or after a
// test's end, would otherwise be added to a finished test.
void PacketDecoder::Results1() {
    if (!caseOpen_)
        return;
    results_ = CaseResults{};
    results_.fvc = (d(1) * 256 + d(0)) * 0.01;
    results_.fev1 = (d(3) * 256 + d(2)) * 0.01;
    results_.pef = (d(5) * 256 + d(4)) * 0.01;
    // An FVC of 3.00 and an FEV1 of 2.40 give 80; a zero FVC gives 0 instead of a division by
    // zero.
    results_.fev1Pct = results_.fvc != 0 ? results_.fev1 * 100 / results_.fvc : 0;
    // The count is split over two packets: 2 here and 10 in Results2 make 2 * 256 + 10 = 522.
    sampleCountHigh_ = d(6) * 256;
    header_.plausible = 1;
    if (results_.fvc > 10.0 || results_.pef > 16.0)
        header_.plausible = 0;
    // Copies the serial number as received so far, so its chunks must come before this packet to
    // be in the header.
    std::memcpy(header_.deviceSerial, serial_.data(), sizeof header_.deviceSerial);
    sink_.OnResults1(header_, results_);
}

void PacketDecoder::Results2() {
    if (!caseOpen_)
        return;
    results_.fef25 = (d(1) * 256 + d(0)) * 0.01;
    results_.fef75 = (d(3) * 256 + d(2)) * 0.01;
    results_.fef2575 = (d(5) * 256 + d(4)) * 0.01;
    results_.sampleCount = sampleCountHigh_ + d(6);
    sink_.OnResults2(results_);
}

void PacketDecoder::Sample() {
    if (!caseOpen_)
        return;
    // Lowest byte first; the casts keep the shift by 24 out of signed int.
    const std::uint32_t raw = static_cast<std::uint32_t>(d(3)) << 24 |
                              static_cast<std::uint32_t>(d(2)) << 16 |
                              static_cast<std::uint32_t>(d(1)) << 8 | d(0);
    CurveSample s;
    // A raw value of 80100 gives 100 ticks, and 79999 gives -1.
    s.time = static_cast<std::int32_t>(raw - kSampleTimeOffset); // wraps in 32 bits
    s.step = stepCounter_;
    sink_.OnSample(s);
    if (stepCounter_ < INT_MAX)
        ++stepCounter_;
}

void PacketDecoder::CaseEnd() {
    if (completedCases_ < INT_MAX)
        ++completedCases_;
    // Cleared before the sink is called, so a sink that asks the decoder sees the test as ended;
    // header_ and results_ stay for the call.
    sampleCountHigh_ = 0;
    stepCounter_ = 0;
    caseOpen_ = false;
    sink_.OnCaseEnd(header_, results_);
}

void PacketDecoder::TransferEnd() {
    header_ = CaseHeader{};
    results_ = CaseResults{};
    completedCases_ = 0;
    // Stays set for the decoder's life. The serial number is kept as well.
    transferFinished_ = true;
    caseOpen_ = false;
    sink_.OnTransferEnd();
}

void PacketDecoder::SerialChunk() {
    const int index = d(0);
    // Other indexes would write outside serial_: chunk 3 fills bytes 12 to 17 of its 20, and the
    // last two stay zero.
    if (index < 1 || index > 3)
        return;
    char* chunk = serial_.data() + (index - 1) * 6;
    for (int k = 0; k < 6; ++k)
        chunk[k] = static_cast<char>(d(1 + k));
    sink_.OnSerialChunk(index, std::string_view(chunk, 6));
}

void PacketDecoder::DeviceInfo() {
    // The version comes in tenths: 23 means 2.3.
    sink_.OnDeviceInfo(static_cast<float>(d(0) * 0.1), d(1) != 0 ? 115200 : 19200);
}

std::string PacketDecoder::serialText() const {
    return FieldText(serial_.data(), serial_.size());
}
