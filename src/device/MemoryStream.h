// An in-memory ByteStream for tests and replays: reads come from a prepared buffer, writes are
// recorded. Reading past the end behaves as a read time-out; ReadSome hands out all there is, up
// to its size.
#pragma once

#include "device/ByteStream.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// Plays the device's side from two buffers: incoming_ is read through the position pos_, and
// written_ grows with each successful write. Reads and writes work only between a successful Open
// and Close, while the accessors can be used at any time to check what the code under test did.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> incoming) : incoming_(std::move(incoming)) {}

    bool Open(const std::string& device, int baudRate) override {
        // A refused opening changes nothing, so opens_ counts successes only.
        if (failOpen)
            return false;
        // pos_ is not rewound: after a reopening, reads go on where they stopped.
        open_ = true;
        device_ = device;
        baudRate_ = baudRate;
        ++opens_;
        return true;
    }
    bool IsOpen() const override { return open_; }
    bool Write(std::span<const std::uint8_t> bytes) override {
        if (!open_)
            return false;
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::optional<std::uint8_t> ReadByte() override {
        if (!open_ || pos_ >= incoming_.size())
            return std::nullopt;
        return incoming_[pos_++];
    }
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        if (!open_)
            return 0;
        // pos_ never passes the end, so the subtraction cannot wrap. With 10 bytes prepared and 7
        // consumed, a buffer of 8 gets 3, and the next call gets 0.
        const std::size_t n = std::min(buffer.size(), incoming_.size() - pos_);
        std::copy_n(incoming_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
        pos_ += n;
        return n;
    }
    // Keeps the prepared bytes, which a purge before a request would otherwise throw away.
    void Purge() override {}
    void Close() override { open_ = false; }

    bool failOpen = false;
    const std::vector<std::uint8_t>& written() const { return written_; }
    std::size_t consumed() const { return pos_; }
    int baudRate() const { return baudRate_; }
    int opens() const { return opens_; }
    const std::string& device() const { return device_; }

private:
    std::vector<std::uint8_t> incoming_;
    std::vector<std::uint8_t> written_;
    std::size_t pos_ = 0;
    bool open_ = false;
    std::string device_;
    int baudRate_ = 0;
    int opens_ = 0;
};
