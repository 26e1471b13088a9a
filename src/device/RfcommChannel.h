// The connected RFCOMM stream of the Bluetooth link: a socket file descriptor (handed over by
// the Bluetooth stack) read and written with poll. Core code, so that it can be tested on a
// socket pair.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

class RfcommChannel {
public:
    RfcommChannel() = default;
    ~RfcommChannel() { Close(); }
    RfcommChannel(const RfcommChannel&) = delete;
    RfcommChannel& operator=(const RfcommChannel&) = delete;

    // Takes ownership of the connected stream `fd` (closing any earlier one).
    void Adopt(int fd);
    bool IsOpen() const { return fd_.load() >= 0; }
    void Close();
    // Ends the connection from another thread: the reader then sees the device's end of stream
    // and closes it.
    void Shutdown();

    // Sends until every byte is gone; false for no data, no connection or a send error.
    bool SendBytes(std::span<const std::uint8_t> bytes);

    // Waits for data up to `attempts` readiness waits of `attemptWait` each, then receives up to
    // `length` bytes into `buffer` and sets `length` to the count. True with `length` 0 when no
    // data became ready. False for no buffer, length 0, no connection, a wait or receive error,
    // and when the device closed the connection (which closes the link).
    bool ReceiveBytes(std::uint8_t* buffer, int& length, int attempts);

    // Drops whatever has arrived and was not read yet.
    void Discard();

    // How long one readiness wait lasts. The platform's 10 µs waits last longer than asked;
    // here 1,000 attempts, what the download asks for each byte, make the serial line's 2 s.
    static constexpr std::chrono::microseconds kAttemptWait{2000};

private:
    std::atomic<int> fd_{-1};
};
