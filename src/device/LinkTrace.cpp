/*
 * Makes each link call first and then writes what happened as a line of text. Sent bytes,
 * openings, purges and closings become lines at once, while received bytes wait in received_ until
 * a line is full or another event is written. Those events call FlushReceived before their own
 * Line, which keeps the file in the order things happened. A null file_ turns tracing off and
 * leaves the forwarding as it is.
 */
#include "device/LinkTrace.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBytesPerLine = 16;

// Two upper-case digits a byte with a blank between: the bytes 0x05 and 0xC3 give "05 C3".
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!s.empty())
            s += ' ';
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

} // namespace

TracingStream::TracingStream(std::unique_ptr<ByteStream> link, const std::filesystem::path& file)
    : link_(std::move(link)), start_(std::chrono::steady_clock::now()) {
    // The trace holds patient data: readable by the user alone.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // On success the FILE owns the descriptor and fclose closes both; on failure it is still ours
    // to close.
    file_ = ::fdopen(fd, "a");
    if (!file_) {
        ::close(fd);
        return;
    }
    std::time_t now = std::time(nullptr);
    char when[64] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    Line(std::string("# link trace started ") + when +
         "; times in ms since then; > sent, < received");
}

TracingStream::~TracingStream() {
    if (!file_)
        return;
    // A line of fewer than 16 bytes may still be waiting.
    FlushReceived();
    std::fclose(file_);
}

std::string TracingStream::Stamp(std::chrono::steady_clock::time_point at) const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
    char buf[32];
    // 1234567 µs after start_ gives 1234.567, padded on the left to ten columns so that the lines
    // align.
    std::snprintf(buf, sizeof buf, "%10.3f", static_cast<double>(us) / 1000.0);
    return buf;
}

// Needs an open file_, which the callers check.
void TracingStream::Line(const std::string& text) {
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_); // the trace must survive a crash of the download
}

void TracingStream::FlushReceived() {
    if (!file_ || received_.empty())
        return;
    Line(Stamp(receivedAt_) + " < " + Hex(received_));
    received_.clear();
}

bool TracingStream::Open(const std::string& device, int baudRate) {
    bool ok = link_->Open(device, baudRate);
    if (file_) {
        FlushReceived();
        std::string what = Stamp(std::chrono::steady_clock::now()) + " open " + device + " at " +
                           std::to_string(baudRate) + " bit/s: ";
        Line(what + (ok ? "ok" : "failed (" + link_->LastOpenError().message() + ")"));
    }
    return ok;
}

bool TracingStream::Write(std::span<const std::uint8_t> bytes) {
    // Taken before the write, so the line shows when sending began, however long the link takes.
    auto at = std::chrono::steady_clock::now();
    bool ok = link_->Write(bytes);
    if (file_) {
        FlushReceived();
        Line(Stamp(at) + " > " + Hex(bytes) + (ok ? "" : "  (write failed)"));
    }
    return ok;
}

void TracingStream::Received(std::span<const std::uint8_t> bytes,
                             std::chrono::steady_clock::time_point at) {
    if (!file_)
        return;
    if (bytes.empty()) {
        FlushReceived();
        Line(Stamp(at) + " < (no byte: time-out or link failure)");
        return;
    }
    // A block is traced as its bytes one by one were: lines of 16, each stamped with the time of
    // the read that brought its first byte.
    for (const std::uint8_t b : bytes) {
        // With 10 bytes waiting, a block of 20 first fills the old line with 6 under its old
        // stamp; the other 14 start a line stamped with this read.
        if (received_.empty())
            receivedAt_ = at;
        received_.push_back(b);
        if (received_.size() == kBytesPerLine)
            FlushReceived();
    }
}

std::optional<std::uint8_t> TracingStream::ReadByte() {
    auto at = std::chrono::steady_clock::now();
    std::optional<std::uint8_t> b = link_->ReadByte();
    if (b)
        Received({&*b, 1}, at);
    else
        Received({}, at);
    return b;
}

std::size_t TracingStream::ReadSome(std::span<std::uint8_t> buffer) {
    auto at = std::chrono::steady_clock::now();
    const std::size_t n = link_->ReadSome(buffer);
    // An empty buffer gives 0 without a time-out, so nothing is noted for it.
    if (!buffer.empty())
        Received(buffer.first(n), at);
    return n;
}

void TracingStream::Purge() {
    link_->Purge();
    if (file_) {
        // These bytes were already handed to the caller, so the purge does not take them out of
        // the trace.
        FlushReceived();
        Line(Stamp(std::chrono::steady_clock::now()) + " purge");
    }
}

void TracingStream::Close() {
    link_->Close();
    if (file_) {
        FlushReceived();
        Line(Stamp(std::chrono::steady_clock::now()) + " close");
    }
}

std::unique_ptr<ByteStream> WithLinkTrace(std::unique_ptr<ByteStream> link) {
    const char* file = std::getenv(kLinkTraceVariable);
    if (!file || !*file)
        return link;
    return std::make_unique<TracingStream>(std::move(link), file);
}
