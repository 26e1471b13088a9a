/*
 * Builds on disk the folders, attribute files and links by which a serial bridge can be found. The
 * constructor makes the driver and class folders, which addBridge then links to, so it can be
 * called repeatedly for different ports.
 */
#include "FakeBridge.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {
void WriteAttribute(const fs::path& file, const std::string& value) {
    std::ofstream(file) << value << "\n";
}
} // namespace

FakeBridgeSysfs::FakeBridgeSysfs(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "bus/usb-serial/drivers/cp210x");
    fs::create_directories(root_ / "class/tty");
}

void FakeBridgeSysfs::addBridge(int port, const std::string& serial) {
    const std::string tty = "ttyUSB" + std::to_string(port - 1);
    // The counter gives each bridge a USB device folder of its own.
    const std::string name = "1-" + std::to_string(++devices_);
    const fs::path usb = root_ / "devices/pci0000:00/0000:00:14.0/usb1" / name;
    const fs::path intf = usb / (name + ":1.0");
    const fs::path portDevice = intf / tty;
    const fs::path ttyDir = portDevice / "tty" / tty;
    fs::create_directories(ttyDir);
    WriteAttribute(usb / "idVendor", "10c4");
    WriteAttribute(usb / "idProduct", "ea60");
    WriteAttribute(usb / "serial", serial);
    WriteAttribute(intf / "bInterfaceNumber", "00");
    // A relative link is resolved from the folder that holds it, hence the portDevice base.
    fs::create_directory_symlink(fs::relative(root_ / "bus/usb-serial/drivers/cp210x", portDevice),
                                 portDevice / "driver");
    // From portDevice/tty/ttyUSB6, two levels up is portDevice.
    fs::create_directory_symlink("../..", ttyDir / "device");
    fs::create_directory_symlink(fs::relative(ttyDir, root_ / "class/tty"),
                                 root_ / "class/tty" / tty);
}
