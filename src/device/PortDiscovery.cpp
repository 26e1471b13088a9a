/*
 * Turns port numbers into device paths and finds the bridge's port by reading sysfs. ListBridges
 * passes each tty entry to ReadBridge, which follows its links to the driver and climbs to the USB
 * device for the identity, then sorts what it got. LookUpPortNumber and FindBridgePort both rely
 * on that order. Nothing is cached: each search reads sysfs afresh, so its answer holds only for
 * that moment.
 */
#include "device/PortDiscovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsbTtyPrefix = "ttyUSB";
constexpr std::string_view kBridgeDriver = "cp210x";

// The first line of a sysfs attribute without trailing blanks; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    // An attribute is one short line; a file that is no attribute is never read whole.
    constexpr std::size_t kMaxAttribute = 4096;
    // A short file ends the read early and sets the stream's fail bit, so gcount, not the stream
    // state, tells how much was read.
    std::string line(kMaxAttribute, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    // Without a line break find gives npos, and min then keeps the whole text.
    line.resize(std::min(line.size(), line.find('\n')));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::optional<std::uint16_t> ReadHex16(const fs::path& file) {
    auto text = ReadAttribute(file);
    // Four hex digits at most, so the value fits 16 bits: "1a2b" gives 6699.
    if (!text || text->empty() || text->size() > 4)
        return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(text->c_str(), &end, 16);
    if (*end != '\0')
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// Natural order: the text before the trailing digits, then the number they make.
bool NaturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            --i;
        std::string digits = s.substr(i);
        // Leading zeros do not change the number; compare by length, then by text.
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        return std::make_tuple(s.substr(0, i), digits.size(), digits);
    };
    auto ka = split(a), kb = split(b);
    // Names such as ttyUSB1 and ttyUSB01 have equal keys; the full text then decides, so different
    // names never count as equal.
    return ka != kb ? ka < kb : a < b;
}

std::string BlanksAsUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

std::optional<BridgeInfo> ReadBridge(const fs::path& ttyEntry, const fs::path& root) {
    std::error_code ec;
    // Fails for a tty without a device link, which drops terminals that have no hardware behind
    // them.
    fs::path device = fs::canonical(ttyEntry / "device", ec);
    if (ec)
        return std::nullopt;
    fs::path driver = fs::canonical(device / "driver", ec);
    if (ec || driver.filename() != kBridgeDriver)
        return std::nullopt;
    BridgeInfo info;
    info.tty = ttyEntry.filename().string();
    // Climb to the USB device: the port device sits below an interface, which sits below it.
    fs::path top = fs::weakly_canonical(root, ec);
    for (fs::path p = device; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        // The nearest interface number counts, and it has to be picked up on the way, since the
        // climb ends at the USB device above it.
        if (info.interfaceNumber < 0) {
            if (auto n = ReadAttribute(p / "bInterfaceNumber"); n && !n->empty())
                info.interfaceNumber = static_cast<int>(std::strtol(n->c_str(), nullptr, 16));
        }
        // The first directory with an idVendor ends the search either way; going further up would
        // reach a hub and report its identity.
        if (fs::exists(p / "idVendor", ec)) {
            auto vendor = ReadHex16(p / "idVendor");
            auto product = ReadHex16(p / "idProduct");
            if (!vendor || !product)
                return std::nullopt;
            info.vendor = *vendor;
            info.product = *product;
            info.serial = ReadAttribute(p / "serial").value_or("");
            return info;
        }
        if (p == top)
            break;
    }
    return std::nullopt;
}

} // namespace

std::string SerialDevicePath(int portNumber) {
    // The variable wins over every number, even one below 1.
    if (const char* env = std::getenv(kSerialDeviceVariable); env && *env)
        return env;
    if (portNumber < 1)
        return {};
    return "/dev/ttyUSB" + std::to_string(portNumber - 1);
}

std::vector<std::string> SerialPortListNames() {
    std::vector<std::string> names;
    for (int n = 1; n <= kPortListSize; ++n)
        names.push_back("/dev/ttyUSB" + std::to_string(n - 1));
    return names;
}

int PortNumberOfTty(const std::string& ttyName) {
    if (ttyName.size() <= kUsbTtyPrefix.size() || !ttyName.starts_with(kUsbTtyPrefix))
        return -1;
    std::string digits = ttyName.substr(kUsbTtyPrefix.size());
    // Six digits at most keep stoi within int; the length check above has ruled out an empty text.
    if (digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits) + 1;
}

std::vector<BridgeInfo> ListBridges(const fs::path& sysfsRoot) {
    std::vector<BridgeInfo> bridges;
    std::error_code ec;
    fs::directory_iterator it(sysfsRoot / "class" / "tty", ec);
    if (ec)
        return bridges;
    for (const fs::directory_entry& e : it) {
        if (auto b = ReadBridge(e.path(), sysfsRoot))
            bridges.push_back(std::move(*b));
    }
    // Directory order is unspecified, so without the sort the choice between several bridges could
    // change from run to run.
    std::sort(bridges.begin(), bridges.end(),
              [](const BridgeInfo& a, const BridgeInfo& b) { return NaturalLess(a.tty, b.tty); });
    return bridges;
}

int LookUpPortNumber(std::uint16_t vendor, std::uint16_t product, std::string serial,
                     const fs::path& sysfsRoot) {
    serial = BlanksAsUnderscores(std::move(serial));
    int found = -1;
    for (const BridgeInfo& b : ListBridges(sysfsRoot)) {
        if (b.vendor != vendor || b.product != product || BlanksAsUnderscores(b.serial) != serial)
            continue;
        int number = PortNumberOfTty(b.tty);
        if (number < 0)
            continue;
        // Interface 0 wins even after another match. With ttyUSB3 on interface 1 and ttyUSB4 on
        // interface 0 the result is 5; with ttyUSB3 alone it is 4.
        if (b.interfaceNumber == 0)
            return number;
        if (found < 0)
            found = number;
    }
    return found;
}

int FindBridgePort(const fs::path& sysfsRoot) {
    std::vector<BridgeInfo> bridges = ListBridges(sysfsRoot);
    if (bridges.empty())
        return -1;
    const BridgeInfo& last = bridges.back();
    // Looked up by identity rather than taken from last.tty: if a dual bridge has ttyUSB0 on
    // interface 0 and ttyUSB1 on interface 1, last is ttyUSB1 but the result is port 1. The lookup
    // lists the bridges again, so one unplugged in between gives -1.
    return LookUpPortNumber(last.vendor, last.product, last.serial, sysfsRoot);
}
