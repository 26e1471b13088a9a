// Serial port numbers on this platform and the search for the device's USB serial bridge.
// Number n is /dev/ttyUSB(n-1); KX30_SERIAL_DEVICE names another device path (a simulator's
// pseudo-terminal, a Bluetooth serial node). Bridges are found in sysfs: every tty driven by the
// cp210x kernel driver is one, and its identity comes from the USB device above it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kPortListSize = 32;
inline constexpr const char* kSerialDeviceVariable = "KX30_SERIAL_DEVICE";

// The device path to open for port `portNumber`: KX30_SERIAL_DEVICE when it is set and not
// empty, else /dev/ttyUSB(n-1); empty for a number below 1 (nothing to open).
std::string SerialDevicePath(int portNumber);

// The names of the settings dialog's port list: entry i (0-based) is port number i + 1.
std::vector<std::string> SerialPortListNames();

// The port number of a tty name: ttyUSBk gives k + 1; -1 for any other name.
int PortNumberOfTty(const std::string& ttyName);

struct BridgeInfo {
    std::string tty; // node name under /dev, e.g. ttyUSB0
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;       // as the USB device reports it; empty when it has none
    int interfaceNumber = -1; // USB interface the tty belongs to; -1 when unknown
};

// Every bridge tty under `sysfsRoot`, in natural order of their names (ttyUSB2 before
// ttyUSB10). A tty whose USB identity cannot be read is left out.
std::vector<BridgeInfo> ListBridges(const std::filesystem::path& sysfsRoot = "/sys");

// The port number of the bridge of this identity, or -1. Blanks in the serial count as
// underscores. When the identity has several ttys (a dual bridge), the one on interface 0 wins,
// else the first in natural order; ttys not named ttyUSB* have no port number and are skipped.
int LookUpPortNumber(std::uint16_t vendor, std::uint16_t product, std::string serial,
                     const std::filesystem::path& sysfsRoot = "/sys");

// The port number of the attached bridge, or -1 when there is none. With several bridges the
// last in natural order of tty names decides, its lookup's -1 included.
int FindBridgePort(const std::filesystem::path& sysfsRoot = "/sys");
