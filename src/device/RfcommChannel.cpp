#include "device/RfcommChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void RfcommChannel::Adopt(int fd) {
    // Non-blocking, so that a device that stops reading fails a send instead of hanging it.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int old = fd_.exchange(fd);
    if (old >= 0)
        ::close(old);
}

void RfcommChannel::Close() {
    const int old = fd_.exchange(-1);
    if (old >= 0)
        ::close(old);
}

void RfcommChannel::Shutdown() {
    const int fd = fd_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

bool RfcommChannel::SendBytes(std::span<const std::uint8_t> bytes) {
    const int fd = fd_.load();
    if (bytes.empty() || fd < 0)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a device that went away is a failed send, not the end of the program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0)
                continue;
        }
        return false;
    }
    return true;
}

bool RfcommChannel::ReceiveBytes(std::uint8_t* buffer, int& length, int attempts) {
    const int fd = fd_.load();
    if (!buffer || length <= 0 || fd < 0)
        return false;
    const int wanted = length;
    length = 0;
    // The attempts' waits as one wait: the same limit without waking every 2 ms.
    const long long until = NowUs() + static_cast<long long>(attempts) * kAttemptWait.count();
    for (;;) {
        const long long left = until - NowUs();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>((left + 999) / 1000) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            return true; // nothing arrived: success with no bytes, as the caller expects
        const ssize_t n = ::recv(fd, buffer, static_cast<std::size_t>(wanted), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            Close(); // the device closed the connection
            return false;
        }
        length = static_cast<int>(n);
        return true;
    }
}

void RfcommChannel::Discard() {
    const int fd = fd_.load();
    if (fd < 0)
        return;
    std::uint8_t sink[512];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}
