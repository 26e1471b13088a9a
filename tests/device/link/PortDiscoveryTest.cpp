// Port numbers, KX30_SERIAL_DEVICE, and the bridge search over fake sysfs trees laid out as the
// kernel does: class/tty/NAME links to the tty's folder below its port device, whose driver link
// names the driver; the USB device with idVendor sits two levels above the port device.
#include "device/PortDiscovery.h"

#include "ScopedEnv.h"
#include "TempFolder.h"
#include "base/SystemSettings.h"
#include "device/DeviceLink.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

class FakeSysfs {
    TempFolder dir_; // before root, which is made from it

public:
    FakeSysfs() {
        for (const char* d : {"bus/usb-serial/drivers/cp210x", "bus/usb-serial/drivers/ftdi_sio",
                              "bus/platform/drivers/serial8250", "class/tty"})
            fs::create_directories(root / d);
    }
    const fs::path root = dir_.path() / "sys";

    // A USB device on the bus; serial nullopt: the device reports none.
    fs::path UsbDevice(const std::string& name, const char* vendor, const char* product,
                       std::optional<std::string> serial) {
        fs::path dev = root / "devices/pci0000:00/0000:00:14.0/usb1" / name;
        fs::create_directories(dev);
        dir_.write(fs::relative(dev / "idVendor", dir_.path()).string(),
                   std::string(vendor) + "\n");
        dir_.write(fs::relative(dev / "idProduct", dir_.path()).string(),
                   std::string(product) + "\n");
        if (serial)
            dir_.write(fs::relative(dev / "serial", dir_.path()).string(), *serial + "\n");
        return dev;
    }
    // A tty on interface `iface` of `usbDevice`, driven by `driver`.
    void UsbTty(const fs::path& usbDevice, int iface, const std::string& tty,
                const std::string& driver = "cp210x") {
        fs::path intf = usbDevice / (usbDevice.filename().string() + ":1." + std::to_string(iface));
        fs::create_directories(intf);
        char num[8];
        std::snprintf(num, sizeof num, "%02x\n", iface);
        dir_.write(fs::relative(intf / "bInterfaceNumber", dir_.path()).string(), num);
        Tty(intf / tty, tty, root / "bus/usb-serial/drivers" / driver);
    }
    // A tty whose port device is `portDevice` (driver link to `driver`, none when empty).
    void Tty(const fs::path& portDevice, const std::string& tty, const fs::path& driver) {
        fs::path ttyDir = portDevice / "tty" / tty;
        fs::create_directories(ttyDir);
        if (!driver.empty())
            fs::create_directory_symlink(fs::relative(driver, portDevice), portDevice / "driver");
        fs::create_directory_symlink("../..", ttyDir / "device");
        fs::create_directory_symlink(fs::relative(ttyDir, root / "class/tty"),
                                     root / "class/tty" / tty);
    }
    // The usual ttys that are not bridges: a virtual console and an on-board serial port.
    void Others() {
        fs::path console = root / "devices/virtual/tty/tty0";
        fs::create_directories(console);
        fs::create_directory_symlink(fs::relative(console, root / "class/tty"),
                                     root / "class/tty/tty0");
        Tty(root / "devices/platform/serial8250", "ttyS0",
            root / "bus/platform/drivers/serial8250");
    }
};

} // namespace

TEST(PortNumbers, MapToUsbTtyNodes) {
    ScopedEnv env(kSerialDeviceVariable, nullptr);
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(12), "/dev/ttyUSB11");
    EXPECT_EQ(SerialDevicePath(0), "");
    EXPECT_EQ(SerialDevicePath(-1), ""); // no bridge found: nothing to open

    auto names = SerialPortListNames();
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "/dev/ttyUSB0");
    EXPECT_EQ(names.back(), "/dev/ttyUSB31");
    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ(names[static_cast<std::size_t>(n - 1)], SerialDevicePath(n));
}

TEST(PortNumbers, EnvironmentNamesAnotherDevice) {
    {
        ScopedEnv env(kSerialDeviceVariable, "/tmp/kx30-sim");
        EXPECT_EQ(SerialDevicePath(3), "/tmp/kx30-sim");
        EXPECT_EQ(SerialDevicePath(-1), "/tmp/kx30-sim"); // also when no bridge was found
    }
    ScopedEnv empty(kSerialDeviceVariable, "");
    EXPECT_EQ(SerialDevicePath(3), "/dev/ttyUSB2");
}

TEST(PortNumbers, FromTtyNames) {
    const std::pair<const char*, int> cases[] = {
        {"ttyUSB0", 1}, {"ttyUSB11", 12}, {"ttyUSB", -1},   {"ttyUSBx", -1},
        {"ttyS0", -1},  {"ttyACM0", -1},  {"ttyUSB-1", -1}, {"xttyUSB1", -1}};
    for (auto [name, number] : cases)
        EXPECT_EQ(PortNumberOfTty(name), number) << name;
}

TEST(BridgeSearch, NoBridge) {
    FakeSysfs sys;
    EXPECT_EQ(FindBridgePort(sys.root), -1);
    sys.Others();
    // A USB serial adapter of another make is not the device's bridge.
    sys.UsbTty(sys.UsbDevice("1-3", "0403", "6001", "FT123"), 0, "ttyUSB0", "ftdi_sio");
    EXPECT_TRUE(ListBridges(sys.root).empty());
    EXPECT_EQ(FindBridgePort(sys.root), -1);
    EXPECT_EQ(LookUpPortNumber(0x0403, 0x6001, "FT123", sys.root), -1);
    EXPECT_EQ(FindBridgePort(sys.root / "missing"), -1);
}

TEST(BridgeSearch, PlainDevice) {
    FakeSysfs sys;
    sys.Others();
    sys.UsbTty(sys.UsbDevice("1-1", "10c4", "ea60", "0001"), 0, "ttyUSB3");
    auto bridges = ListBridges(sys.root);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].tty, "ttyUSB3");
    EXPECT_EQ(bridges[0].vendor, 0x10c4);
    EXPECT_EQ(bridges[0].product, 0xea60);
    EXPECT_EQ(bridges[0].serial, "0001");
    EXPECT_EQ(bridges[0].interfaceNumber, 0);
    EXPECT_EQ(FindBridgePort(sys.root), 4);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "0001", sys.root), 4);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "0002", sys.root), -1);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea61, "0001", sys.root), -1);
}

TEST(BridgeSearch, CompositeDeviceUsesInterfaceZero) {
    FakeSysfs sys;
    // A dual bridge: one USB identity, two ttys; the kernel numbered interface 1 first here.
    fs::path dev = sys.UsbDevice("2-1", "10c4", "ea70", "DUAL");
    sys.UsbTty(dev, 1, "ttyUSB4");
    sys.UsbTty(dev, 0, "ttyUSB5");
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea70, "DUAL", sys.root), 6);
    EXPECT_EQ(FindBridgePort(sys.root), 6);
}

TEST(BridgeSearch, TwoBridgesTheLastDecides) {
    FakeSysfs sys;
    sys.UsbTty(sys.UsbDevice("1-1", "10c4", "ea60", "AAA"), 0, "ttyUSB10");
    sys.UsbTty(sys.UsbDevice("1-2", "10c4", "ea60", "BBB"), 0, "ttyUSB2");
    auto bridges = ListBridges(sys.root);
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0].tty, "ttyUSB2"); // natural order, not text order
    EXPECT_EQ(FindBridgePort(sys.root), 11);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "BBB", sys.root), 3);
}

TEST(BridgeSearch, BlanksInTheSerialCompareAsUnderscores) {
    FakeSysfs sys;
    sys.UsbTty(sys.UsbDevice("1-1", "10c4", "ea60", "0001 A"), 0, "ttyUSB0");
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "0001 A", sys.root), 1);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "0001_A", sys.root), 1);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "0001A", sys.root), -1);
    EXPECT_EQ(FindBridgePort(sys.root), 1);
}

TEST(BridgeSearch, BridgeWithoutSerialOrPortNumber) {
    FakeSysfs sys;
    sys.UsbTty(sys.UsbDevice("1-1", "10c4", "ea60", std::nullopt), 0, "ttyUSB7");
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "", sys.root), 8);
    // A bridge node under another name has no port number; as the last bridge it gives -1.
    sys.UsbTty(sys.UsbDevice("1-2", "10c4", "ea60", "X"), 0, "ttyXR0");
    EXPECT_EQ(ListBridges(sys.root).size(), 2u);
    EXPECT_EQ(LookUpPortNumber(0x10c4, 0xea60, "X", sys.root), -1);
    EXPECT_EQ(FindBridgePort(sys.root), -1);
}

// The link the settings open: the port setting, else the bridge found; a device path given on
// the command line and KX30_SERIAL_DEVICE come first.
TEST(DeviceLink, TheSettingsChooseTheBridgeDevice) {
    ScopedEnv env(kSerialDeviceVariable, nullptr);
    FakeSysfs sys;
    sys.Others();
    sys.UsbTty(sys.UsbDevice("1-1", "10c4", "ea60", "0001"), 0, "ttyUSB3");
    SystemSettings settings;
    DeviceLinkOptions options;
    options.sysfsRoot = sys.root;
    EXPECT_EQ(BridgeDevicePath(settings, options), "/dev/ttyUSB3");
    settings.comPortNumber = 5;
    EXPECT_EQ(BridgeDevicePath(settings, options), "/dev/ttyUSB4");
    {
        ScopedEnv sim(kSerialDeviceVariable, "/tmp/kx30-sim");
        EXPECT_EQ(BridgeDevicePath(settings, options), "/tmp/kx30-sim");
        options.device = "/dev/pts/7";
        EXPECT_EQ(BridgeDevicePath(settings, options), "/dev/pts/7");
    }
    options.device.reset();
    settings.comPortNumber = -1;
    options.sysfsRoot = sys.root / "none";
    EXPECT_EQ(BridgeDevicePath(settings, options), "");
    const OpenedLink none = OpenDeviceLink(settings, options);
    EXPECT_EQ(none.failure, OpenedLink::Failure::NotOpened);
    EXPECT_FALSE(none);
}
