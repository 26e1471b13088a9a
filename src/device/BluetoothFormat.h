// The fixed values and text forms of the Bluetooth link: the Serial Port service class and its
// parsing, device addresses as 64-bit numbers and as the dialog shows them, device names cut to
// what the list keeps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The device's Serial Port service.
inline constexpr std::string_view kSerialPortServiceClass = "00001101-0000-1000-8000-00805f9b34fb";
// Device names keep at most this many characters.
inline constexpr std::size_t kDeviceNameMaxChars = 63;

using ServiceId = std::array<std::uint8_t, 16>;

// The service class in its text form, parsed field by field (8-4-4-2 2-2 2 2 2 2 2 hexadecimal
// digits); nullopt unless all eleven fields convert.
std::optional<ServiceId> ParseServiceClass(std::string_view text);
// The service id in its text form, lower case.
std::string FormatServiceId(const ServiceId& id);

// "00:1B:DC:0F:12:34" (either letter case) as a number, the first byte the most significant.
std::optional<std::uint64_t> ParseBluetoothAddress(std::string_view text);
// Six two-digit lower-case hexadecimal bytes from the most significant, separated by ":".
std::string FormatBluetoothAddress(std::uint64_t address);

// The first 63 characters of `name` (a UTF-8 character is never split).
std::string CutDeviceName(std::string_view name);
