#include "PtyDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace devsim {

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

__attribute__((format(printf, 1, 2))) void Say(const char* fmt, ...) {
    std::fprintf(stderr, "kx30-devsim: ");
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int BitsPerSecond(speed_t code) {
    switch (code) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

} // namespace

PtyDevice::~PtyDevice() {
    if (master_ >= 0)
        ::close(master_);
}

bool PtyDevice::Create() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    // Raw from the start, so that nothing the device sends is echoed back or altered before the
    // host sets the line up itself; 115200 bit/s as a real port would start.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, B115200);
            ::cfsetospeed(&tio, B115200);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyDevice::Adopt(int fd) {
    if (fd < 0 || ::fcntl(fd, F_GETFL) < 0) {
        error_ = "no open file descriptor " + std::to_string(fd);
        return false;
    }
    master_ = fd;
    socket_ = true;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

int PtyDevice::LineSpeed() const {
    if (socket_)
        return 0; // a socket has no line settings: the default speed
    // On a pseudo-terminal the master reads the settings the host made on its end.
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0)
        return 0;
    return BitsPerSecond(::cfgetospeed(&tio));
}

std::size_t PtyDevice::Allowed() const {
    std::size_t allowed = out_.size();
    if (b_.pace) {
        long long due = (NowNs() - startNs_) * speed_ / 10'000'000'000LL;
        allowed = std::min(allowed, static_cast<std::size_t>(std::max(due, 0LL)));
    }
    if (b_.pauseAfter >= 0 && (pauseUntilNs_ == 0 || NowNs() < pauseUntilNs_))
        allowed = std::min(allowed, static_cast<std::size_t>(b_.pauseAfter));
    if (b_.dropAfter >= 0)
        allowed = std::min(allowed, static_cast<std::size_t>(b_.dropAfter));
    return allowed;
}

int PtyDevice::Run(const std::atomic<bool>& stop) {
    std::uint8_t buf[512];
    while (!stop.load()) {
        if (state_ == State::Sending && !SendDue())
            return 0; // the link was dropped
        short events = POLLIN;
        int timeoutMs = 100;
        if (state_ == State::Sending && pauseUntilNs_ > NowNs()) {
            timeoutMs = static_cast<int>((pauseUntilNs_ - NowNs() + 999'999) / 1'000'000);
        } else if (state_ == State::Sending) {
            if (Allowed() > sent_) {
                events |= POLLOUT; // bytes are due but the queue is full
            } else if (b_.pace) {
                long long byteNs = 10'000'000'000LL / speed_;
                long long waitNs = startNs_ + static_cast<long long>(sent_ + 1) * byteNs - NowNs();
                timeoutMs = waitNs <= 0 ? 0 : static_cast<int>((waitNs + 999'999) / 1'000'000);
            }
        }
        pollfd p{master_, events, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Say("poll failed: %s", std::strerror(errno));
            return 1;
        }
        if (p.revents & POLLIN) {
            ssize_t got = ::read(master_, buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i)
                OnByte(buf[i]);
            if (b_.once && finished_)
                return 0;
            if (got > 0)
                continue; // take everything the host sent before looking at a hang-up
            if (socket_ && (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))) {
                Say("the host closed the connection");
                return 0; // a socket closed by the host does not come back
            }
        }
        if (socket_ && (p.revents & (POLLHUP | POLLERR))) {
            Say("the host closed the connection");
            return 0;
        }
        if (p.revents & (POLLHUP | POLLERR)) {
            // Nobody holds the host's end (closed, or not opened yet): wait for it to come back.
            if (state_ == State::Sending)
                Abort("the host closed the port during a transfer");
            else if (state_ == State::AwaitFinish)
                Abort("the host closed the port without sending the finish byte");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return 0;
}

void PtyDevice::OnByte(std::uint8_t byte) {
    if (b_.only19200 && LineSpeed() != 19200) {
        chunk_.clear(); // at another speed the device would only see noise
        return;
    }
    if (byte < 0x80)
        chunk_.clear();
    if (byte == kSerialChunk) {
        chunk_.push_back(byte);
        return;
    }
    if (byte >= 0x80) {
        if (!chunk_.empty()) {
            chunk_.push_back(byte);
            if (chunk_.size() == 9) {
                std::uint8_t d[7];
                for (int k = 0; k < 7; ++k)
                    d[k] = static_cast<std::uint8_t>((chunk_[2 + k] & 0x7F) |
                                                     (((chunk_[1] >> k) & 1) << 7));
                chunk_.clear();
                OnChunk(d);
            }
        }
        return;
    }
    if (byte == kStartByte) {
        if (state_ == State::Sending)
            return;
        if (state_ == State::AwaitFinish)
            Say("start byte before the finish byte: starting again");
        StartTransfer();
    } else if (byte == kFinishByte) {
        if (state_ == State::Sending)
            Say("finish byte during the transfer after %zu of %zu bytes", sent_, out_.size());
        else
            Say("finish byte received");
        finished_ = state_ != State::Idle;
        state_ = State::Idle;
    }
}

void PtyDevice::StartTransfer() {
    int line = LineSpeed();
    speed_ = line > 0 ? line : 115200;
    if (b_.useRecordedStream) {
        out_ = b_.recordedStream;
    } else {
        TransferOptions t = b_.transfer;
        t.fastLine = speed_ != 19200;
        out_ = BuildTransfer(b_.tests, t);
    }
    sent_ = 0;
    startNs_ = NowNs();
    pauseUntilNs_ = 0;
    state_ = State::Sending;
    Say("start byte at %d bit/s: sending %zu bytes", speed_, out_.size());
}

bool PtyDevice::SendDue() {
    const std::size_t allowed = Allowed();
    while (sent_ < allowed) {
        ssize_t n = ::write(master_, out_.data() + sent_, allowed - sent_);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Abort("the host's end failed during a transfer");
        return true;
    }
    if (b_.pauseAfter >= 0 && pauseUntilNs_ == 0 &&
        sent_ == static_cast<std::size_t>(b_.pauseAfter) && sent_ < out_.size()) {
        // Counted from the last byte out; the pace goes on from where it stopped.
        pauseUntilNs_ = NowNs() + b_.pauseMs * 1'000'000LL;
        startNs_ += b_.pauseMs * 1'000'000LL;
        Say("pausing %lld ms after %zu bytes", b_.pauseMs, sent_);
    }
    if (b_.dropAfter >= 0 && sent_ >= static_cast<std::size_t>(b_.dropAfter) &&
        sent_ < out_.size()) {
        DropLink();
        return false;
    }
    if (sent_ == out_.size()) {
        state_ = State::AwaitFinish;
        Say("transfer sent, waiting for the finish byte");
    }
    return true;
}

void PtyDevice::OnChunk(const std::uint8_t (&d)[7]) {
    // The device keeps every chunk it receives, whatever it answers.
    if (d[0] >= 1 && d[0] <= 3) {
        std::string& serial = b_.transfer.serial;
        serial.resize(18, '\0');
        for (int k = 0; k < 6; ++k)
            serial[static_cast<std::size_t>((d[0] - 1) * 6 + k)] = static_cast<char>(d[1 + k]);
        serial.resize(std::strlen(serial.c_str()));
        Say("serial chunk %d stored, serial now \"%s\"", d[0], serial.c_str());
    }
    std::optional<std::uint8_t> answer = b_.chunkAnswer;
    if (b_.chunkFault != 0 && d[0] == b_.chunkFault) {
        answer = b_.chunkFaultAnswer;
        if (b_.chunkFaultOnce)
            b_.chunkFault = 0;
    }
    if (!b_.chunkRecord.empty()) {
        if (std::FILE* f = std::fopen(b_.chunkRecord.c_str(), "a")) {
            std::fprintf(f, "%d %d ", d[0], LineSpeed());
            for (int k = 1; k < 7; ++k)
                std::fprintf(f, "%02x", d[k]);
            if (answer)
                std::fprintf(f, " %02x\n", *answer);
            else
                std::fprintf(f, " none\n");
            std::fclose(f);
        }
    }
    if (answer)
        WriteNow(*answer);
    else
        Say("serial chunk %d left unanswered", d[0]);
}

void PtyDevice::DropLink() {
    if (socket_) {
        // Unlike a hang-up, closing a socket keeps what the host has not read yet.
        ::close(master_);
        master_ = -1;
        Say("link dropped after %zu bytes", sent_);
        return;
    }
    // A hang-up discards what the host has not read yet, so let it read the bytes sent so far
    // first. Its own open (when the exclusive flag lets us in) shows how much is still queued;
    // otherwise a pause long enough for the host to drain the queue and shorter than its read
    // time-out, so that it sees the hang-up and not a silent line.
    int peek = ::open(slavePath_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    auto until = NowNs() + 5'000'000'000LL;
    if (peek >= 0) {
        int queued = 1;
        while (NowNs() < until && ::ioctl(peek, FIONREAD, &queued) == 0 && queued > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(peek);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    ::close(master_);
    master_ = -1;
    Say("link dropped after %zu bytes", sent_);
}

void PtyDevice::Abort(const char* why) {
    Say("%s", why);
    if (!socket_)
        ::tcflush(master_, TCIOFLUSH);
    out_.clear();
    sent_ = 0;
    state_ = State::Idle;
}

void PtyDevice::WriteNow(std::uint8_t byte) {
    for (int tries = 0; tries < 100; ++tries) {
        ssize_t n = ::write(master_, &byte, 1);
        if (n == 1)
            return;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

} // namespace devsim
