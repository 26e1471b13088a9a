// The simulated device on a pseudo-terminal: waits for the start byte, sends its stored tests,
// waits for the finish byte, answers serial-number chunks, and survives the host closing and
// reopening its end.
#pragma once

#include "DevicePackets.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

struct DeviceBehaviour {
    // When set, the answer to every start byte; otherwise built from `tests` at the line's speed.
    bool useRecordedStream = false;
    std::vector<std::uint8_t> recordedStream;
    std::vector<StoredTest> tests;
    TransferOptions transfer;
    bool only19200 = false;   // ignore the host unless it set the line to 19200 bit/s
    long long dropAfter = -1; // close the link after this many bytes of an answer
    bool pace = false;        // send at the line's byte rate (10 bits per byte)
    // After this many bytes of an answer, send nothing for pauseMs, then go on (once an answer).
    long long pauseAfter = -1;
    long long pauseMs = 0;
    std::uint8_t chunkAnswer = 'C';
    // Chunk 1..3 answered differently from the others: `chunkFaultAnswer`, or nothing at all.
    int chunkFault = 0;
    std::optional<std::uint8_t> chunkFaultAnswer;
    bool chunkFaultOnce = false; // only the first time that chunk arrives (a lost answer)
    // Appends a line per serial chunk received: "CHUNK SPEED DATA ANSWER" (DATA the six bytes
    // d1..d6 in hex, ANSWER the byte sent back in hex or "none").
    std::string chunkRecord;
    bool once = false; // end after the first transfer's finish byte
};

class PtyDevice {
public:
    explicit PtyDevice(DeviceBehaviour behaviour) : b_(std::move(behaviour)) {}
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Creates the pseudo-terminal; returns false (with a message in error()) on failure.
    bool Create();
    // Serves the connected socket (or other stream) `fd` instead of a pseudo-terminal, such as
    // the RFCOMM end a Bluetooth stand-in hands over. Takes ownership. The line speed is 115200
    // bit/s; when the host closes its end the simulator ends.
    bool Adopt(int fd);
    const std::string& slavePath() const { return slavePath_; }
    const std::string& error() const { return error_; }

    // Serves the host until `stop` is set, the link was dropped, or (once) the transfer ended.
    // Returns the process exit status.
    int Run(const std::atomic<bool>& stop);

private:
    enum class State { Idle, Sending, AwaitFinish };

    int LineSpeed() const;
    void OnByte(std::uint8_t byte);
    void StartTransfer();
    std::size_t Allowed() const; // bytes of the answer that may have been sent by now
    bool SendDue();              // false when the link was dropped
    void Abort(const char* why);
    void WriteNow(std::uint8_t byte);
    void DropLink();
    void OnChunk(const std::uint8_t (&d)[7]);

    DeviceBehaviour b_;
    int master_ = -1;
    bool socket_ = false; // serving an adopted stream, not a pseudo-terminal
    std::string slavePath_;
    std::string error_;
    State state_ = State::Idle;
    std::vector<std::uint8_t> out_;
    std::size_t sent_ = 0;
    int speed_ = 115200;
    long long startNs_ = 0;
    long long pauseUntilNs_ = 0;      // the answer's pause ends then (0: not begun yet)
    std::vector<std::uint8_t> chunk_; // a command-8 frame from the host being received
    bool finished_ = false;           // a finish byte ended a transfer (for `once`)
};

} // namespace devsim
