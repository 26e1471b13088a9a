#include "device/SerialNumberService.h"

#include "device/FrameEncoder.h"
#include "device/PacketDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

bool IsSerialCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

SerialCheck CheckSerialNumber(std::string_view serial) {
    if (serial.empty())
        return SerialCheck::Empty;
    // Characters are checked before length, so "AB-1" reports BadCharacter, not TooShort.
    for (const char c : serial)
        if (!IsSerialCharacter(c))
            return SerialCheck::BadCharacter;
    if (serial.size() < kSerialMinLength)
        return SerialCheck::TooShort;
    if (serial.size() > kSerialMaxLength)
        return SerialCheck::TooLong;
    return SerialCheck::Fits;
}

SerialWriteResult WriteSerialNumber(ByteStream& link, std::string_view serial,
                                    const std::function<void(int chunk)>& beforeChunk) {
    // The device's 20-byte serial text: at most 18 characters and always zero-terminated, so
    // the chunk after a shorter serial carries its terminating zero.
    std::array<char, kSerialMaxLength + 2> text{};
    std::memcpy(text.data(), serial.data(), std::min(serial.size(), kSerialMaxLength));
    const std::string_view padded(text.data(), text.size());

    SerialWriteResult result;
    for (int chunk = 1; chunk <= kSerialChunkCount; ++chunk) {
        result.chunk = chunk;
        if (beforeChunk)
            beforeChunk(chunk);
        const Frame frame = BuildSerialChunkFrame(padded, chunk);
        // Each chunk's answer may fail on its own, and each gets the slower speed and a resend.
        link.BeginRequest();
        if (!link.Write(frame)) {
            result.outcome = SerialWriteResult::Outcome::WriteFailed;
            return result;
        }
        const std::optional<std::uint8_t> answer = link.ReadByte();
        if (!answer) {
            result.outcome = SerialWriteResult::Outcome::NoAnswer;
            return result;
        }
        if (*answer != kChunkAnswerByte) {
            result.outcome = SerialWriteResult::Outcome::WrongAnswer;
            result.answer = *answer;
            return result;
        }
    }
    return result;
}
