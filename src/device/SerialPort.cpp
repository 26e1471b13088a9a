#include "device/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Rate {
    int bits;
    speed_t code;
};
constexpr Rate kRates[] = {
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

bool SpeedCode(int baudRate, speed_t& code) {
    for (const Rate& r : kRates) {
        if (r.bits == baudRate) {
            code = r.code;
            return true;
        }
    }
    return false;
}

std::error_code LastErrno() {
    return {errno, std::generic_category()};
}

// Milliseconds left until `deadline`, for poll(), never negative.
int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`, restarting after signals. Returns the revents,
// 0 on time-out, -1 on a poll failure.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (n > 0)
            return p.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Open(const std::string& device, int baudRate) {
    Close();
    openError_.clear();
    speed_t code{};
    if (!SpeedCode(baudRate, code)) {
        openError_ = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Non-blocking so that open does not wait for a modem line and reads and writes can be
    // bounded with poll.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = LastErrno();
        return false;
    }
    auto fail = [&](std::error_code ec) {
        openError_ = ec;
        ::close(fd);
        return false;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return fail(LastErrno()); // not a terminal
    // The lock holds against every other open, root's included and our own process's; TIOCEXCL
    // alone lets root through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                         : LastErrno());
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(LastErrno());

    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag |= INPCK;
    // With VMIN 0 a read without data returns 0, which could not be told from a hang-up; with
    // VMIN 1 and a non-blocking descriptor it fails with EAGAIN and 0 means end of file.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, code) != 0 || ::cfsetospeed(&tio, code) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        std::error_code ec = LastErrno();
        ::ioctl(fd, TIOCNXCL);
        return fail(ec);
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    return true;
}

bool SerialPort::Write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return false;
    const auto deadline =
        Clock::now() + kWriteLimitBase + kWriteLimitPerByte * static_cast<long>(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        int revents = WaitFor(fd_, POLLOUT, deadline);
        if (revents <= 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

std::optional<std::uint8_t> SerialPort::ReadByte() {
    std::uint8_t b = 0;
    if (ReadSome({&b, 1}) != 1)
        return std::nullopt;
    return b;
}

std::size_t SerialPort::ReadSome(std::span<std::uint8_t> buffer) {
    if (fd_ < 0 || buffer.empty())
        return 0;
    const auto deadline = Clock::now() + kReadLimit;
    // The last read took less than it could: the line is slower than its reader, so let it run
    // on before reading again rather than wake for every few bytes.
    if (std::exchange(lineBehind_, false))
        std::this_thread::sleep_for(kFillWait);
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            lineBehind_ = static_cast<std::size_t>(n) < buffer.size();
            return static_cast<std::size_t>(n);
        }
        if (n == 0)
            return 0; // the other end is gone
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return 0; // EIO: the device was unplugged or the line hung up
        int revents = WaitFor(fd_, POLLIN, deadline);
        if (revents <= 0)
            return 0;
        if (!(revents & POLLIN))
            return 0; // hang-up or error with nothing left to read
    }
}

void SerialPort::Purge() {
    lineBehind_ = false;
    if (fd_ >= 0)
        ::tcflush(fd_, TCIOFLUSH);
}

void SerialPort::Close() {
    lineBehind_ = false;
    if (fd_ < 0)
        return;
    // Only what was received is dropped: flushing the output would discard the bytes just
    // written (the finish byte is written right before the close), and on a pseudo-terminal
    // even those the other end has not read yet.
    ::tcflush(fd_, TCIFLUSH);
    // A pseudo-terminal keeps its exclusive flag while its master lives; clear it so that a
    // later open (the reopen at another speed) is not refused.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also releases the lock
    fd_ = -1;
}

int SerialPort::lineSpeed() const {
    termios tio{};
    if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0)
        return 0;
    speed_t code = ::cfgetospeed(&tio);
    for (const Rate& r : kRates) {
        if (r.code == code)
            return r.bits;
    }
    return 0;
}

std::string OpenFailureRemedy(const std::error_code& error, const std::string& device) {
    if (error != std::errc::permission_denied && error != std::errc::operation_not_permitted)
        return {};
    return "No permission to open " + device +
           ": add your user to the dialout group (sudo usermod -aG dialout $USER), then log out "
           "and in again.";
}
