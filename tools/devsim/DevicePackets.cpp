/*
 * Turns stored tests into the byte stream that answers one start byte. BuildTransfer opens with
 * the device info, lets AppendTest add the packets of each test in turn, and closes with the end
 * of the transfer. Everything goes through AppendPacket, which takes the packet's length from
 * DataBytesOf, so a new command with data needs its size there. Command bytes stay below 0x80 and
 * the bytes after them at or above it, which lets a receiver find the start of a packet anywhere
 * in the stream.
 */
#include "DevicePackets.h"

#include <cstddef>

namespace devsim {

int DataBytesOf(std::uint8_t command) {
    switch (command) {
    case kCaseStart:
    case kCaseDate:
    case kResults1:
    case kResults2:
    case kSerialChunk:
        return 7;
    case kSample:
        return 4;
    case kDeviceInfo:
        return 3;
    default:
        return 0;
    }
}

void AppendPacket(std::vector<std::uint8_t>& out, std::uint8_t command,
                  std::initializer_list<std::uint8_t> data) {
    out.push_back(command & 0x7F);
    const int n = DataBytesOf(command);
    if (n == 0)
        return;
    std::uint8_t bytes[7] = {};
    int i = 0;
    // Bytes beyond the command's size are dropped, so a packet always has the length DataBytesOf
    // gives.
    for (std::uint8_t b : data) {
        if (i < n)
            bytes[i++] = b;
    }
    // Bit k keeps the top bit of data byte k; at most seven are used, so bit 7 stays free as the
    // marker. Sample data 90 01 FF 00 (hex) gives 85 here, then 90 81 FF 80.
    std::uint8_t top = 0x80;
    for (int k = 0; k < n; ++k)
        top |= static_cast<std::uint8_t>((bytes[k] >> 7) << k);
    out.push_back(top);
    for (int k = 0; k < n; ++k)
        out.push_back(static_cast<std::uint8_t>(bytes[k] | 0x80));
}

namespace {

std::uint8_t Lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t Hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void AppendTest(std::vector<std::uint8_t>& out, const StoredTest& t, const std::string& serial) {
    // The upper nibble of the last start byte marks a female patient.
    const auto kind = static_cast<std::uint8_t>((t.standard & 0x0F) | (t.male ? 0x00 : 0x10));
    AppendPacket(
        out, kCaseStart,
        {0, Lo(t.age), Lo(t.heightCm), Lo(t.weightKg), Lo(t.stepVolume), Hi(t.stepVolume), kind});
    const auto habits = static_cast<std::uint8_t>((t.drug ? 0x10 : 0x00) | (t.smoke ? 0x01 : 0x00));
    AppendPacket(
        out, kCaseDate,
        {habits, Lo(t.year), Hi(t.year), Lo(t.month), Lo(t.day), Lo(t.hour), Lo(t.minute)});
    if (!serial.empty()) {
        // All three chunks go out even for a short serial, padded with zeros: with 8 bytes, chunk
        // 2 holds bytes 6 and 7 and four zeros, chunk 3 only zeros.
        for (int chunk = 1; chunk <= 3; ++chunk) {
            std::uint8_t c[6] = {};
            for (std::size_t k = 0; k < 6; ++k) {
                std::size_t at = static_cast<std::size_t>(chunk - 1) * 6 + k;
                c[k] = at < serial.size() ? static_cast<std::uint8_t>(serial[at]) : 0;
            }
            AppendPacket(out, kSerialChunk,
                         {static_cast<std::uint8_t>(chunk), c[0], c[1], c[2], c[3], c[4], c[5]});
        }
    }
    // The sample count is split over both results packets, high byte in the first and low byte in
    // the second: 300 travels as 1 and 44. Sixteen bits limit it to 65535.
    const int count = static_cast<int>(t.sampleTimes.size());
    AppendPacket(out, kResults1,
                 {Lo(t.fvc), Hi(t.fvc), Lo(t.fev1), Hi(t.fev1), Lo(t.pef), Hi(t.pef), Hi(count)});
    AppendPacket(out, kResults2,
                 {Lo(t.fef25), Hi(t.fef25), Lo(t.fef75), Hi(t.fef75), Lo(t.fef2575), Hi(t.fef2575),
                  Lo(count)});
    for (std::uint32_t time : t.sampleTimes) {
        AppendPacket(out, kSample,
                     {static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(time >> 8),
                      static_cast<std::uint8_t>(time >> 16),
                      static_cast<std::uint8_t>(time >> 24)});
    }
    AppendPacket(out, kCaseEnd);
}

} // namespace

std::vector<std::uint8_t> BuildTransfer(const std::vector<StoredTest>& tests,
                                        const TransferOptions& options) {
    std::vector<std::uint8_t> out;
    AppendPacket(out, kDeviceInfo,
                 {static_cast<std::uint8_t>(options.versionTenths),
                  static_cast<std::uint8_t>(options.fastLine ? 1 : 0), 0});
    for (const StoredTest& t : tests)
        AppendTest(out, t, options.serial);
    AppendPacket(out, kTransferEnd);
    return out;
}

} // namespace devsim
