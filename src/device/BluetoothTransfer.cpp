/*
 * A chosen Bluetooth device becomes the byte stream a download reads. Open runs the chooser on the
 * borrowed link and, if the link is open afterwards, wraps it in a forwarding view for the trace.
 * The link object has to outlive that stream. ScanForDevice fits as a chooser and takes its answer
 * from the scan's report.
 */
#include "device/BluetoothTransfer.h"

#include "device/LinkTrace.h"

namespace {

// The link as a stream the trace can own, the link itself staying the caller's.
class LinkView : public ByteStream {
public:
    explicit LinkView(BluetoothLink& link) : link_(link) {}
    bool Open(const std::string& device, int baud) override { return link_.Open(device, baud); }
    bool IsOpen() const override { return link_.IsOpen(); }
    bool Write(std::span<const std::uint8_t> bytes) override { return link_.Write(bytes); }
    std::optional<std::uint8_t> ReadByte() override { return link_.ReadByte(); }
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override { return link_.ReadSome(buffer); }
    void Purge() override { link_.Purge(); }
    // The end of this use of the connection: closed, and the device lists let go.
    void Close() override {
        link_.Close();
        link_.ReleaseLists();
    }
    std::error_code LastOpenError() const override { return link_.LastOpenError(); }

private:
    BluetoothLink& link_;
};

class FirstConnected : public BluetoothScanReport {
public:
    void NoDeviceFound() override {}
    void DeviceConnected(const FoundDevice& device) override { index = device.index; }
    void NoneConnected() override {}
    // Stays empty unless a device connected, so the two failure reports need do nothing.
    std::optional<int> index;
};

} // namespace

BluetoothTransfer::BluetoothTransfer(BluetoothLink& link, Chooser choose)
    : link_(link), choose_(std::move(choose)) {}

OpenedLink BluetoothTransfer::Open() {
    // Reset first, so that a cancelled choice does not leave the previous device in
    // chosenDevice().
    chosen_ = -1;
    const std::optional<int> index = choose_ ? choose_(link_) : std::nullopt;
    // An index alone is not enough: the chooser has to leave the connection open, as nothing here
    // opens it.
    if (!index || !link_.IsOpen())
        return OpenedLink::Failed(OpenedLink::Failure::Cancelled);
    chosen_ = *index;
    OpenedLink opened;
    opened.stream = WithLinkTrace(std::make_unique<LinkView>(link_));
    return opened;
}

std::optional<int> ScanForDevice(BluetoothLink& link) {
    if (link.EnumerateRadios() <= 0)
        return std::nullopt;
    FirstConnected report;
    RunBluetoothScan(link, report);
    return report.index;
}
