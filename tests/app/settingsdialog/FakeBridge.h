// A fake sysfs tree with USB serial bridges on given tty names, laid out as the kernel does:
// class/tty/NAME links to the tty's folder below its port device, whose driver link names the
// bridge driver; the USB device with its identity sits two levels above the port device.
#pragma once

#include <filesystem>
#include <string>

class FakeBridgeSysfs {
public:
    explicit FakeBridgeSysfs(std::filesystem::path root);
    const std::filesystem::path& root() const { return root_; }
    // A bridge whose tty is /dev/ttyUSB(port - 1), i.e. port number `port`.
    void addBridge(int port, const std::string& serial = "0001");

private:
    std::filesystem::path root_;
    int devices_ = 0;
};
