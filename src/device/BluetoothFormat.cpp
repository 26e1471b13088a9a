/*
 * Converts service classes and device addresses between text and binary, and shortens device
 * names. Both parsers signal failure with nullopt, and both formatters write lower-case
 * hexadecimal with the most significant byte first. The functions keep no state between calls.
 */
#include "device/BluetoothFormat.h"

#include "base/IniFile.h"

#include <cctype>
#include <cstdio>

std::optional<ServiceId> ParseServiceClass(std::string_view text) {
    // sscanf reads up to a terminating NUL, which a string_view need not have, so the text is
    // copied first.
    const std::string s(text);
    unsigned int data1 = 0, data2 = 0, data3 = 0;
    unsigned int b[8] = {};
    const int fields =
        std::sscanf(s.c_str(), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", &data1, &data2,
                    &data3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // Three leading fields plus eight single bytes make eleven; a smaller count means the scan
    // stopped early and the remaining variables are still zero.
    if (fields != 11)
        return std::nullopt;
    ServiceId id{};
    // Shifts of 24, 16, 8 and 0 put the high byte first whatever the machine's byte order:
    // 0x00001101 becomes 00 00 11 01.
    for (int i = 0; i < 4; ++i)
        id[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data1 >> (24 - 8 * i));
    id[4] = static_cast<std::uint8_t>(data2 >> 8);
    id[5] = static_cast<std::uint8_t>(data2);
    id[6] = static_cast<std::uint8_t>(data3 >> 8);
    id[7] = static_cast<std::uint8_t>(data3);
    for (int i = 0; i < 8; ++i)
        id[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b[i]);
    return id;
}

std::string FormatServiceId(const ServiceId& id) {
    std::string text;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give digit groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[id[i] >> 4];
        text += kDigits[id[i] & 0x0F];
    }
    return text;
}

std::optional<std::uint64_t> ParseBluetoothAddress(std::string_view text) {
    // Six two-digit bytes and five colons make 17 characters; this also turns away an empty text.
    if (text.size() != 17)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Indices 2, 5, 8, 11 and 14 are the separators.
        if (i % 3 == 2) {
            if (c != ':')
                return std::nullopt;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        // Twelve digits of four bits each fill the low 48 bits; the top 16 stay zero.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::string FormatBluetoothAddress(std::uint64_t address) {
    // Seventeen characters and the terminating NUL.
    char text[18] = {};
    std::snprintf(
        text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x",
        static_cast<unsigned>(address >> 40 & 0xFF), static_cast<unsigned>(address >> 32 & 0xFF),
        static_cast<unsigned>(address >> 24 & 0xFF), static_cast<unsigned>(address >> 16 & 0xFF),
        static_cast<unsigned>(address >> 8 & 0xFF), static_cast<unsigned>(address & 0xFF));
    return text;
}

std::string CutDeviceName(std::string_view name) {
    return std::string(CutUtf8Chars(name, kDeviceNameMaxChars));
}
