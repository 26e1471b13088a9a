/*
 * Chooses the link the settings ask for and opens it, wrapping a serial port in a stream that
 * retries at a lower speed. Written bytes pass through to the port and are also remembered until
 * the first read. If that read gets nothing, FallBack reopens the port and replays them. Open and
 * BeginRequest both arm this retry again.
 */
#include "device/DeviceLink.h"

#include "base/SystemSettings.h"
#include "device/LinkTrace.h"
#include "device/PortDiscovery.h"
#include "device/SerialPort.h"

namespace {
// A request is a few bytes; more than this before any answer is not worth sending twice.
constexpr std::size_t kMaxReplay = 64;
} // namespace

bool SpeedFallbackStream::Open(const std::string& device, int baudRate) {
    device_ = device;
    firstRead_ = true;
    sent_.clear();
    return port_->Open(device, baudRate);
}

// The speed is left alone: after a fallback the next request goes out at 19200 bit/s.
void SpeedFallbackStream::BeginRequest() {
    firstRead_ = true;
    sent_.clear();
}

bool SpeedFallbackStream::Write(std::span<const std::uint8_t> bytes) {
    const bool ok = port_->Write(bytes);
    if (ok && firstRead_ && sent_.size() + bytes.size() <= kMaxReplay)
        sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    return ok;
}

bool SpeedFallbackStream::FallBack() {
    if (port_->IsOpen())
        port_->Close();
    if (!port_->Open(device_, kFallbackSpeed))
        return false;
    // Writes to the port directly, since this class's own Write would add to the replay buffer.
    // With nothing remembered, the reopened port alone counts as success.
    if (!sent_.empty() && !port_->Write(sent_)) {
        port_->Close();
        return false;
    }
    return true;
}

std::optional<std::uint8_t> SpeedFallbackStream::ReadByte() {
    auto b = port_->ReadByte();
    if (!firstRead_)
        return b;
    // Cleared before the retry, so a request falls back at most once, even if the second read is
    // empty too.
    firstRead_ = false;
    if (b)
        return b;
    if (!FallBack())
        return std::nullopt;
    return port_->ReadByte();
}

std::size_t SpeedFallbackStream::ReadSome(std::span<std::uint8_t> buffer) {
    const std::size_t n = port_->ReadSome(buffer);
    // An empty buffer yields 0 bytes without saying anything about the device, so it must not use
    // up the retry.
    if (!firstRead_ || buffer.empty())
        return n;
    firstRead_ = false;
    if (n > 0)
        return n;
    if (!FallBack())
        return 0;
    return port_->ReadSome(buffer);
}

OpenedLink OpenBridgeLink(std::unique_ptr<ByteStream> port, const std::string& devicePath) {
    auto link = std::make_unique<SpeedFallbackStream>(std::move(port));
    // An empty path fails here without touching the port.
    if (devicePath.empty() || !link->Open(devicePath, SpeedFallbackStream::kFirstSpeed)) {
        OpenedLink failed = OpenedLink::Failed(
            OpenedLink::Failure::NotOpened, OpenFailureRemedy(link->LastOpenError(), devicePath));
        failed.device = devicePath;
        return failed;
    }
    OpenedLink opened;
    opened.stream = std::move(link);
    opened.device = devicePath;
    return opened;
}

std::string BridgeDevicePath(const SystemSettings& settings, const DeviceLinkOptions& options) {
    if (options.device)
        return *options.device;
    if (!settings.devicePath.empty())
        return settings.devicePath;
    // A port number of 0 or more is taken as it is; a negative one, such as -1, starts the search.
    const int port =
        settings.comPortNumber >= 0 ? settings.comPortNumber : FindBridgePort(options.sysfsRoot);
    return SerialDevicePath(port);
}

OpenedLink OpenDeviceLink(const SystemSettings& settings, const DeviceLinkOptions& options) {
    if (settings.communication == 0) {
        if (!options.bluetooth)
            return OpenedLink::Failed(OpenedLink::Failure::NotAvailable);
        return options.bluetooth();
    }
    std::string device;
    if (options.device) {
        device = *options.device;
    } else if (!settings.devicePath.empty()) {
        device = settings.devicePath;
    } else {
        const int port = settings.comPortNumber >= 0 ? settings.comPortNumber
                                                     : FindBridgePort(options.sysfsRoot);
        device = SerialDevicePath(port);
    }
    return OpenBridgeLink(WithLinkTrace(std::make_unique<SerialPort>()), device);
}
