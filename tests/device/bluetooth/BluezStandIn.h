// A private D-Bus bus with a stand-in Bluetooth daemon (fake_bluez.py) on it, started in a
// temporary folder and stopped at the end. While it runs, DBUS_SYSTEM_BUS_ADDRESS points at the
// private bus, so the program's Bluetooth link talks to the stand-in.
#pragma once

#include "TempFolder.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct StandInDevice {
    std::string address;
    std::string name;            // empty: the device reports no name
    std::string pin = "1234";    // what the device accepts
    std::string pairing = "pin"; // "pin", "passkey" or "confirm" (asked of our agent)
    std::string adapter = "hci0";
    bool paired = false;
    bool known = false;  // in the daemon's cache from the start
    bool inRange = true; // found by a search
    bool refuseConnect = false;
    std::vector<std::string> devsim; // kx30-devsim's options for the device side
};

struct StandInConfig {
    std::vector<std::string> adapters{"hci0"};
    std::vector<StandInDevice> devices;
    bool failDiscovery = false;
    bool withDaemon = true; // false: the bus alone, as on a computer where BlueZ is not running
};

class BluezStandIn {
public:
    explicit BluezStandIn(const StandInConfig& config);
    ~BluezStandIn();
    BluezStandIn(const BluezStandIn&) = delete;
    BluezStandIn& operator=(const BluezStandIn&) = delete;

    // False when the bus or the stand-in did not come up (why() says which).
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& busAddress() const { return address_; }
    // What the stand-in did so far, one event a line ("pair 00:1B:… ok", "connect … ok", …).
    std::vector<std::string> events() const;
    // The device side's messages (kx30-devsim's standard error).
    std::string devsimLog() const;

private:
    TempFolder folder_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
    std::string address_;
    std::optional<std::string> oldAddress_;
    bool ready_ = false;
    std::string why_;
};
