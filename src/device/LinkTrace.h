// The one place where every byte crossing the device link can be logged: a ByteStream that
// passes everything to the link it wraps and writes each byte, in hex, with its direction and
// time, to a trace file. Asked for with KX30_LINK_TRACE=FILE, so that a user can send the trace
// of a failing download.
#pragma once

#include "device/ByteStream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kLinkTraceVariable = "KX30_LINK_TRACE";

class TracingStream : public ByteStream {
public:
    // Appends to `traceFile`; when it cannot be opened the stream works untraced.
    TracingStream(std::unique_ptr<ByteStream> link, const std::filesystem::path& traceFile);
    ~TracingStream() override;
    TracingStream(const TracingStream&) = delete;
    TracingStream& operator=(const TracingStream&) = delete;

    bool Open(const std::string& device, int baudRate) override;
    bool IsOpen() const override { return link_->IsOpen(); }
    bool Write(std::span<const std::uint8_t> bytes) override;
    std::optional<std::uint8_t> ReadByte() override;
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
    void BeginRequest() override { link_->BeginRequest(); }
    void Purge() override;
    void Close() override;
    std::error_code LastOpenError() const override { return link_->LastOpenError(); }

    bool tracing() const { return file_ != nullptr; }
    ByteStream& link() { return *link_; }

private:
    void FlushReceived();
    // Notes what one read gave (nothing: a time-out or a failure), started at `at`.
    void Received(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point at);
    void Line(const std::string& text);
    std::string Stamp(std::chrono::steady_clock::time_point at) const;

    std::unique_ptr<ByteStream> link_;
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    // Received bytes are gathered into lines of up to 16, stamped with the first byte's time.
    std::vector<std::uint8_t> received_;
    std::chrono::steady_clock::time_point receivedAt_;
};

// `link` wrapped in a TracingStream when KX30_LINK_TRACE names a file, else `link` itself.
std::unique_ptr<ByteStream> WithLinkTrace(std::unique_ptr<ByteStream> link);
